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
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>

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
std::shared_ptr<ScenePlayerHandle> install(Animatable& target, const std::string& key,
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

// Whether two animations give the same values at every time (kinds other than keyframe animations
// never compare equal, and neither does a NaN).
bool sameAnimation(const Animation& a, const Animation& b) {
    if (&a == &b) return true;
    if (typeid(a) != typeid(KeyframeAnimation) || typeid(b) != typeid(KeyframeAnimation)) return false;
    if (a.duration != b.duration || a.beginTime != b.beginTime || a.repeatCount != b.repeatCount ||
        a.autoreverses != b.autoreverses || a.fillsBackward != b.fillsBackward || a.fillsForward != b.fillsForward ||
        a.removedOnCompletion != b.removedOnCompletion || a.appliedOnCompletion != b.appliedOnCompletion ||
        a.usesSceneTimeBase != b.usesSceneTimeBase)
        return false;
    const auto& x = static_cast<const KeyframeAnimation&>(a);
    const auto& y = static_cast<const KeyframeAnimation&>(b);
    return x.calculationMode == y.calculationMode && x.keyPath == y.keyPath && x.keyTimes == y.keyTimes &&
           x.timingFunctions == y.timingFunctions && x.values == y.values;
}

// A set of addresses for the length of one build: open addressing in one array, no allocation per
// entry (a build at thousands of devices marks tens of thousands of targets and players).
class AddressSet {
public:
    void reserve(size_t count) {
        size_t n = 16;
        while (n < count * 2) n <<= 1;
        if (n > m_slots.size()) rehash(n);
    }
    void insert(const void* p) {
        if (!p) return;
        if ((m_count + 1) * 2 > m_slots.size()) rehash(std::max<size_t>(16, m_slots.size() * 2));
        size_t i = slot(p);
        while (m_slots[i] && m_slots[i] != p) i = (i + 1) & (m_slots.size() - 1);
        if (!m_slots[i]) {
            m_slots[i] = p;
            ++m_count;
        }
    }
    bool contains(const void* p) const {
        if (!p || m_count == 0) return false;
        for (size_t i = slot(p);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == p) return true;
            if (!m_slots[i]) return false;
        }
    }
    size_t size() const { return m_count; }

private:
    size_t slot(const void* p) const {
        auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return size_t(x) & (m_slots.size() - 1);
    }
    void rehash(size_t n) {
        auto old = std::move(m_slots);
        m_slots.assign(n, nullptr);
        m_count = 0;
        for (const void* p : old)
            if (p) insert(p);
    }
    std::vector<const void*> m_slots;
    size_t m_count = 0;
};

// Calls `visit` on a node and every node below it, parents first (no copies of the child lists:
// the visitor changes animations only).
template <class Visit>
void forEachNode(Node& node, const Visit& visit) {
    visit(node);
    for (const auto& child : node.childNodes())
        if (child) forEachNode(*child, visit);
}

template <class Unit, class Start, class End>
std::vector<ScalarSpan> spansOf(const std::vector<Unit>& units, Start startValue, End endValue) {
    std::vector<ScalarSpan> spans;
    spans.reserve(units.size());
    for (const auto& u : sortedSpanUnits(units))
        spans.push_back({u.start, u.duration, startValue(u), endValue(u), spanCurve(u.easingName, u.isJumpcut)});
    return spans;
}

const char* eulerKeyPath(LidJointBinding::Axis axis) {
    switch (axis) {
    case LidJointBinding::Axis::y: return "eulerAngles.y";
    case LidJointBinding::Axis::z: return "eulerAngles.z";
    default: return "eulerAngles.x";
    }
}

glm::vec3 vec(const glm::dvec3& v) { return glm::vec3(v); }

// Every key a whole build installs on the camera side.
constexpr const char* cameraSideKeys[] = {
    "campovplayer",   "campoveulerplayer", "rignodeeulers",   "labelelevation",  "campovplayer-x",
    "campovplayer-y", "campovplayer-z",    "rignodeeulers-x", "rignodeeulers-y", "rignodeeulers-z",
    "focusBlurDistancePlayer",             "focusBlurFStopPlayer"};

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

namespace {

// A 128-bit fingerprint of a sequence of words (two lanes of multiply-fold mixing): two devices'
// inputs that differ anywhere practically never share one.
struct InputFingerprint {
    uint64_t a = 0x243f6a8885a308d3ULL, b = 0x13198a2e03707344ULL, n = 0;
    void add(uint64_t w) {
        ++n;
        a = fold(a ^ w, 0xa0761d6478bd642fULL) + n;
        b = fold(b ^ std::rotl(w, 29) ^ n, 0xe7037ed1a0b428dbULL);
    }
    static uint64_t fold(uint64_t x, uint64_t k) {
        const unsigned __int128 p = static_cast<unsigned __int128>(x) * k;
        return uint64_t(p) ^ uint64_t(p >> 64);
    }
    friend bool operator==(const InputFingerprint&, const InputFingerprint&) = default;
};

}  // namespace

