// Binding the displays of a multi-display device model: every display after the first becomes a
// DeviceScreen with its own geometry copy, material, glass and content timeline. Everything is
// checked before anything changes, so a bad display list leaves the device as it was.
#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/desktop/DeviceDesktopScreen.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/DeviceError.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenContentTarget.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "model/devices/DeviceLid.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"
#include "model/screens/DeviceScreenLayout.h"
#include "scene/devices/ScreenImagePalette.h"
#include "scene/devices/ScreenPlaceholders.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pivora {

// MARK: - The screen as the target of its timeline

class DeviceScreen::Target : public DeviceScreenContentTarget {
public:
    explicit Target(std::weak_ptr<DeviceScreen> screen) : m_screen(std::move(screen)) {}

    double documentDuration() const override {
        auto screen = m_screen.lock();
        auto device = screen ? screen->m_device.lock() : nullptr;
        auto state = device ? device->documentState() : nullptr;
        return state ? state->totalDuration() : DeviceScreenContentTarget::documentDuration();
    }
    Size screenPixelSize() const override {
        auto screen = m_screen.lock();
        return screen ? screen->m_metadata.pixelSize : DeviceScreenContentTarget::screenPixelSize();
    }
    std::shared_ptr<VideoPlayer> videoPlayer() const override {
        auto screen = m_screen.lock();
        return screen ? screen->videoPlayer() : nullptr;
    }
    ImageRef paletteSourceImage() const override { return nullptr; }
    void setPaletteSourceImage(const ImageRef&) override {}
    std::optional<uint64_t> canvasGPUIdentity() const override { return std::nullopt; }
    void requestCanvasRedraw() override {
        auto screen = m_screen.lock();
        if (auto device = screen ? screen->m_device.lock() : nullptr) device->requestCanvasRedraw();
    }
    void clearContent(bool) override {
        if (auto screen = m_screen.lock()) screen->clearContent();
    }
    void setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation) override {
        if (auto screen = m_screen.lock()) screen->setVideoPresentation(presentation);
    }
    void setDesktopPresentation(const std::optional<ScreenVideoPresentation>& presentation) override {
        auto screen = m_screen.lock();
        if (!screen) return;
        if (auto compositor = desktopScreenCompositor(*screen)) compositor->presentation = presentation;
        screen->updateMaterialTransform();
    }
    void updateScroll(double) override {}
    void installStill(const ImageRef& image, bool, bool, bool, bool, const std::shared_ptr<PreparedScreenImage>&,
                      std::optional<Size>) override {
        show(image, nullptr);
        if (auto screen = m_screen.lock()) screen->installed(imageSize(image), false, std::nullopt);
    }
    void installVideoPlayer(const std::shared_ptr<VideoPlayer>& player, std::optional<Size> size, std::optional<double>,
                            bool) override {
        auto screen = m_screen.lock();
        if (!screen) return;
        {
            std::lock_guard lock(screen->m_mutex);
            screen->m_player = player;
        }
        const Size shown = size.value_or(screen->m_metadata.pixelSize);
        screen->m_displayedPlaceholder.reset();
        ++screen->m_placeholderGeneration;
        if (player) screen->m_material->diffuse()->setContents(std::shared_ptr<VideoFrameSource>(std::make_shared<PlayerFrameSource>(player, shown)));
        screen->installed(shown, true, std::nullopt);
    }
    void presentFrame(const ScreenExportFrame& frame, std::optional<double>) override {
        auto screen = m_screen.lock();
        if (!screen) return;
        if (const auto* image = std::get_if<ImageRef>(&frame)) {
            show(*image, nullptr);
            screen->installed(imageSize(*image), true, std::nullopt);
        } else {
            const auto& decoded = std::get<DecodedScreenFrame>(frame);
            show(nullptr, decoded.frame);
            screen->installed(decoded.size, true, decoded.samplingRect);
        }
    }
    void showPlaceholder(const PlaceholderType& type) override {
        if (auto screen = m_screen.lock()) screen->showPlaceholder(type);
    }

