// The display effect of a foldable while it opens and closes: both displays are drawn through a
// surface hook that re-projects each display's picture onto a flat reference plane seen through the
// display, with a blur and brightness envelope over the movement. At the ends of the movement, and
// while the device's opening effect is off, the displays show their content unchanged.
//
// The effect is owned by its device (`Device::foldDisplayEffect`) and guarded by the device's
// `foldDisplayEffectLock`; every member here runs under that lock.
#pragma once

#include "model/devices/DeviceMetadata.h"
#include "platform/scenegraph/Material.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pivora {

class Node;
class VideoFrameSource;
struct ImageData;

// The picture of a video shown on a fold surface, handed to the surface hook as its texture. The
// renderer uploads each new frame of the source into one mipmapped texture, so the hook can sample
// any level; this object only says whether the video has a picture yet and lets go of the source
// once disposed.
class FoldDisplayVideoTexture {
public:
    explicit FoldDisplayVideoTexture(std::shared_ptr<VideoFrameSource> source);
    ~FoldDisplayVideoTexture() { dispose(); }
    FoldDisplayVideoTexture(const FoldDisplayVideoTexture&) = delete;
    FoldDisplayVideoTexture& operator=(const FoldDisplayVideoTexture&) = delete;

    // The source as texture contents once it has a picture for time; nothing before, or once
    // disposed.
    std::optional<MaterialPropertyContents> currentFrameTexture(double time);
    // Only the first call acts; afterwards nothing is produced.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    std::shared_ptr<VideoFrameSource> m_source;
    bool m_disposed = false;
};

// The names of the hook's arguments, in the order detaching clears them.
extern const std::array<const char*, 12> foldDisplayArgumentNames;
// The surface hook's exact text; a material carries the fold hook when its surface entry is this.
const std::string& foldDisplayModifierSource();

// Maps the display node's model space into plane coordinates (x 0...1 across u, y 0...1 across v,
// z the distance from the plane in lengths of u); nothing for a missing or degenerate plane.
using FoldPlaneVector = FoldDisplayEffectSettings::Vector;
std::optional<glm::mat4> foldPlaneTransform(const std::optional<FoldPlaneVector>& origin,
                                            const std::optional<FoldPlaneVector>& u,
                                            const std::optional<FoldPlaneVector>& v, const Node& node, const Node& root);

// Puts the surface hook saved before the effect back, only while the fold hook is still the
// material's surface hook; hooks of other entry points stay as they are.
void restoreFoldSurfaceModifier(Material& material, const std::optional<std::map<ShaderEntryPoint, std::string>>& saved);

class DeviceFoldDisplayEffect {
public:
    struct Surface {
        // The display's screen material the hook is installed on, and the node whose model space
        // the plane transform starts from.
        std::shared_ptr<Material> material;
        std::shared_ptr<Node> node;
        std::optional<std::map<ShaderEntryPoint, std::string>> originalModifiers;
        MaterialPropertyContents currentTexture;
        // The object whose picture `currentTexture` shows (identity), absent when none.
        const void* currentSource = nullptr;
        std::shared_ptr<const void> currentSourceKeep;
        std::optional<Color> currentColour;
        std::optional<float> progress;
        std::optional<bool> enabled;
        std::optional<glm::mat4> currentTransform;
        std::optional<glm::mat4> worldToModel;
        std::optional<bool> clampsToBorder;
        std::optional<bool> videoMatte;
    };

    DeviceFoldDisplayEffect(FoldDisplayEffectSettings configuration, Surface outer, Surface inner);

    // A surface ready for the effect: its hook installed and its arguments at their first values.
    static Surface makeSurface(const std::shared_ptr<Material>& material, const std::shared_ptr<Node>& node,
                               const std::optional<glm::mat4>& modelToPlane, bool isOuter, double pixelWidth,
                               double pixelHeight);

    const FoldDisplayEffectSettings& configuration() const { return m_configuration; }
    const std::vector<Surface>& surfaces() const { return m_surfaces; }
    size_t videoTextureCount() const { return m_videoTextures.size(); }
    const std::shared_ptr<const ImageData>& black() const { return m_black; }

    void apply(bool enabled, float progress, double time);
    void disable(double time);
    bool matches(const FoldDisplayEffectSettings& settings, const Material* outerMaterial,
                 const Material* innerMaterial) const;
    void detachFromSurfaces();
    // Copies of both display materials without the fold hook and its arguments, by live material.
    std::map<const Material*, std::shared_ptr<Material>> cleanMaterialCopies() const;

private:
    bool refreshSource(Surface& surface, const MaterialPropertyContents& contents, std::set<const void*>& usedPlayers,
                       double time);

    FoldDisplayEffectSettings m_configuration;
    std::vector<Surface> m_surfaces;
    std::map<const void*, std::unique_ptr<FoldDisplayVideoTexture>> m_videoTextures;
    std::shared_ptr<const ImageData> m_black;
};

}  // namespace pivora