// One player a build wants: its target, key and animation.
struct CanvasAnimationController::PlannedPlayer {
    std::shared_ptr<Animatable> target;
    std::string key;
    std::shared_ptr<Animation> animation;
};

// One player a build installed for a device.
struct CanvasAnimationController::InstalledPlayer {
    std::shared_ptr<Animatable> target;
    std::string key;
    std::shared_ptr<ScenePlayerHandle> handle;
    const AnimationPlayer* player = nullptr;  // the handle's, kept beside the target for the checks
};

// What the builds installed per device, to keep when a device's players come out the same. The
// devices are in the order of their ids, the order in which a build walks them: a build finds each
// one by stepping forward, without hashing its id.
struct CanvasAnimationController::DevicePlayerCache {
    struct Device {
        std::string id;
        std::vector<InstalledPlayer> players;
        InputFingerprint inputs;  // of the inputs that made them
        bool complete = false;    // whether the fingerprint covers every input
        unsigned pass = 0;        // the last build that saw the device
    };
    std::vector<Device> devices;
    unsigned pass = 0;
};

// The device side of one build.
struct CanvasAnimationController::DevicePass {
    AddressSet reservedTargets;  // the camera side's targets: never kept for a device
    AddressSet keptTargets;
    size_t keptPlayers = 0;  // the players of the kept devices
    std::vector<DevicePlayerCache::Device*> kept;
    struct Changed {
        std::string id;
        PlayerPlan plan;
        InputFingerprint inputs;
        bool complete = false;
        DevicePlayerCache::Device* cached = nullptr;  // what the previous builds installed, if anything
    };
    std::vector<Changed> changed;
    // Screens that scroll through their own compositor: their scroll player goes.
    std::vector<std::pair<std::shared_ptr<MaterialProperty>, std::string>> ownCompositors;
    std::vector<std::string> installedKeys;  // the changed devices' new players, when any device was kept
    // Whether every kept player was playing (stopped) when it was checked: then none of them needs
    // to be started (stopped) again.
    bool keptAllPlaying = true, keptAllStopped = true;
    bool deviceKeysOnly = false;  // a device rebuild: other animations on the devices' nodes stay
};

// Where the planners put a device's players: as animations in a plan, or only as the words that
// decide them (a fingerprint of the device's inputs), which tell an unchanged device without making
// anything.
struct CanvasAnimationController::PlayerSink {
    PlayerPlan* plan = nullptr;
    InputFingerprint* signature = nullptr;  // set: the fingerprint only
    bool untracked = false;                 // some input is not in the fingerprint: it vouches for nothing

    void word(uint64_t w) { signature->add(w); }
    void number(double v) { word(std::bit_cast<uint64_t>(v)); }
    void address(const void* p) { word(uint64_t(reinterpret_cast<uintptr_t>(p))); }
    void text(std::string_view t) {
        word(t.size());
        for (size_t i = 0; i < t.size(); i += 8) {
            uint64_t w = 0;
            std::memcpy(&w, t.data() + i, std::min<size_t>(8, t.size() - i));
            word(w);
        }
    }
    void curve(const TimingFunction& f) {
        number(f.c1x);
        number(f.c1y);
        number(f.c2x);
        number(f.c2y);
        word(f.step);
    }
    void value(const AnimationValue& v) {
        word(v.index());
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, double>) {
                    number(x);
                } else {
                    std::array<uint32_t, sizeof(T) / 4> words{};
                    std::memcpy(words.data(), &x, sizeof(T));
                    for (uint32_t w : words) word(w);
                }
            },
            v);
    }
};

