#include "canvas/animation/CanvasAnimationController.h"

#include "canvas/animation/CameraMovieEvaluation.h"

#include "model/units/SpanRules.h"
#include "model/units/SpanUnits.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"
#include "timeline/evaluation/ScalarAnimationPoints.h"

#include <algorithm>

namespace pivora {

// A scene-graph player as the document state's registry holds it.
class ScenePlayerHandle final : public StateAnimationPlayer {
public:
    explicit ScenePlayerHandle(std::shared_ptr<AnimationPlayer> player) : player(std::move(player)) {}
    void play() override { player->play(); }
    void stop() override { player->stop(); }
    std::shared_ptr<AnimationPlayer> player;
};

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Installs an animation under a key: the target's old animation under the key goes, the new player
// replaces any registry entry of the key, then joins the target. The player is not started here.
std::shared_ptr<StateAnimationPlayer> install(Animatable& target, const std::string& key,
                                              std::shared_ptr<Animation> animation, PlayerRegistry& players) {
    target.removeAnimation(key);
    auto player = AnimationPlayer::make(std::move(animation));
    auto handle = std::make_shared<ScenePlayerHandle>(player);
    players[key] = handle;
    target.addAnimationPlayer(player, key);
    return handle;
}

void installScalarPlayer(Animatable& target, const std::string& keyPath, const TimelineScalarAnimationPoints& points,
                         const std::string& key, PlayerRegistry& players, double horizon,
                         const std::function<AnimationValue(double)>& map = {}) {
    if (auto animation = makeScalarKeyframeAnimation(keyPath, points, horizon, map))
        install(target, key, std::move(animation), players);
}

void removeAnimationsWithPrefix(Animatable& target, const std::string& exact, const std::string& prefix) {
    for (const auto& key : target.animationKeys())
        if (key == exact || startsWith(key, prefix)) target.removeAnimation(key);
}

template <class Unit, class Start, class End>
std::vector<ScalarSpan> spansOf(const std::vector<Unit>& units, Start startValue, End endValue) {
    std::vector<ScalarSpan> spans;
    spans.reserve(units.size());
    for (const auto& u : sortedSpanUnits(units))
        spans.push_back({u.start, u.duration, startValue(u), endValue(u), spanCurve(u.easingName, u.isJumpcut)});
    return spans;
}

// The span player recipe shared by lid, levitation and screen scroll: nothing without units.
void installSpanPlayer(Animatable& target, const std::string& keyPath, const std::vector<ScalarSpan>& spans,
                       const std::string& key, PlayerRegistry& players, double totalDuration,
                       const std::function<AnimationValue(double)>& map) {
    if (spans.empty()) return;
    const double d = spanAnimationDuration(spans, totalDuration);
    const auto points = spanUnitPoints(spans, d);
    installScalarPlayer(target, keyPath, points, key, players, d, map);
}

const char* eulerKeyPath(LidJointBinding::Axis axis) {
    switch (axis) {
    case LidJointBinding::Axis::y: return "eulerAngles.y";
    case LidJointBinding::Axis::z: return "eulerAngles.z";
    default: return "eulerAngles.x";
    }
}

glm::vec3 vec(const glm::dvec3& v) { return glm::vec3(v); }

void setActive(const std::shared_ptr<StateAnimationPlayer>& player, bool active) {
    if (!player) return;
    if (active)
        player->play();
    else
        player->stop();
}

// Stops and drops the registry's players whose keys `matches` accepts.
template <class Matches>
void stopAndErasePlayers(PlayerRegistry& players, Matches matches) {
    for (auto it = players.begin(); it != players.end();) {
        if (matches(it->first)) {
            if (it->second) it->second->stop();
            it = players.erase(it);
        } else {
            ++it;
        }
    }
}

// Puts freshly made players into the registry, playing or stopped as `active` says.
void adoptPlayers(PlayerRegistry& players, const PlayerRegistry& fresh, bool active) {
    for (const auto& [key, player] : fresh) {
        players[key] = player;
        setActive(player, active);
    }
}

}  // namespace

