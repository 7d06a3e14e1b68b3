// Static copies of a device's screen materials for copies of its nodes: a duplicate shows the
// pictures its source shows, not the source's live players.
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenCopies.h"
#include "scene/devices/ScreenImagePalette.h"

namespace pivora {

std::shared_ptr<const ImageData> DeviceScreen::displayedImage() const {
    const MaterialPropertyContents contents = m_material->diffuse()->contents();
    if (const auto* pixels = std::get_if<std::shared_ptr<const ImageData>>(&contents)) return *pixels;
    if (const auto* source = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents); source && *source)
        return (*source)->frameAt(0);
    return nullptr;
}

std::map<const Material*, std::shared_ptr<Material>> snapshotMaterialReplacements(const Device& device) {
    std::map<const Material*, std::shared_ptr<Material>> replacements;
    const auto primary = device.screenMaterial();
    const auto screens = device.deviceScreens();
    // A foldable's two displays are copied plainly, whatever they show.
    if (const auto& fold = device.metadata().foldDisplayEffect) {
        if (primary) replacements.try_emplace(primary.get(), primary->copy());
        for (const auto& screen : screens)
            if (screen->metadata().id == fold->innerScreenID) {
                replacements.try_emplace(screen->material().get(), screen->material()->copy());
                break;
            }
    }
    // Each display's copy shows the picture it shows now.
    auto showPicture = [&](const std::shared_ptr<Material>& material, std::shared_ptr<const ImageData> picture) {
        if (!material || !picture) return;
        auto& replacement = replacements[material.get()];
        if (!replacement) replacement = material->copy();
        replacement->diffuse()->setContents(std::move(picture));
    };
    if (auto image = device.currentScreenImage()) showPicture(primary, screenImageData(image));
    for (const auto& screen : screens) showPicture(screen->material(), screen->displayedImage());
    return replacements;
}

}  // namespace pivora
