#include "model/materials/MaterialContents.h"

namespace pivora {

using Renderable = std::optional<SceneRenderable>;

Renderable MaterialContents::ColorSettings::makeRenderable(bool, const MaterialContents&, Size) const { return color; }

Renderable MaterialContents::TransparencySettings::makeRenderable(bool, const MaterialContents&, Size) const {
    return Color::white(0.0, 0.0);
}

Renderable MaterialContents::VideoSettings::makeRenderable(bool, const MaterialContents&, Size) const {
    if (!url) return std::nullopt;
    return VideoURL{*url};
}

Renderable MaterialContents::SkySettings::makeRenderable(bool isPreview, const MaterialContents& contents,
                                                         Size size) const {
    return callRenderHook(*this, isPreview, contents, size);
}

Renderable MaterialContents::EnvironmentPresetSettings::makeRenderable(bool isPreview, const MaterialContents& contents,
                                                                       Size size) const {
    return callRenderHook(*this, isPreview, contents, size);
}

}  // namespace pivora
