#include "model/materials/MaterialContentsEditors.h"

#include "platform/foundation/Log.h"

namespace pivora {

DesktopImageEditorModel::DesktopImageEditorModel(Binding<MaterialContents::DesktopImageSettings> settings,
                                                 std::shared_ptr<DesktopImageSource> library, std::function<void()> beep)
    : settings_(std::move(settings)), library_(std::move(library)), beep_(std::move(beep)) {}

void DesktopImageEditorModel::appear() { library_->loadIfNeeded(); }

void DesktopImageEditorModel::choose(const std::string& url) {
    if (applyingImageURL_) return;
    applyingImageURL_ = url;
    std::weak_ptr<bool> alive = alive_;
    library_->loadFullImage(url, [this, alive](ImageRef image, const std::string& error) {
        if (alive.expired()) return;
        if (image) {
            auto settings = settings_.get();
            settings.setImage(std::move(image));
            settings_.set(settings);
        } else {
            if (beep_) beep_();
            logDebug("desktop image", error);
        }
        applyingImageURL_.reset();
    });
}

void swapGradientColors(Binding<MaterialContents::GradientSettings> settings) {
    auto value = settings.get();
    std::swap(value.start, value.end);
    settings.set(value);
}

void setGradientCubeMap(Binding<MaterialContents::GradientSettings> settings, bool on) {
    auto value = settings.get();
    value.isCubeMap = on;
    settings.set(value);
}

void setGradientNoise(Binding<MaterialContents::GradientSettings> settings, bool on) {
    auto value = settings.get();
    value.noise = on;
    settings.set(value);
}

void chooseVideo(Binding<MaterialContents::VideoSettings> settings, const std::optional<std::string>& chosenURL) {
    if (!chosenURL || chosenURL->empty()) return;
    auto value = settings.get();
    value.url = *chosenURL;
    settings.set(value);
}

}  // namespace pivora