// The targets and whole-vector keys of one build.
struct CanvasAnimationController::Context {
    std::shared_ptr<PivoraState> state;
    std::shared_ptr<Node> cameraNode, rigNode, labelsNode;
    VectorKeyTrack position{"position"}, eulerAngles{"eulerAngles"}, rig{"eulerAngles"}, labels{"position"};
};

CanvasAnimationController::CanvasAnimationController() { logDebug("mem: cac init"); }

CanvasAnimationController::~CanvasAnimationController() {
    if (m_renderFinishedCenter && m_renderFinished) m_renderFinishedCenter->removeObserver(m_renderFinished);
    logDebug("mem: cac deinit");
}

std::vector<std::shared_ptr<AnimatedDevice>> CanvasAnimationController::shownDevices() const {
    auto d = delegate.lock();
    return d ? d->shownDevices() : std::vector<std::shared_ptr<AnimatedDevice>>{};
}

std::shared_ptr<AnimationPlayer> CanvasAnimationController::scenePlayer(
    const std::shared_ptr<StateAnimationPlayer>& player) {
    auto handle = std::dynamic_pointer_cast<ScenePlayerHandle>(player);
    return handle ? handle->player : nullptr;
}

std::set<std::string> CanvasAnimationController::transformPlayerKeys(const std::string& id) {
    const std::string p = "device-" + id + "-";
    return {p + "position",      p + "eulerAngles",   p + "scale",         p + "position-x",
            p + "position-y",    p + "position-z",    p + "eulerAngles-x", p + "eulerAngles-y",
            p + "eulerAngles-z", p + "scale-x",       p + "scale-y",       p + "scale-z"};
}

void CanvasAnimationController::removeDeviceAnimations(Animatable& target) {
    for (const auto& key : target.animationKeys())
        if (startsWith(key, "device-")) target.removeAnimation(key);
}

// ---- whole timeline ----------------------------------------------------------------------------

// Indexes the shown devices by id for the length of a build; nested scopes share the outer index.
class CanvasAnimationController::DeviceIndexScope {
public:
    explicit DeviceIndexScope(CanvasAnimationController& controller) : controller_(controller) {
        if (controller_.m_deviceIndexDepth++ > 0) return;
        controller_.m_deviceIndex.clear();
        for (const auto& device : controller_.shownDevices())
            if (device) controller_.m_deviceIndex.emplace(device->id(), device);  // the first of an id wins
    }
    ~DeviceIndexScope() {
        if (--controller_.m_deviceIndexDepth == 0) controller_.m_deviceIndex.clear();
    }
    DeviceIndexScope(const DeviceIndexScope&) = delete;
    DeviceIndexScope& operator=(const DeviceIndexScope&) = delete;

private:
    CanvasAnimationController& controller_;
};