namespace {

// The points of span units over the span animation's duration; no points without units.
struct SpanPoints {
    double duration = 0;
    TimelineScalarAnimationPoints points;
};
SpanPoints spanPoints(const std::vector<ScalarSpan>& spans, double totalDuration) {
    if (spans.empty()) return {};
    const double d = spanAnimationDuration(spans, totalDuration);
    return {d, spanUnitPoints(spans, d)};
}

// The span player recipe shared by lid, levitation and screen scroll: nothing without units.
template <class Sink, class Target, class Key>
void planSpanPlayer(Sink& sink, const std::shared_ptr<Target>& target, const char* keyPath, const SpanPoints& span,
                    const Key& key, const std::function<AnimationValue(double)>& map) {
    if (span.points.empty()) return;
    if (sink.signature) {
        sink.address(static_cast<const Animatable*>(target.get()));
        sink.text(keyPath);
        sink.number(span.duration);
        sink.word(span.points.size());
        for (const auto& point : span.points) {
            sink.number(point.time);
            sink.value(map ? map(point.value) : AnimationValue(point.value));
            sink.word(point.timingFromPrevious.has_value());
            if (point.timingFromPrevious) sink.curve(*point.timingFromPrevious);
        }
        return;
    }
    if (auto animation = makeScalarKeyframeAnimation(keyPath, span.points, span.duration, map))
        sink.plan->push_back({std::shared_ptr<Animatable>(target), key(), std::move(animation)});
}

template <class Plan>
void installPlan(Plan& plan, PlayerRegistry& players) {
    for (auto& item : plan) install(*item.target, item.key, std::move(item.animation), players);
}

}  // namespace

CanvasAnimationController::CanvasAnimationController() : m_devicePlayers(std::make_unique<DevicePlayerCache>()) {
    logDebug("mem: cac init");
}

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

    // The devices first: which of them keep their players is decided on the scene as the previous
    // build left it.
    DevicePass pass;
    const auto povCamera = pointOfView->camera();
    const auto contextCamera = d->cameraNode(), contextRig = d->rigNode();
    const auto focusCamera = contextCamera ? contextCamera->camera() : nullptr;
    for (const Animatable* target : {static_cast<const Animatable*>(pointOfView.get()),
                                     static_cast<const Animatable*>(povCamera.get()),
                                     static_cast<const Animatable*>(labelsNode.get()),
                                     static_cast<const Animatable*>(cameraNode.get()),
                                     static_cast<const Animatable*>(rigNode.get()),
                                     static_cast<const Animatable*>(contextCamera.get()),
                                     static_cast<const Animatable*>(contextRig.get()),
                                     static_cast<const Animatable*>(focusCamera.get())})
        pass.reservedTargets.insert(target);
    planDevicePlayers(*state, devices, pass);

    // Clear the camera side and every device that does not keep its players: no stale key may
    // survive a rebuild.
    const auto clear = [&pass](Animatable* target) {
        if (target && !pass.keptTargets.contains(target)) target->removeAllAnimations();
    };
    forEachNode(*root, [&clear](Node& n) { clear(&n); });
    clear(povCamera.get());
    clear(pointOfView.get());
    clear(labelsNode.get());
    clear(cameraNode.get());
    pointOfView->setScale({1, 1, 1});
    cameraNode->setScale({1, 1, 1});
    clear(rigNode.get());
    if (cameraNode != pointOfView) {
        cameraNode->setTransform(pointOfView->transform());
        cameraNode->setScale({1, 1, 1});
    }
    const auto shown = d->shownDevices();
    for (const auto& device : shown) {
        if (auto hinge = device->hingeNode()) {
            clear(hinge.get());
            if (auto joints = device->resolvedLidJoints())
                for (const auto& joint : *joints) clear(joint.node.get());
        }
    }
    for (const auto& device : shown) {
        if (!device->isConnected()) continue;
        logDebug("assd: dev: asked for materials");
        clear(device->screenDiffuse().get());
    }
    if (!shown.empty())
        if (auto placeholder = shown.front()->artboardScreenPlaceholder())
            for (const auto& layer : placeholder->childNodes()) clear(layer.get());

    state->setCameraMovieActive(false);
    auto& players = state->mutableValues().players;
    releasePlayers(pass, players);
    players.reserve(devices.size() * 8 + 16);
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

    installChangedDevicePlayers(pass, players);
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

    activateBuiltPlayers(*state, pass);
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

