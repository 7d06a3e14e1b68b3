// DesktopScreenTextureCapture: turns a screen material that carries the desktop hooks into one that
// renderers without hooks (the path tracer, the Cycles route) can use: the composed desktop is
// rendered once, offscreen, into a picture and cached. Plain functions copy the desktop's values
// from one material to another for renderers that run the hooks on a copied scene.
//
// Each owner keeps its own instance; an instance is used from one thread at a time. The offscreen
// renderer is made on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace pivora {

class Material;
class OffscreenRenderer;
class VideoFrameSource;
struct ImageData;

class DesktopScreenTextureCapture {
public:
    static constexpr size_t maximumEntries = 4;
    static constexpr size_t maximumBytes = 134217728;  // 128 MiB

    DesktopScreenTextureCapture();
    ~DesktopScreenTextureCapture();
    DesktopScreenTextureCapture(const DesktopScreenTextureCapture&) = delete;
    DesktopScreenTextureCapture& operator=(const DesktopScreenTextureCapture&) = delete;

    // A copy of the material that shows the composed desktop as its plain diffuse picture, without
    // hooks or desktop values; a material without the desktop comes back unchanged. Throws
    // pivora::Error when the desktop cannot be captured.
    std::shared_ptr<Material> bakeDesktopMaterials(const std::shared_ptr<Material>& material,
                                                   std::optional<int> maximumDimension);
    // The composed desktop as a picture, at most 6144 (or the maximum dimension) on its longer side.
    std::shared_ptr<const ImageData> captureDesktopImage(const Material& material, std::optional<int> maximumDimension);

    size_t entryCount() const { return m_entries.size(); }
    size_t bytes() const { return m_bytes; }

private:
    struct Entry {
        std::shared_ptr<const ImageData> image;
        size_t cost = 0;
    };
    std::map<size_t, Entry> m_entries;
    std::deque<size_t> m_order;
    size_t m_bytes = 0;
    std::unique_ptr<OffscreenRenderer> m_renderer;
};

// A hash of the material's diffuse and its seventeen desktop values (valid within one process);
// 0 contribution for a material without the desktop.
size_t desktopMaterialHash(const Material& material, std::optional<int> maximumDimension);
// Copies the seventeen desktop values; nothing happens when the source has no desktop.
void copyDesktopValues(const Material& source, Material& destination);
// The same, with every texture value showing `player` replaced by the given frame.
void copyDesktopValuesReplacingPlayer(const Material& source, Material& destination, const VideoFrameSource* player,
                                      const std::shared_ptr<const ImageData>& frame);

}  // namespace pivora