void CanvasAnimationController::makePlayers(
    std::vector<std::shared_ptr<Keyframe>> keyframes,
    const std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>>& devices) {
    auto d = delegate.lock();
    if (!d || !d->hasView()) return;
    DeviceIndexScope index(*this);
    auto state = d->documentState();
    if (!state) return;
    auto root = d->currentSceneRoot();
    // The canvas's master scene always has these; without them there is nothing to drive.
    if (!root) return;
    logDebug("mk: Making players from", keyframes.size(), "keyframes");

    auto pointOfView = d->currentPointOfView();
    if (!pointOfView) pointOfView = d->cameraNode();
    auto labelsNode = d->labelsContainerNode();
    auto cameraNode = root->childNode("Camera", true);
    auto rigNode = root->childNode("Rig", true);
    if (!pointOfView || !cameraNode || !rigNode) return;

    // Clear the camera side: no stale key may survive a rebuild.
    root->enumerateHierarchy([](const std::shared_ptr<Node>& n) {
        n->removeAllAnimations();
        return true;
    });
    if (auto camera = pointOfView->camera()) camera->removeAllAnimations();
    pointOfView->removeAllAnimations();
    if (labelsNode) labelsNode->removeAllAnimations();
    cameraNode->removeAllAnimations();
    pointOfView->setScale({1, 1, 1});
    cameraNode->setScale({1, 1, 1});
    rigNode->removeAllAnimations();
    if (cameraNode != pointOfView) {
        cameraNode->setTransform(pointOfView->transform());
        cameraNode->setScale({1, 1, 1});
    }

    // Clear the devices.
    const auto shown = d->shownDevices();
    for (const auto& device : shown) {
        if (auto hinge = device->hingeNode()) {
            hinge->removeAllAnimations();
            if (auto joints = device->resolvedLidJoints())
                for (const auto& joint : *joints)
                    if (joint.node) joint.node->removeAllAnimations();
        }
    }
    for (const auto& device : shown) {
        if (!device->isConnected()) continue;
        logDebug("assd: dev: asked for materials");
        if (auto diffuse = device->screenDiffuse()) diffuse->removeAllAnimations();
    }
    if (!shown.empty())
        if (auto placeholder = shown.front()->artboardScreenPlaceholder())
            for (const auto& layer : placeholder->childNodes()) layer->removeAllAnimations();

    state->setCameraMovieActive(false);
    auto& players = state->mutableValues().players;
    players.clear();
    players.reserve(devices.size() * 4 + 16);
    const double totalDuration = state->totalDuration();

    // Camera mode.
    enum class Mode { wholeVector, perAxis, curves } mode = Mode::wholeVector;
    // Retimed moves: each movement span paired with the keyframe that starts it, kept when that
    // keyframe carries a speed section and the span is not empty.
    auto retimeMaps = cameraRetimeMaps(keyframes);
    const bool retimed = !retimeMaps.empty();
    bool ownCurves = false, cameraTimings = false;
    const auto& cameraProperties = Keyframe::animatableProperties();
    for (const auto& k : keyframes) {
        if (!k) continue;
        for (const auto& t : k->propertyTimings)
            if (t && t->easingControlPoints) ownCurves = true;
        for (const auto& t : TimelinePropertyTiming::indexedCopies(k->propertyTimings))
            for (auto p : cameraProperties)
                if (t->propertyID == propertyID(p)) cameraTimings = true;
    }
    Context context;
    context.state = state;
    context.cameraNode = d->cameraNode() ? d->cameraNode() : cameraNode;
    context.rigNode = d->rigNode() ? d->rigNode() : rigNode;
    context.labelsNode = labelsNode;
    if (retimed || ownCurves)
        mode = Mode::curves;
    else if (cameraTimings) {
        mode = Mode::perAxis;
        makeCameraPropertyPlayers(context, keyframes, totalDuration);
    }

    // Keyframe pass: whole-vector keys at the keyframes' accumulated times; a holding keyframe is
    // keyed twice so the pose holds over its duration and the next one follows at the same time.
    const bool positionAndRig = mode == Mode::wholeVector;
    const bool eulerAngles = mode != Mode::curves;
    double t = 0;
    for (const auto& k : keyframes) {
        if (!k) continue;
        if (k->isJumpcut.get()) k->easing = std::make_shared<const Easing>("Jump", jumpCutTimingFunction(), EasingGroup::standard);
        addPlayers(context, *k, positionAndRig, eulerAngles, t);
        const double duration = k->duration.get();
        if (duration > 0 && !k->startsTimelineAnimationUnit) addPlayers(context, *k, positionAndRig, eulerAngles, t + duration);
        t += duration;
    }
    if (!context.position.empty()) install(*context.cameraNode, "campovplayer", context.position.makeAnimation(), players);
    if (!context.eulerAngles.empty())
        install(*context.cameraNode, "campoveulerplayer", context.eulerAngles.makeAnimation(), players);
    if (!context.rig.empty()) install(*context.rigNode, "rignodeeulers", context.rig.makeAnimation(), players);
    if (!context.labels.empty() && labelsNode)
        install(*labelsNode, "labelelevation", context.labels.makeAnimation(), players);

    for (const auto& [id, units] : devices) makeDeviceTransformPlayers(id, units, players);
    for (const auto& [id, units] : state->levitationUnitsByDevice()) makeLevitationPlayers(id, units, players);
    for (const auto& [id, units] : state->lidRotationUnitsByDevice()) makeLidRotationPlayers(id, units, players);
    for (const auto& [id, units] : state->screenScrollUnitsByDevice()) makeScreenScrollPlayer(id, units, players);
    const auto& focus = state->values().cameraConfig.focus;
    makeFocusBlurPlayers(state->values().focusBlurUnits, players, focus.focusDistance, focus.fStop, totalDuration);

    // Curves mode: the camera and rig follow the movie plan, evaluated per frame by whoever draws
    // the scene; any other mode removes the binding of an earlier build.
    if (auto root = d->currentSceneRoot()) {
        std::shared_ptr<const CameraMovieEvaluation::Binding> binding;
        if (mode == Mode::curves)
            binding = std::make_shared<const CameraMovieEvaluation::Binding>(
                CameraMoviePlan{CameraMotionCurves::make(keyframes, totalDuration), std::move(retimeMaps)}, *root,
                state->values().cameraMovieActivity);
        CameraMovieEvaluation::setBinding(root, std::move(binding));
    }

    state->setAllPlayersActive(state->values().animSubState.animationsShouldBeActive);
    if (d->currentSceneRoot()) d->markSceneHierarchyChanged();
}