void CanvasAnimationController::planDeviceTransformPlayers(
    const AnimatedDevice* device, const std::string& deviceID,
    const std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>& units, double totalDuration,
    PlayerSink& sink) const {
    if (units.empty() || !device) return;
    auto deviceNode = device->deviceNode();
    std::shared_ptr<Animatable> parent = deviceNode ? deviceNode->parent() : nullptr;
    if (!parent) return;
    const std::string p = "device-" + deviceID + "-";

    bool perAxis = false;
    const auto& transformProperties = DeviceTransformAnimationUnit::animatableProperties();
    for (const auto& u : units) {
        if (!u || u->propertyTimings.empty()) continue;
        for (const auto& t : TimelinePropertyTiming::indexedCopies(u->propertyTimings))
            for (auto prop : transformProperties)
                if (t->propertyID == propertyID(prop)) perAxis = true;
    }
    if (perAxis && sink.signature) {
        sink.untracked = true;  // the property timings decide these players
        return;
    }
    if (perAxis) {
        const double horizon = totalDuration;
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
                if (auto animation = makeScalarKeyframeAnimation(keyPath, *points, horizon))
                    sink.plan->push_back({parent, p + suffix, std::move(animation)});
        }
        return;
    }

    const auto curveOf = [](const DeviceTransformAnimationUnit& u) {
        return u.isJumpcut.get() ? jumpCutTimingFunction()
               : u.easing        ? u.easing->function
                                 : Easing::defaultEasing()->function;
    };
    if (sink.signature) {
        sink.address(parent.get());
        for (const auto& u : units) {
            if (!u) continue;
            sink.word(u->startsTimelineAnimationUnit ? 1 : 2);
            for (double v : {u->position.x, u->position.y, u->position.z, u->eulerAngles.x, u->eulerAngles.y,
                             u->eulerAngles.z, u->scale, u->duration.get()})
                sink.number(v);
            sink.curve(curveOf(*u));
        }
        return;
    }
    VectorKeyTrack position("position"), euler("eulerAngles"), scale("scale");
    double t = 0;
    for (const auto& u : units) {
        if (!u) continue;
        const TimingFunction curve = curveOf(*u);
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
    sink.plan->push_back({parent, p + "position", position.makeAnimation()});
    sink.plan->push_back({parent, p + "eulerAngles", euler.makeAnimation()});
    sink.plan->push_back({parent, p + "scale", scale.makeAnimation()});
}

void CanvasAnimationController::planLevitationPlayers(const AnimatedDevice* device, const std::string& deviceID,
                                                      const std::vector<DeviceLevitationUnit>& units,
                                                      double totalDuration, PlayerSink& sink) const {
    if (!device) return;
    auto placeholder = device->artboardScreenPlaceholder();
    if (!placeholder) return;
    const auto spans = spansOf(
        units, [](const DeviceLevitationUnit& u) { return u.startLevitation; },
        [](const DeviceLevitationUnit& u) { return u.endLevitation; });
    const auto span = spanPoints(spans, totalDuration);
    const auto& layers = placeholder->childNodes();
    for (size_t n = 0; n < layers.size(); ++n) {
        if (sink.signature) sink.word(n);
        planSpanPlayer(
            sink, layers[n], "position.z", span, [&] { return "device-" + deviceID + "-levitation-" + std::to_string(n); },
            [device, n](double v) { return AnimationValue(device->artboardLayerDepth(n, v)); });
    }
}

void CanvasAnimationController::planLidRotationPlayers(const AnimatedDevice* device, const std::string& deviceID,
                                                       const std::vector<DeviceLidRotationUnit>& units,
                                                       double totalDuration, PlayerSink& sink) const {
    if (!device) return;
    auto hinge = device->hingeNode();
    if (!hinge) return;
    const auto joints = device->resolvedLidJoints();
    if (!joints || !device->hasLidConfig()) return;
    const auto spans = spansOf(
        units, [](const DeviceLidRotationUnit& u) { return u.startRotation; },
        [](const DeviceLidRotationUnit& u) { return u.endRotation; });
    const std::string key = "device-" + deviceID + "-lidRotation";
    const auto span = spanPoints(spans, totalDuration);
    planSpanPlayer(sink, hinge, "eulerAngles.x", span, [&] { return key; }, {});
    for (size_t n = 0; n < joints->size(); ++n) {
        const auto& joint = (*joints)[n];
        if (!joint.node) continue;
        if (sink.signature) sink.word(n);
        const double m = joint.binding.multiplier, o = joint.binding.offset;
        planSpanPlayer(
            sink, joint.node, eulerKeyPath(joint.binding.axis), span, [&] { return key + "-joint-" + std::to_string(n); },
            [m, o](double v) { return AnimationValue(v * m + o); });
    }
}