private:
    void show(const ImageRef& image, std::shared_ptr<const ImageData> data) {
        auto screen = m_screen.lock();
        if (!screen) return;
        screen->m_displayedPlaceholder.reset();
        ++screen->m_placeholderGeneration;
        {
            std::lock_guard lock(screen->m_mutex);
            screen->m_player.reset();
        }
        screen->m_material->diffuse()->setContents(data ? data : screenImageData(image));
    }
    std::weak_ptr<DeviceScreen> m_screen;
};

// MARK: - DeviceScreen

std::shared_ptr<DeviceScreen> DeviceScreen::make(DeviceScreenMetadata metadata, std::weak_ptr<Device> device,
                                                 std::shared_ptr<Node> node, std::shared_ptr<Material> material) {
    std::shared_ptr<DeviceScreen> screen(new DeviceScreen());
    screen->m_metadata = std::move(metadata);
    screen->m_device = std::move(device);
    screen->m_node = std::move(node);
    screen->m_material = std::move(material);
    screen->m_target = std::make_shared<Target>(screen);
    screen->m_timeline = DeviceScreenContentTimeline::make();
    screen->m_timeline->setTarget(screen->m_target);
    return screen;
}

DeviceScreen::~DeviceScreen() = default;

std::shared_ptr<VideoPlayer> DeviceScreen::videoPlayer() const {
    std::lock_guard lock(m_mutex);
    return m_player;
}

std::shared_ptr<StateDevice> DeviceScreen::device() const { return m_device.lock(); }

double DeviceScreen::scroll() const {
    std::lock_guard lock(m_mutex);
    return m_scroll;
}

void DeviceScreen::setScroll(double scroll) {
    std::lock_guard lock(m_mutex);
    m_scroll = scroll;
}

int64_t DeviceScreen::quarterTurns() const {
    auto device = m_device.lock();
    if (!device || !device->usesExplicitPoses()) return 0;
    auto state = device->documentState();
    if (!state) return 0;
    auto it = state->values().deviceStates.find(device->id());
    return it == state->values().deviceStates.end() ? 0 : it->second.quarterTurns(m_metadata.id);
}

Size DeviceScreen::effectiveScreenSize() const {
    const Size size = m_metadata.pixelSize;
    return quarterTurns() % 2 != 0 ? Size{size.height, size.width} : size;
}

void DeviceScreen::setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation) {
    if (presentation == m_videoPresentation) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    m_videoPresentation = presentation;
    if (m_contentIsVideo) updateMaterialTransform();
    Transaction::commit();
}

void DeviceScreen::installed(std::optional<Size> size, bool isVideo, std::optional<Rect> samplingRect) {
    m_contentSize = size;
    m_contentIsVideo = isVideo;
    m_exportSamplingRect = samplingRect;
    updateMaterialTransform();
}

void DeviceScreen::updateMaterialTransform() {
    DeviceScreenLayout layout;
    layout.pixelSize = m_metadata.pixelSize;
    layout.contentSize = m_contentSize.value_or(m_metadata.pixelSize);
    layout.quarterTurns = quarterTurns();
    layout.scrolls = true;
    layout.fitsVideo = m_contentIsVideo;
    layout.fillsImage = false;
    layout.videoPresentation = m_videoPresentation;
    m_maximumScroll = layout.maximumScroll();
    // A fitted video leaves the rest of the display black; a still, or an export frame that sits in
    // part of its texture, must never sample past its picture.
    const WrapMode wrap = m_contentIsVideo && !m_exportSamplingRect ? WrapMode::ClampToBorder : WrapMode::Clamp;
    m_material->diffuse()->setWrapS(wrap);
    m_material->diffuse()->setWrapT(wrap);
    m_material->diffuse()->setContentsTransform(layout.contentsTransform(m_exportSamplingRect, scroll()));
    // A computer's additional display shows its own simulated desktop when the document gives it one.
    auto compositor = desktopScreenCompositor(*this);
    auto device = m_device.lock();
    if (!compositor || !device) return;
    const bool applies = m_contentSize && deviceNameSupportsDesktopScreen(device->metadata().model);
    if (!applies) {
        compositor->restoreOriginalModifiers();
        return;
    }
    if (compositor->apply(m_material, storedDesktopSettings(*device, m_metadata.id), m_contentIsVideo,
                          m_contentIsVideo ? m_videoPresentation : std::nullopt, m_metadata.pixelSize, *m_contentSize,
                          scroll(), quarterTurns(), m_exportSamplingRect, device->services()->canvasGPUIdentity()))
        m_maximumScroll = compositor->maximumScroll();
}