void CanvasAnimationController::addPlayers(Context& c, const Keyframe& k, bool positionAndRig, bool eulerAngles,
                                           double t) {
    const TimingFunction curve = k.easing ? k.easing->function : Easing::defaultEasing()->function;
    if (positionAndRig) c.position.append(vec(k.position), t, curve);
    if (eulerAngles) c.eulerAngles.append(vec(k.eulerAngles), t, curve);
    if (positionAndRig) c.rig.append(vec(k.rigEulerAngles), t, curve);
    if (c.labelsNode) c.labels.append(vec(k.labelsPosition), t, curve);
}

void CanvasAnimationController::makeCameraPropertyPlayers(Context& c,
                                                          const std::vector<std::shared_ptr<Keyframe>>& keyframes,
                                                          double totalDuration) {
    using P = TimelineAnimatableProperty;
    struct Channel {
        P property;
        double (*value)(const Keyframe&);
        Node* target;
        const char* keyPath;
        const char* key;
    };
    const Channel channels[] = {
        {P::positionX, [](const Keyframe& k) { return k.position.x; }, c.cameraNode.get(), "position.x", "campovplayer-x"},
        {P::positionY, [](const Keyframe& k) { return k.position.y; }, c.cameraNode.get(), "position.y", "campovplayer-y"},
        {P::positionZ, [](const Keyframe& k) { return k.position.z; }, c.cameraNode.get(), "position.z", "campovplayer-z"},
        {P::rotationX, [](const Keyframe& k) { return k.rigEulerAngles.x; }, c.rigNode.get(), "eulerAngles.x", "rignodeeulers-x"},
        {P::rotationY, [](const Keyframe& k) { return k.rigEulerAngles.y; }, c.rigNode.get(), "eulerAngles.y", "rignodeeulers-y"},
        {P::rotationZ, [](const Keyframe& k) { return k.rigEulerAngles.z; }, c.rigNode.get(), "eulerAngles.z", "rignodeeulers-z"},
    };
    auto& players = c.state->mutableValues().players;
    for (const auto& ch : channels) {
        if (!ch.target) continue;
        if (auto points = scalarAnimationPoints(keyframes, ch.property, ch.value, totalDuration))
            installScalarPlayer(*ch.target, ch.keyPath, *points, ch.key, players, totalDuration);
    }
}

// ---- devices -------------------------------------------------------------------------------------

std::shared_ptr<AnimatedDevice> CanvasAnimationController::deviceWithID(const std::string& id) const {
    if (m_deviceIndexDepth > 0) {
        auto it = m_deviceIndex.find(id);
        return it == m_deviceIndex.end() ? nullptr : it->second;
    }
    for (const auto& device : shownDevices())
        if (device && device->id() == id) return device;
    return nullptr;
}