CanvasAnimationController::ScrollPlan CanvasAnimationController::planScreenScrollPlayer(
    const AnimatedDevice* device, const std::string& deviceID, const std::vector<DeviceScreenScrollUnit>& units,
    double totalDuration, PlayerSink& sink) const {
    if (!device || !device->supportsScreenScroll()) return ScrollPlan::none;
    auto diffuse = device->screenDiffuse();
    if (!diffuse) return ScrollPlan::none;
    // Video content and simulated desktops scroll through their own compositor.
    if (device->showsVideo() || device->hasPrimaryDesktopScreenSettings()) {
        if (sink.signature) {
            sink.word(~uint64_t(0));
            sink.address(diffuse.get());
        }
        return ScrollPlan::ownCompositor;
    }
    const bool allPrimary = std::none_of(units.begin(), units.end(), [](const auto& u) { return bool(u.screenID); });
    std::vector<DeviceScreenScrollUnit> primary;
    if (!allPrimary)
        for (const auto& u : units)
            if (!u.screenID) primary.push_back(u);
    const auto spans = spansOf(
        allPrimary ? units : primary, [](const DeviceScreenScrollUnit& u) { return u.startScroll; },
        [](const DeviceScreenScrollUnit& u) { return u.endScroll; });
    planSpanPlayer(
        sink, diffuse, "contentsTransform", spanPoints(spans, totalDuration),
        [&] { return "device-" + deviceID + "-screenScroll"; },
        [device](double v) { return AnimationValue(device->screenContentsTransform(v)); });
    return ScrollPlan::planned;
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

// ---- keeping unchanged devices ---------------------------------------------------------------------

namespace {

// Whether a device's new plan asks for exactly the players the previous build installed.
template <class Installed, class Plan>
bool installedAsPlanned(const std::vector<Installed>& installed, const Plan& plan) {
    if (installed.empty() || installed.size() != plan.size()) return false;
    for (size_t i = 0; i < plan.size(); ++i) {
        const auto& was = installed[i];
        const auto& now = plan[i];
        if (was.target != now.target || was.key != now.key) return false;
        if (!sameAnimation(*was.player->animation(), *now.animation)) return false;
    }
    return true;
}

// Whether a device's previous players are still where that build put them, unchanged: each target
// holds all of its players (found through the target's own keys). The target's other animations are
// listed in `others`, for a kept device to remove as a rebuild would have.
template <class Installed>
bool stillInstalled(const std::vector<Installed>& installed, const AddressSet& reserved,
                    std::vector<std::pair<Animatable*, std::string>>& others, bool& allPlaying, bool& allStopped) {
    others.clear();
    if (installed.empty()) return false;
    for (size_t i = 0; i < installed.size(); ++i) {
        Animatable* target = installed[i].target.get();
        if (reserved.contains(target)) return false;
        bool seenBefore = false;
        size_t expected = 0;
        for (size_t j = 0; j < installed.size(); ++j) {
            if (installed[j].target.get() != target) continue;
            if (j < i) seenBefore = true;
            ++expected;
        }
        if (seenBefore) continue;
        size_t found = 0;
        for (auto& key : target->animationKeys()) {
            const auto player = target->animationPlayer(key);
            const bool ours = std::any_of(installed.begin(), installed.end(), [&](const Installed& p) {
                return p.target.get() == target && p.player == player.get();
            });
            if (ours)
                ++found;
            else
                others.emplace_back(target, std::move(key));
        }
        if (found != expected) return false;
    }
    bool playing = true, stopped = true;
    for (const auto& was : installed) {
        if (was.player->isPaused() || was.player->speed() != 1) return false;
        (was.player->isPlaying() ? stopped : playing) = false;
    }
    allPlaying = allPlaying && playing;
    allStopped = allStopped && stopped;
    return true;
}

}  // namespace

void CanvasAnimationController::planDevicePlayers(
    PivoraState& state,
    const std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>>& transforms,
    DevicePass& pass) {
    // The span units are read where the device states keep them: the states of the shown devices
    // (of every stored device while none is shown), in the order of their ids.
    const auto& values = state.values();
    std::vector<std::pair<const std::string*, const DeviceState*>> spanStates;
    const auto hasSpanUnits = [](const DeviceState& s) {
        return !s.levitationAnimationUnits.empty() || !s.lidRotationAnimationUnits.empty() ||
               !s.screenScrollAnimationUnits.empty();
    };
    if (values.shownDevices.empty()) {
        spanStates.reserve(values.deviceStates.size());
        for (const auto& [id, s] : values.deviceStates)
            if (hasSpanUnits(s)) spanStates.emplace_back(&id, &s);
    } else {
        spanStates.reserve(values.shownDevices.size());
        for (const auto& shown : values.shownDevices)
            if (auto it = values.deviceStates.find(shown->id()); it != values.deviceStates.end() && hasSpanUnits(it->second))
                spanStates.emplace_back(&it->first, &it->second);
        std::sort(spanStates.begin(), spanStates.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        spanStates.erase(std::unique(spanStates.begin(), spanStates.end(),
                                     [](const auto& a, const auto& b) { return a.second == b.second; }),
                         spanStates.end());
    }
    const double totalDuration = state.totalDuration();
    auto& cache = *m_devicePlayers;
    const unsigned passNumber = ++cache.pass;
    pass.keptTargets.reserve(cache.devices.size() * 8);
    pass.kept.reserve(cache.devices.size());

    // The transform units and the span states are ordered by device id: walk them side by side, one
    // device at a time.
    std::vector<std::pair<Animatable*, std::string>> others;  // foreign animations on a device's targets
    auto cached = cache.devices.begin();
    auto t = transforms.begin();
    auto u = spanStates.begin();
    for (;;) {
        const std::string* next = nullptr;
        if (t != transforms.end()) next = &t->first;
        if (u != spanStates.end() && (!next || *u->first < *next)) next = u->first;
        if (!next) break;
        const std::string& id = *next;  // a key of the transform units or of the device states

        // First only the inputs: a device whose inputs and players are as the previous build left
        // them keeps its players without anything being made.
        const bool hasTransforms = t != transforms.end() && t->first == id;
        const DeviceState* spans = u != spanStates.end() && *u->first == id ? u->second : nullptr;
        const bool hasLevitation = spans && !spans->levitationAnimationUnits.empty();
        const bool hasLid = spans && !spans->lidRotationAnimationUnits.empty();
        const bool hasScroll = spans && !spans->screenScrollAnimationUnits.empty();
        const auto shown = deviceWithID(id);
        const auto plan = [&](PlayerSink& sink) {
            if (hasTransforms) planDeviceTransformPlayers(shown.get(), id, t->second, totalDuration, sink);
            if (sink.signature) sink.word(1);
            if (hasLevitation) planLevitationPlayers(shown.get(), id, spans->levitationAnimationUnits, totalDuration, sink);
            if (sink.signature) sink.word(2);
            if (hasLid) planLidRotationPlayers(shown.get(), id, spans->lidRotationAnimationUnits, totalDuration, sink);
            if (sink.signature) sink.word(3);
            return hasScroll ? planScreenScrollPlayer(shown.get(), id, spans->screenScrollAnimationUnits, totalDuration, sink)
                             : ScrollPlan::none;
        };
        InputFingerprint signature;
        PlayerSink signing;
        signing.signature = &signature;
        plan(signing);

        while (cached != cache.devices.end() && cached->id < id) ++cached;
        DevicePlayerCache::Device* device = cached != cache.devices.end() && cached->id == id ? &*cached : nullptr;
        if (device) device->pass = passNumber;
        const auto keep = [&] {
            for (const auto& [target, key] : others)
                if (!pass.deviceKeysOnly || startsWith(key, "device-")) target->removeAnimation(key);
            for (const auto& installed : device->players) pass.keptTargets.insert(installed.target.get());
            pass.keptPlayers += device->players.size();
            pass.kept.push_back(device);
        };
        const bool signedNow = !signing.untracked;
        if (device && signedNow && device->complete && device->inputs == signature &&
            stillInstalled(device->players, pass.reservedTargets, others, pass.keptAllPlaying, pass.keptAllStopped)) {
            keep();
        } else {
            PlayerPlan players;
            PlayerSink planning;
            planning.plan = &players;
            if (plan(planning) == ScrollPlan::ownCompositor)
                pass.ownCompositors.emplace_back(shown->screenDiffuse(), "device-" + id + "-screenScroll");
            if (device && installedAsPlanned(device->players, players) &&
                stillInstalled(device->players, pass.reservedTargets, others, pass.keptAllPlaying, pass.keptAllStopped)) {
                device->inputs = signature;
                device->complete = signedNow;
                keep();
            } else if (!players.empty() || device) {
                pass.changed.push_back({id, std::move(players), signature, signedNow, device});
            }
        }
        if (hasTransforms) ++t;
        if (spans) ++u;
    }
}

void CanvasAnimationController::releasePlayers(DevicePass& pass, PlayerRegistry& players) {
    const bool deviceKeysOnly = pass.deviceKeysOnly;
    const auto eraseIfSame = [&players, deviceKeysOnly](const std::string& key, const StateAnimationPlayer* handle) {
        auto it = players.find(key);
        if (it == players.end() || it->second.get() != handle) return;
        if (deviceKeysOnly && it->second) it->second->stop();
        players.erase(it);
    };
    // What the previous builds registered and this one does not keep goes by its key: the players
    // of changed and vanished devices and, in a whole build, the camera's. When only kept players
    // are left the registry holds nothing else, and the whole registry need not be walked.
    auto& cache = *m_devicePlayers;
    for (const auto& changed : pass.changed)
        if (changed.cached)
            for (const auto& was : changed.cached->players) eraseIfSame(was.key, was.handle.get());
    for (const auto& device : cache.devices)
        if (device.pass != cache.pass)
            for (const auto& was : device.players) eraseIfSame(was.key, was.handle.get());
    if (!deviceKeysOnly) {
        for (const char* key : cameraSideKeys) players.erase(key);
        if (players.size() == pass.keptPlayers) return;
    }

    AddressSet keptHandles;
    keptHandles.reserve(pass.keptPlayers);
    for (const auto* device : pass.kept)
        for (const auto& installed : device->players)
            keptHandles.insert(static_cast<const StateAnimationPlayer*>(installed.handle.get()));
    size_t keptFound = 0;
    for (auto it = players.begin(); it != players.end();) {
        if (keptHandles.contains(it->second.get())) {
            ++keptFound;
            ++it;
        } else if (deviceKeysOnly && !startsWith(it->first, "device-")) {
            ++it;
        } else {
            if (deviceKeysOnly && it->second) it->second->stop();
            it = players.erase(it);
        }
    }
    // Someone took a kept player out of the registry meanwhile: the build puts it back.
    if (keptFound != pass.keptPlayers)
        for (const auto* device : pass.kept)
            for (const auto& installed : device->players) players.insert_or_assign(installed.key, installed.handle);
}

void CanvasAnimationController::installChangedDevicePlayers(DevicePass& pass, PlayerRegistry& players) {
    auto& cache = *m_devicePlayers;
    for (auto& [target, key] : pass.ownCompositors) {
        if (target) target->removeAnimation(key);
        if (auto it = players.find(key); it != players.end()) {
            auto old = it->second;
            players.erase(it);
            if (old) old->stop();
        }
    }
    std::vector<DevicePlayerCache::Device> added;  // in the order of their ids, as the changes are
    for (auto& [id, plan, inputs, complete, cached] : pass.changed) {
        if (!cached) {
            if (plan.empty()) continue;
            added.push_back({id, {}, {}, false, cache.pass});
        }
        auto& device = cached ? *cached : added.back();
        device.inputs = inputs;
        device.complete = complete;
        // The previous players go from wherever no clearing reached them.
        for (const auto& was : device.players)
            if (was.target->animationPlayer(was.key) == was.handle->player) was.target->removeAnimation(was.key);
        device.players.clear();
        if (plan.empty()) {
            device.pass = 0;  // forgotten below
            continue;
        }
        device.players.reserve(plan.size());
        for (auto& item : plan) {
            auto handle = install(*item.target, item.key, std::move(item.animation), players);
            const AnimationPlayer* player = handle->player.get();
            if (!pass.kept.empty()) pass.installedKeys.push_back(item.key);
            device.players.push_back({std::move(item.target), std::move(item.key), std::move(handle), player});
        }
    }
    // Devices this build did not see are forgotten, and with them the nodes they held.
    std::erase_if(cache.devices, [&cache](const auto& device) { return device.pass != cache.pass; });
    if (!added.empty()) {
        const auto middle = cache.devices.size();
        cache.devices.insert(cache.devices.end(), std::make_move_iterator(added.begin()),
                             std::make_move_iterator(added.end()));
        std::inplace_merge(cache.devices.begin(), cache.devices.begin() + std::ptrdiff_t(middle), cache.devices.end(),
                           [](const auto& a, const auto& b) { return a.id < b.id; });
    }
}

void CanvasAnimationController::activateBuiltPlayers(PivoraState& state, const DevicePass& pass) {
    const auto& values = state.values();
    const auto& players = values.players;
    const bool active = values.animSubState.animationsShouldBeActive;
    const bool previewing =
        state.animationState() == PivoraState::AnimationStates::editable && !values.manualPreviewPlayerKeys.empty();
    if (!pass.kept.empty() && !previewing && (active ? pass.keptAllPlaying : pass.keptAllStopped)) {
        // After the release the registry held the kept players and nothing else of the build's
        // kind; the build then added the camera side's and the changed devices' players.
        std::set<std::string> keys;
        const auto add = [&](const std::string& key) {
            if (players.count(key)) keys.insert(key);
        };
        if (!pass.deviceKeysOnly)
            for (const char* key : cameraSideKeys) add(key);
        for (const auto& key : pass.installedKeys) add(key);
        if (pass.deviceKeysOnly || players.size() == pass.keptPlayers + keys.size()) {
            if (!pass.deviceKeysOnly)
                for (const auto& key : PivoraState::cameraPlayerKeys()) keys.insert(key);  // the camera movie too
            state.setPlayersActive(active, keys);
            return;
        }
    }
    if (!pass.deviceKeysOnly) {
        state.setAllPlayersActive(active);
        return;
    }
    std::set<std::string> keys;
    for (const auto& [key, player] : players)
        if (startsWith(key, "device-")) keys.insert(key);
    state.setPlayersActive(active, keys);
}

void CanvasAnimationController::forgetDevicePlayers(const std::optional<std::string>& deviceID) {
    auto& devices = m_devicePlayers->devices;
    if (!deviceID) {
        devices.clear();
        return;
    }
    auto it = std::lower_bound(devices.begin(), devices.end(), *deviceID,
                               [](const auto& device, const std::string& id) { return device.id < id; });
    if (it != devices.end() && it->id == *deviceID) devices.erase(it);
}

// ---- partial rebuilds ------------------------------------------------------------------------------

void CanvasAnimationController::rebuildDevicePlayers() {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    DeviceIndexScope index(*this);
    DevicePass pass;
    pass.deviceKeysOnly = true;
    planDevicePlayers(*state, state->transformAnimationUnitsByDevice(), pass);
    const auto clear = [&pass](Animatable& target) {
        if (!pass.keptTargets.contains(&target)) removeDeviceAnimations(target);
    };
    for (const auto& device : d->shownDevices()) {
        auto node = device->deviceNode();
        if (auto parent = node ? node->parent() : nullptr) forEachNode(*parent, [&clear](Node& n) { clear(n); });
        if (device->isConnected()) {
            logDebug("assd: dev: asked for materials");
            if (auto diffuse = device->screenDiffuse()) clear(*diffuse);
        }
    }
    auto& players = state->mutableValues().players;
    releasePlayers(pass, players);
    installChangedDevicePlayers(pass, players);
    activateBuiltPlayers(*state, pass);
    if (d->currentSceneRoot()) d->markSceneHierarchyChanged();
}

void CanvasAnimationController::refreshLevitationPlayers(const std::optional<std::string>& deviceID) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    DeviceIndexScope index(*this);
    forgetDevicePlayers(deviceID);
    auto& players = state->mutableValues().players;
    const bool active = state->values().animSubState.animationsShouldBeActive;
    for (const auto& device : d->shownDevices()) {
        if (deviceID && device->id() != *deviceID) continue;
        const std::string prefix = "device-" + device->id() + "-levitation-";
        stopAndErasePlayers(players, [&prefix](const std::string& k) { return startsWith(k, prefix); });
        if (auto placeholder = device->artboardScreenPlaceholder())
            for (const auto& layer : placeholder->childNodes()) removeAnimationsWithPrefix(*layer, prefix, prefix);
        PlayerPlan plan;
        PlayerSink sink;
        sink.plan = &plan;
        planLevitationPlayers(device.get(), device->id(), state->levitationUnits(device->id()), state->totalDuration(),
                              sink);
        PlayerRegistry fresh;
        installPlan(plan, fresh);
        adoptPlayers(players, fresh, active);
    }
    state->applyLevitation(state->sceneTime());
}

void CanvasAnimationController::refreshLidRotationPlayers(const std::optional<std::string>& deviceID) {
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return;
    DeviceIndexScope index(*this);
    forgetDevicePlayers(deviceID);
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
        PlayerPlan plan;
        PlayerSink sink;
        sink.plan = &plan;
        planLidRotationPlayers(device.get(), device->id(), state->lidRotationUnits(device->id()),
                               state->totalDuration(), sink);
        PlayerRegistry fresh;
        installPlan(plan, fresh);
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
    auto& players = state->mutableValues().players;
    const std::string key = "device-" + deviceID + "-screenScroll";
    PlayerPlan plan;
    PlayerSink sink;
    sink.plan = &plan;
    const auto device = deviceWithID(deviceID);
    switch (planScreenScrollPlayer(device.get(), deviceID, units, state->totalDuration(), sink)) {
    case ScrollPlan::none: return;
    case ScrollPlan::ownCompositor:
        forgetDevicePlayers(deviceID);
        if (auto diffuse = device->screenDiffuse()) diffuse->removeAnimation(key);
        if (auto it = players.find(key); it != players.end()) {
            auto old = it->second;
            players.erase(it);
            if (old) old->stop();
        }
        return;
    case ScrollPlan::planned: break;
    }
    forgetDevicePlayers(deviceID);
    installPlan(plan, players);
    auto it = players.find(key);
    if (it == players.end() || !it->second) return;
    setActive(it->second, state->values().animSubState.animationsShouldBeActive);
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