void DeviceScreen::reloadTimelineUnits() {
    std::vector<DeviceScreenContentUnit> units;
    if (auto device = m_device.lock())
        if (auto state = device->documentState()) {
            const auto& states = state->values().deviceStates;
            if (auto it = states.find(device->id()); it != states.end()) units = it->second.screenContentUnits(m_metadata.id);
        }
    m_timeline->load(units);
    // A display without clips shows the standard placeholder; the first clip clears it once.
    if (!units.empty() && m_showsEmptyTimelinePlaceholder) {
        m_showsEmptyTimelinePlaceholder = false;
        clearContent();
    } else if (units.empty() && !m_showsEmptyTimelinePlaceholder) {
        m_showsEmptyTimelinePlaceholder = true;
        showPlaceholder(PlaceholderType::standard());
    }
}

void DeviceScreen::showPlaceholder(const PlaceholderType& type) {
    clearContent();
    m_displayedPlaceholder = type;
    const int64_t generation = m_placeholderGeneration;
    const Size size = effectiveScreenSize();
    std::weak_ptr<DeviceScreen> weak = weak_from_this();
    DispatchQueue::main().async([weak, type, generation, size] {
        auto screen = weak.lock();
        if (!screen || screen->m_placeholderGeneration != generation) return;
        const Size now = screen->effectiveScreenSize();
        if (now.width != size.width || now.height != size.height) return;
        auto device = screen->m_device.lock();
        const bool universal = device && device->metadata().isUniversal;
        ImageRef image;
        if (type.kind == PlaceholderType::Kind::onboardingCustomized) {
            image = renderPersonalPlaceholderImage(type.name, size);
        } else {
            const double factor = universal ? 2 : 1;
            image = renderDevicePlaceholderImage(type.kind == PlaceholderType::Kind::onboardingStep1, universal,
                                                 {size.width * factor, size.height * factor});
        }
        if (!image) return;  // no picture: the display stays cleared
        screen->m_material->diffuse()->setContents(screenImageData(image));
        screen->installed(imageSize(image), false, std::nullopt);
        screen->m_material->selfIllumination()->setContents(MaterialPropertyContents{});
        if (device) device->requestCanvasRedraw();
        screen->m_displayedPlaceholder = type;
    });
}

void DeviceScreen::clearContent() {
    m_displayedPlaceholder.reset();
    ++m_placeholderGeneration;
    std::shared_ptr<VideoPlayer> player;
    {
        std::lock_guard lock(m_mutex);
        player.swap(m_player);
    }
    if (player) player->pause();
    m_material->diffuse()->setContents(Color::srgb(0, 0, 0));
    Transaction::begin();
    Transaction::setDisableActions(true);
    installed(std::nullopt, false, std::nullopt);
    Transaction::commit();
}

void DeviceScreen::tearDown() {
    m_timeline->load({});
    clearContent();
}

void DeviceScreen::detachGeometry(Node& node) {
    if (!node.geometry()) return;
    auto copy = node.geometry()->copy();
    std::vector<std::shared_ptr<Material>> materials;
    for (const auto& material : copy->materials()) materials.push_back(material ? material->copy() : nullptr);
    copy->setMaterials(std::move(materials));
    node.setGeometry(std::move(copy));
}

// MARK: - Binding

namespace {

struct ResolvedDisplay {
    DeviceScreenMetadata metadata;
    std::shared_ptr<Node> surface;
    size_t materialIndex = 0;
    std::shared_ptr<Node> glass;
};

ResolvedDisplay bindDisplay(const DeviceScreenMetadata& display, const std::shared_ptr<Node>& root) {
    ResolvedDisplay resolved{display, nullptr, 0, nullptr};
    resolved.surface = display.nodePath.empty() ? nullptr : nodeAtPath(display.nodePath, root);
    const auto fail = [&] { return DeviceError::verbatim("Could not bind display " + display.name + "."); };
    if (!resolved.surface || !resolved.surface->geometry()) throw fail();
    const auto& materials = resolved.surface->geometry()->materials();
    auto found = std::find_if(materials.begin(), materials.end(),
                              [&](const auto& m) { return m && m->name() == display.materialName; });
    if (found == materials.end()) throw fail();
    resolved.materialIndex = static_cast<size_t>(found - materials.begin());
    if (display.glassNodePath) {
        resolved.glass = display.glassNodePath->empty() ? nullptr : nodeAtPath(*display.glassNodePath, root);
        if (!resolved.glass || !resolved.glass->geometry())
            throw DeviceError::verbatim("Could not bind glass for display " + display.name + ".");
    }
    return resolved;
}

}  // namespace