void CanvasAnimationController::makeDeviceTransformPlayers(
    const std::string& deviceID, const std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>& units,
    PlayerRegistry& players) {
    auto device = deviceWithID(deviceID);
    if (!device) return;
    auto deviceNode = device->deviceNode();
    auto parent = deviceNode ? deviceNode->parent() : nullptr;
    if (!parent) return;
    const std::string p = "device-" + deviceID + "-";

    bool perAxis = false;
    const auto& transformProperties = DeviceTransformAnimationUnit::animatableProperties();
    for (const auto& u : units) {
        if (!u) continue;
        for (const auto& t : TimelinePropertyTiming::indexedCopies(u->propertyTimings))
            for (auto prop : transformProperties)
                if (t->propertyID == propertyID(prop)) perAxis = true;
    }
    if (perAxis) {
        double horizon = 0;
        if (auto d = delegate.lock(); d && d->documentState()) {
            horizon = d->documentState()->totalDuration();
        } else if (!units.empty()) {
            for (const auto& u : units) horizon += u ? u->duration.get() : 0;
        }
        using P = TimelineAnimatableProperty;
        using U = DeviceTransformAnimationUnit;
        struct Channel {
            P property;
            double (*value)(const U&);
            std::vector<std::pair<const char*, const char*>> outputs;
        };
        const Channel channels[] = {
            {P::positionX, [](const U& u) { return u.position.x; }, {{"position.x", "position-x"}}},
            {P::positionY, [](const U& u) { return u.position.y; }, {{"position.y", "position-y"}}},
            {P::positionZ, [](const U& u) { return u.position.z; }, {{"position.z", "position-z"}}},
            {P::rotationX, [](const U& u) { return u.eulerAngles.x; }, {{"eulerAngles.x", "eulerAngles-x"}}},
            {P::rotationY, [](const U& u) { return u.eulerAngles.y; }, {{"eulerAngles.y", "eulerAngles-y"}}},
            {P::rotationZ, [](const U& u) { return u.eulerAngles.z; }, {{"eulerAngles.z", "eulerAngles-z"}}},
            {P::scale, [](const U& u) { return u.scale; }, {{"scale.x", "scale-x"}, {"scale.y", "scale-y"}, {"scale.z", "scale-z"}}},
        };
        for (const auto& ch : channels) {
            auto points = scalarAnimationPoints(units, ch.property, ch.value, horizon);
            if (!points) continue;
            for (const auto& [keyPath, suffix] : ch.outputs)
                installScalarPlayer(*parent, keyPath, *points, p + suffix, players, horizon);
        }
        return;
    }

    VectorKeyTrack position("position"), euler("eulerAngles"), scale("scale");
    double t = 0;
    for (const auto& u : units) {
        if (!u) continue;
        const TimingFunction curve = u->isJumpcut.get() ? jumpCutTimingFunction()
                                     : u->easing        ? u->easing->function
                                                        : Easing::defaultEasing()->function;
        const double duration = u->duration.get();
        const int keys = (duration > 0 && !u->startsTimelineAnimationUnit) ? 2 : 1;
        for (int k = 0; k < keys; ++k) {
            const double at = k == 0 ? t : t + duration;
            position.append(vec(u->position), at, curve);
            euler.append(vec(u->eulerAngles), at, curve);
            scale.append(glm::vec3(float(u->scale)), at, curve);
        }
        t += duration;
    }
    if (position.empty()) return;
    install(*parent, p + "position", position.makeAnimation(), players);
    install(*parent, p + "eulerAngles", euler.makeAnimation(), players);
    install(*parent, p + "scale", scale.makeAnimation(), players);
}

