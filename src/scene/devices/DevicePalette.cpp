// The device's side of screen palettes: which palette request stands for the still about to be
// shown on the primary screen, and when its result may still colour the screen light.
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "scene/devices/Device.h"
#include "scene/devices/ScreenImagePalette.h"
#include "state/PivoraState.h"

#include <algorithm>
#include <mutex>

namespace pivora {

namespace {

// Which image a device's palette is taken from, when the screen-content editing code says so.
struct PaletteSourceImages {
    std::mutex lock;
    std::map<const Device*, std::pair<std::weak_ptr<const Device>, ImageRef>> entries;
    static PaletteSourceImages& shared() {
        static PaletteSourceImages table;
        return table;
    }
};

}  // namespace

void Device::setPaletteSourceImage(const Device& device, const ImageRef& image) {
    auto& table = PaletteSourceImages::shared();
    std::lock_guard guard(table.lock);
    std::erase_if(table.entries, [](const auto& entry) { return entry.second.first.expired(); });
    if (!image) {
        table.entries.erase(&device);
        return;
    }
    table.entries[&device] = {device.weak_from_this(), image};
}

void Device::removePaletteSourceImage(const Device& device) { setPaletteSourceImage(device, nullptr); }

ImageRef Device::paletteSourceImage(const Device& device) {
    auto& table = PaletteSourceImages::shared();
    std::lock_guard guard(table.lock);
    auto it = table.entries.find(&device);
    // An entry whose device died belongs to another object that may now sit at the same address.
    if (it == table.entries.end() || it->second.first.expired()) return nullptr;
    return it->second.second;
}

ImageRef Device::currentScreenImage() const {
    const auto groups = materials();
    if (!groups || !groups->screen) return nullptr;
    const MaterialPropertyContents contents = groups->screen->diffuse()->contents();
    if (const auto* texture = std::get_if<std::shared_ptr<Texture>>(&contents)) {
        if (installedScreenImage && *texture && installedScreenImage->texture == *texture) return installedScreenImage->image;
        return nullptr;
    }
    const auto* pixels = std::get_if<std::shared_ptr<const ImageData>>(&contents);
    if (!pixels || !*pixels) return nullptr;
    if (installedScreenImage && installedScreenImage->pixels == *pixels) return installedScreenImage->image;
    return screenImageSource(pixels->get());
}

void Device::releaseActivePalette() {
    if (m_activePalette) m_activePalette->removeObserver(this);
    m_activePalette.reset();
    if (auto state = m_state.lock()) state->updateScreenColorSuggestions();
}

void Device::requestScreenPalette(const ImageRef& image) {
    if (!image) return;
    releaseActivePalette();
    // Requests live as long as their image: entries of images that are gone go with them.
    std::erase_if(m_legacyPalettes, [](const auto& entry) { return entry.first.expired(); });
    const ImageRef sample = paletteSourceImage(*this) ? paletteSourceImage(*this) : image;
    std::shared_ptr<ScreenImagePaletteRequest> request;
    if (installedScreenImage && installedScreenImage->image == sample) {
        request = installedScreenImage->palette;
    } else {
        for (const auto& [key, kept] : m_legacyPalettes)
            if (key.lock() == image) request = kept;
        if (!request) {
            request = ScreenImagePaletteRequest::make(sample, image);
            request->start();
            m_legacyPalettes.emplace_back(image, request);
        }
    }
    m_activePalette = request;
    if (auto state = m_state.lock()) state->updateScreenColorSuggestions();
    request->start();
    std::weak_ptr<Device> weakSelf = weak_from_this();
    std::weak_ptr<const QImage> weakImage = image;
    std::weak_ptr<ScreenImagePaletteRequest> weakRequest = request;
    if (request->completed()) {
        applyScreenPalette(request->result(), weakSelf, weakImage, weakRequest);
        return;
    }
    request->observe(this, [weakSelf, weakImage, weakRequest](const std::optional<ScreenImagePalette>& palette) {
        applyScreenPalette(palette, weakSelf, weakImage, weakRequest);
    });
}

void Device::applyScreenPalette(const std::optional<ScreenImagePalette>& palette, const std::weak_ptr<Device>& weakDevice,
                                const std::weak_ptr<const QImage>& weakImage,
                                const std::weak_ptr<ScreenImagePaletteRequest>& weakRequest) {
    const auto device = weakDevice.lock();
    const auto image = weakImage.lock();
    if (!device || !image) return;
    // A late result for an earlier image finds another request active and is ignored.
    if (weakRequest.lock() != device->m_activePalette) return;
    if (device->currentScreenImage() != image) return;
    if (!palette) return;
    device->setScreenLightColor(palette->background);
    if (auto state = device->m_state.lock()) state->updateScreenColorSuggestions();
}

}  // namespace pivora