std::vector<std::shared_ptr<StateDeviceScreen>> Device::additionalScreens() const {
    return {m_additionalScreens.begin(), m_additionalScreens.end()};
}

void Device::bindDisplays() {
    const auto displays = metadata().screens;
    auto tearDown = [](const std::shared_ptr<DeviceScreen>& screen) { screen->tearDown(); };
    if (!displays || displays->size() < 2) {
        for (const auto& screen : m_additionalScreens) tearDown(screen);
        m_additionalScreens.clear();
        if (selectedScreenID.get()) selectedScreenID = std::nullopt;
        return;
    }
    std::set<std::string> ids;
    for (const auto& d : *displays) ids.insert(d.id);
    const auto sizeError = [] { return DeviceError::verbatim("Displays require unique IDs and finite positive pixel sizes."); };
    if (ids.size() < displays->size()) throw sizeError();
    for (const auto& d : *displays) {
        const bool usable = !d.id.empty() && std::isfinite(d.pixelSize.width) && d.pixelSize.width > 0 &&
                            std::isfinite(d.pixelSize.height) && d.pixelSize.height > 0;
        if (!usable) throw sizeError();
    }
    const auto root = authoredDeviceRoots();
    if (!root) throw DeviceError::verbatim("Display metadata requires one authored Device root.");
    std::vector<ResolvedDisplay> resolved;
    for (const auto& d : *displays) resolved.push_back(bindDisplay(d, root));
    std::set<const Node*> surfaces;
    for (const auto& r : resolved) surfaces.insert(r.surface.get());
    if (surfaces.size() < resolved.size() || resolved.front().metadata.materialName != "Screen")
        throw DeviceError::verbatim("Displays need distinct surfaces and a default Screen material.");

    // Nothing has changed so far; from here on the binding goes through.
    std::vector<std::shared_ptr<DeviceScreen>> screens;
    for (size_t i = 1; i < resolved.size(); ++i) {
        const auto& r = resolved[i];
        auto reused = std::find_if(m_additionalScreens.begin(), m_additionalScreens.end(), [&](const auto& s) {
            return s->metadata() == r.metadata && s->node() == r.surface;
        });
        if (reused != m_additionalScreens.end()) {
            screens.push_back(*reused);
            continue;
        }
        DeviceScreen::detachGeometry(*r.surface);
        auto material = r.surface->geometry()->materials()[r.materialIndex];
        screens.push_back(DeviceScreen::make(r.metadata, weak_from_this(), r.surface, material));
        if (r.glass) {
            const auto old = r.glass->geometry()->materials();
            DeviceScreen::detachGeometry(*r.glass);
            if (m_deviceModel && m_deviceModel->materials) {
                auto& glass = m_deviceModel->materials->glass;
                std::erase_if(glass, [&](const auto& m) { return std::find(old.begin(), old.end(), m) != old.end(); });
                for (const auto& m : r.glass->geometry()->materials()) {
                    m->diffuse()->setContents(Color::srgb(0, 0, 0));
                    m->setBlendMode(BlendMode::Add);
                    m->roughness()->setContents(0.01);
                    m->metalness()->setContents(0.3);
                    m->setColorBufferWriteMask(showGlass() ? ColorMaskAll : ColorMaskNone);
                    glass.push_back(m);
                }
            }
        }
    }
    for (const auto& screen : m_additionalScreens)
        if (std::find(screens.begin(), screens.end(), screen) == screens.end()) tearDown(screen);
    m_additionalScreens = std::move(screens);
    selectScreen(selectedScreenID.get());
    for (const auto& screen : m_additionalScreens) screen->reloadTimelineUnits();
}

std::vector<std::shared_ptr<DeviceScreen>> Device::deviceScreens() const { return m_additionalScreens; }

}  // namespace pivora