void CanvasAnimationController::makeLevitationPlayers(const std::string& deviceID,
                                                      const std::vector<DeviceLevitationUnit>& units,
                                                      PlayerRegistry& players) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    auto device = deviceWithID(deviceID);
    if (!device) return;
    auto placeholder = device->artboardScreenPlaceholder();
    if (!placeholder) return;
    const auto spans = spansOf(
        units, [](const DeviceLevitationUnit& u) { return u.startLevitation; },
        [](const DeviceLevitationUnit& u) { return u.endLevitation; });
    const auto& layers = placeholder->childNodes();
    for (size_t n = 0; n < layers.size(); ++n) {
        installSpanPlayer(*layers[n], "position.z", spans, "device-" + deviceID + "-levitation-" + std::to_string(n),
                          players, state->totalDuration(),
                          [&device, n](double v) { return AnimationValue(device->artboardLayerDepth(n, v)); });
    }
}

void CanvasAnimationController::makeLidRotationPlayers(const std::string& deviceID,
                                                       const std::vector<DeviceLidRotationUnit>& units,
                                                       PlayerRegistry& players) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    auto device = deviceWithID(deviceID);
    if (!device) return;
    auto hinge = device->hingeNode();
    if (!hinge) return;
    const auto joints = device->resolvedLidJoints();
    if (!joints || !device->hasLidConfig()) return;
    const double totalDuration = state->totalDuration();
    const auto spans = spansOf(
        units, [](const DeviceLidRotationUnit& u) { return u.startRotation; },
        [](const DeviceLidRotationUnit& u) { return u.endRotation; });
    const std::string key = "device-" + deviceID + "-lidRotation";
    installSpanPlayer(*hinge, "eulerAngles.x", spans, key, players, totalDuration, {});
    for (size_t n = 0; n < joints->size(); ++n) {
        const auto& joint = (*joints)[n];
        if (!joint.node) continue;
        const double m = joint.binding.multiplier, o = joint.binding.offset;
        installSpanPlayer(*joint.node, eulerKeyPath(joint.binding.axis), spans, key + "-joint-" + std::to_string(n),
                          players, totalDuration, [m, o](double v) { return AnimationValue(v * m + o); });
    }
}

std::shared_ptr<StateAnimationPlayer> CanvasAnimationController::makeScreenScrollPlayer(
    const std::string& deviceID, const std::vector<DeviceScreenScrollUnit>& units, PlayerRegistry& players) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return nullptr;
    auto device = deviceWithID(deviceID);
    if (!device || !device->supportsScreenScroll()) return nullptr;
    auto diffuse = device->screenDiffuse();
    if (!diffuse) return nullptr;
    const std::string key = "device-" + deviceID + "-screenScroll";
    if (!device->showsVideo() && !device->hasPrimaryDesktopScreenSettings()) {
        std::vector<DeviceScreenScrollUnit> primary;
        for (const auto& u : units)
            if (!u.screenID) primary.push_back(u);
        const auto spans = spansOf(
            primary, [](const DeviceScreenScrollUnit& u) { return u.startScroll; },
            [](const DeviceScreenScrollUnit& u) { return u.endScroll; });
        installSpanPlayer(*diffuse, "contentsTransform", spans, key, players, state->totalDuration(),
                          [&device](double v) { return AnimationValue(device->screenContentsTransform(v)); });
        auto it = players.find(key);
        return it == players.end() ? nullptr : it->second;
    }
    // Video content and simulated desktops scroll through their own compositor.
    diffuse->removeAnimation(key);
    if (auto it = players.find(key); it != players.end()) {
        auto old = it->second;
        players.erase(it);
        if (old) old->stop();
    }
    return nullptr;
}

void CanvasAnimationController::makeFocusBlurPlayers(const std::vector<FocusBlurUnit>& units, PlayerRegistry& players,
                                                     double focusDistance, double fStop, double totalDuration) {
    auto d = delegate.lock();
    if (!d) return;
    auto cameraNode = d->cameraNode();
    auto camera = cameraNode ? cameraNode->camera() : nullptr;
    if (!camera) return;
    const auto sorted = sortedFocusBlurUnitsForPlayers(units);
    if (sorted.empty()) return;
    const double horizon = focusBlurHorizon(sorted, totalDuration);
    installScalarPlayer(*camera, "focusDistance", focusDistancePoints(sorted, horizon, focusDistance),
                        "focusBlurDistancePlayer", players, horizon);
    installScalarPlayer(*camera, "fStop", fStopPoints(sorted, 16, horizon, fStop), "focusBlurFStopPlayer", players,
                        horizon);
}

