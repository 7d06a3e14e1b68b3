#include "canvas/operations/CanvasSizeOperations.h"

#include "export/OutputPixelSize.h"
#include "export/OutputRatio.h"
#include "export/OutputRatioPresets.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/SceneLightSource.h"
#include "state/services/StateServices.h"

#include <QImage>

#include <cmath>

namespace pivora {

void selectAspectRatio(PivoraState& state, const std::shared_ptr<AspectRatio>& aspect) {
    if (!aspect) return;
    logDebug("asp: " + aspect->displayName);
    state.setAspectRatio(aspect);
}

bool chooseCustomSize(PivoraState& state, const std::optional<std::string>& text) {
    if (!text || text->empty()) return false;
    auto aspect = AspectRatio::fromCustomSizeText(*text);
    if (!aspect)
        throw Error("\"" + *text +
                    "\" is not a canvas size. Type the width and the height in pixels, such as 2000x1000; each must "
                    "be from 10 to 20000.");
    logDebug("change_to_custom_aspect", *text);
    selectAspectRatio(state, aspect);
    return true;
}

std::string aspectChooserTitle(const AspectRatio& aspect) {
    return AspectRatioStore::shared().contains(aspect) ? aspect.displayName : "Custom...";
}

double aspectMultiplier(const AspectRatio* aspect) {
    if (!aspect) return 1;
    const double width = aspect->flipped ? aspect->height : aspect->width;
    const double height = aspect->flipped ? aspect->width : aspect->height;
    if (!(width > 0) || !(height > 0) || !std::isfinite(width / height)) return 1;
    return width / height;
}

bool flipAspect(PivoraState& state) {
    const auto& aspect = state.values().aspectRatio;
    if (!aspect) return false;
    // The aspect object is turned in place (a preset picked from the store is copied first, so the
    // store's own preset stays as it is), and the change goes through the state so that it is saved,
    // announced and undoable.
    auto turned = std::make_shared<AspectRatio>(*aspect);
    turned->flipped = !turned->flipped;
    state.setAspectRatio(turned);
    logDebug("flip_aspect", turned->flipped);
    return turned->flipped;
}

std::pair<double, double> snapshotSize(const PivoraState& state, const SnapshotConfig& settings) {
    const PixelSize size = pixelSize(settings.preferredResolution, state.values().aspectRatio.get());
    return {size.width, size.height};
}

SnapshotConfig clipboardSnapshotConfig(const PivoraState& state) {
    const auto& values = state.values();
    SnapshotConfig config = values.snapshotConfig ? *values.snapshotConfig : SnapshotConfig::loadFromDefaults();
    if (values.lightSource == SceneLightSource::screens) config.renderer = StillRenderEngine::pathtracing;
    if (!values.renderedViewEnabled) config.renderer = StillRenderEngine::realtime;
    return config;
}

SnapshotConfig acceptSnapshotSettings(PivoraState& state, const SnapshotConfig& chosen) {
    state.setSnapshotConfig(chosen);
    if (state.values().renderedViewEnabled)
        state.setRenderedViewExportsEnabled(chosen.renderer == StillRenderEngine::pathtracing);
    SnapshotConfig render = chosen;
    if (state.values().lightSource == SceneLightSource::screens) render.renderer = StillRenderEngine::pathtracing;
    return render;
}

std::string snapshotFileName(const AspectRatio& preset, const std::optional<std::string>& suffix) {
    std::string base;
    if (preset.snapshotFilename) {
        base = *preset.snapshotFilename;
    } else {
        // Five characters, not five bytes.
        base = QString::fromStdString(preset.displayName).left(5).toStdString();
    }
    if (suffix) base += " - " + *suffix;
    return base + ".png";
}

AspectSnapshotSetResult saveAspectSnapshotSet(AspectCategory category, const std::filesystem::path& folder,
                                              const std::optional<std::string>& suffix,
                                              const std::function<QImage(int width, int height)>& makeSnapshot) {
    AspectSnapshotSetResult result;
    for (const auto& preset : AspectRatioStore::shared().all()) {
        if (preset->category != category) continue;
        try {
            const QImage image = makeSnapshot(static_cast<int>(std::lround(preset->width)),
                                              static_cast<int>(std::lround(preset->height)));
            const auto name = snapshotFileName(*preset, suffix);
            logDebug("asp: Save " + name);
            const auto path = folder / name;
            logDebug("asp: Final path " + path.string());
            if (writePNG(image, path.string()))
                ++result.written;
            else if (!result.firstError)
                result.firstError = "The snapshot \"" + name + "\" could not be written into \"" + folder.string() +
                                    "\". Check that the folder exists and that you may write into it.";
        } catch (const Error& error) {
            if (!result.firstError) result.firstError = error.what();
        }
        ++result.finished;
    }
    return result;
}

bool isRenderedViewActive(const PivoraState& state) {
    const auto animation = state.animationState();
    return state.values().renderedViewEnabled && animation != PivoraState::AnimationStates::rendering &&
           animation != PivoraState::AnimationStates::presenting;
}

bool toggleRenderedView(PivoraState& state, bool canStart) {
    const auto animation = state.animationState();
    if (animation == PivoraState::AnimationStates::rendering || animation == PivoraState::AnimationStates::presenting)
        return false;
    const bool on = state.values().renderedViewEnabled;
    if (!on && !canStart) return false;
    state.setRenderedViewEnabled(!on);
    return true;
}

}  // namespace pivora