// ---- partial rebuilds ------------------------------------------------------------------------------

void CanvasAnimationController::rebuildDevicePlayers() {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    DeviceIndexScope index(*this);
    auto& players = state->mutableValues().players;
    stopAndErasePlayers(players, [](const std::string& key) { return startsWith(key, "device-"); });
    const auto shown = d->shownDevices();
    for (const auto& device : shown) {
        auto node = device->deviceNode();
        if (auto parent = node ? node->parent() : nullptr) {
            removeDeviceAnimations(*parent);
            parent->enumerateChildNodes([](const std::shared_ptr<Node>& n) {
                removeDeviceAnimations(*n);
                return true;
            });
        }
        if (device->isConnected()) {
            logDebug("assd: dev: asked for materials");
            if (auto diffuse = device->screenDiffuse()) removeDeviceAnimations(*diffuse);
        }
    }
    for (const auto& [id, units] : state->transformAnimationUnitsByDevice()) makeDeviceTransformPlayers(id, units, players);
    for (const auto& [id, units] : state->levitationUnitsByDevice()) makeLevitationPlayers(id, units, players);
    for (const auto& [id, units] : state->lidRotationUnitsByDevice()) makeLidRotationPlayers(id, units, players);
    for (const auto& [id, units] : state->screenScrollUnitsByDevice()) makeScreenScrollPlayer(id, units, players);
    std::set<std::string> keys;
    for (const auto& [key, player] : players)
        if (startsWith(key, "device-")) keys.insert(key);
    state->setPlayersActive(state->values().animSubState.animationsShouldBeActive, keys);
    if (d->currentSceneRoot()) d->markSceneHierarchyChanged();
}

void CanvasAnimationController::refreshLevitationPlayers(const std::optional<std::string>& deviceID) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    DeviceIndexScope index(*this);
    auto& players = state->mutableValues().players;
    const bool active = state->values().animSubState.animationsShouldBeActive;
    for (const auto& device : d->shownDevices()) {
        if (deviceID && device->id() != *deviceID) continue;
        const std::string prefix = "device-" + device->id() + "-levitation-";
        stopAndErasePlayers(players, [&prefix](const std::string& k) { return startsWith(k, prefix); });
        if (auto placeholder = device->artboardScreenPlaceholder())
            for (const auto& layer : placeholder->childNodes()) removeAnimationsWithPrefix(*layer, prefix, prefix);
        PlayerRegistry fresh;
        makeLevitationPlayers(device->id(), state->levitationUnits(device->id()), fresh);
        adoptPlayers(players, fresh, active);
    }
    state->applyLevitation(state->sceneTime());
}

void CanvasAnimationController::refreshLidRotationPlayers(const std::optional<std::string>& deviceID) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    DeviceIndexScope index(*this);
    auto& players = state->mutableValues().players;
    const bool active = state->values().animSubState.animationsShouldBeActive;
    for (const auto& device : d->shownDevices()) {
        if (deviceID && device->id() != *deviceID) continue;
        const std::string key = "device-" + device->id() + "-lidRotation";
        const std::string jointPrefix = key + "-joint-";
        stopAndErasePlayers(players,
                            [&](const std::string& k) { return k == key || startsWith(k, jointPrefix); });
        if (auto hinge = device->hingeNode()) removeAnimationsWithPrefix(*hinge, key, jointPrefix);
        if (auto joints = device->resolvedLidJoints())
            for (const auto& joint : *joints)
                if (joint.node) removeAnimationsWithPrefix(*joint.node, key, jointPrefix);
        PlayerRegistry fresh;
        makeLidRotationPlayers(device->id(), state->lidRotationUnits(device->id()), fresh);
        adoptPlayers(players, fresh, active);
    }
    state->applyLidRotation(state->sceneTime());
    if (d->currentSceneRoot()) d->markSceneHierarchyChanged();
}

void CanvasAnimationController::refreshScreenScrollPlayer(const std::string& deviceID) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    const auto units = state->screenScrollUnits(deviceID, std::nullopt);
    if (units.empty()) return;
    auto player = makeScreenScrollPlayer(deviceID, units, state->mutableValues().players);
    if (!player) return;
    setActive(player, state->values().animSubState.animationsShouldBeActive);
    state->applyScreenScroll(state->sceneTime());
}

// ---- timeline render -------------------------------------------------------------------------------

bool CanvasAnimationController::prepareTimelineRender(const std::vector<std::shared_ptr<Keyframe>>& keyframes) {
    auto d = delegate.lock();
    if (!d || !d->hasView() || !d->currentSceneRoot()) return false;
    auto state = d->documentState();
    if (!state) return false;
    renderEditorState = RenderEditorState{static_cast<int>(state->animationState()), state->sceneTime(),
                                          state->values().selectedKeyframes, d->isScenePaused(), d->isViewPlaying()};
    state->mutableValues().userWantsToCancelRender = false;
    state->setAnimationState(PivoraState::AnimationStates::rendering);
    makePlayers(keyframes, state->transformAnimationUnitsByDevice());
    d->setViewPlaying(false);
    d->setScenePaused(true);
    for (const auto& device : d->shownDevices()) device->rewindVideo();
    makePlayers(state->values().keyframes, state->transformAnimationUnitsByDevice());
    state->setSelectedKeyframes(std::nullopt);
    return true;
}

void CanvasAnimationController::startTimelineRender(const std::vector<std::shared_ptr<Keyframe>>& keyframes,
                                                    RendererFactory makeRenderer) {
    if (!prepareTimelineRender(keyframes)) return;
    auto d = delegate.lock();
    auto state = d->documentState();
    std::weak_ptr<CanvasAnimationController> weakSelf = weak_from_this();
    d->scheduleOnMainThread([weakSelf, makeRenderer = std::move(makeRenderer), state, d] {
        auto self = weakSelf.lock();
        if (!self) return;
        try {
            if (!makeRenderer) throw Error("The movie renderer could not be made. Check the export settings and try again.");
            auto made = makeRenderer(*self);
            if (!made) throw Error("The movie renderer could not be made. Check the export settings and try again.");
            self->renderer = made;
            if (state->values().userWantsToCancelRender) {
                self->finishTimelineRender();
                return;
            }
            made->start();
        } catch (const RenderTaskCancelled&) {
            self->finishTimelineRender();
        } catch (const std::exception& error) {
            self->finishTimelineRender();
            d->showRenderError(error.what());
        }
    });
    if (m_renderFinishedCenter && m_renderFinished) m_renderFinishedCenter->removeObserver(m_renderFinished);
    m_renderFinishedCenter = state->notificationCenter();
    m_renderFinished = {};
    if (m_renderFinishedCenter) {
        m_renderFinished = m_renderFinishedCenter->addObserver("rendererFinishedWithURL", [weakSelf](const Notification&) {
            auto self = weakSelf.lock();
            if (!self || !self->m_renderFinishedCenter) return;
            // The subscription drops itself on the first finish.
            auto center = std::move(self->m_renderFinishedCenter);
            auto token = self->m_renderFinished;
            self->m_renderFinished = {};
            center->removeObserver(token);
        });
    }
}

void CanvasAnimationController::finishTimelineRender() {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    renderer.reset();
    if (!state) return;
    state->mutableValues().userWantsToCancelRender = false;
    auto saved = std::move(renderEditorState);
    renderEditorState.reset();
    if (!saved) {
        state->setAnimationState(PivoraState::AnimationStates::editable);
        return;
    }
    state->setSceneTime(saved->sceneTime);
    state->setAnimationState(static_cast<PivoraState::AnimationStates>(saved->animationState));
    state->setSelectedKeyframes(saved->selectedKeyframes);
    d->setScenePaused(saved->sceneWasPaused);
    d->setViewPlaying(saved->canvasWasPlaying);
}

}  // namespace pivora
