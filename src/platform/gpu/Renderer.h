// The rasterising renderer: draws a scene graph from a camera node at a scene time with OpenGL 4.1
// core. It serves the interactive scene view (SceneView.h), offscreen snapshots
// (OffscreenRenderer.h) and movie frames alike.
//
// A Renderer lives on the thread of its GLContext and must be made and destroyed while that
// context is current. It keeps what it uploads (meshes by geometry revision, textures by image
// identity, prefiltered environments, shadow maps, render targets by size) across frames and frees
// what the scene no longer uses; a frame of an unchanged scene makes no GPU allocation.
//
// Shading: physically based (metalness/roughness, GGX) plus the constant, Lambert, Blinn, Phong and
// shadow-only models; image-based light from the scene's lighting environment (an equirectangular
// image); directional, spot, omni and ambient lights with soft shadow maps; the camera's effects.
//
// Shader hooks (ShaderHooks of materials and geometries) are GLSL 4.10. A hook's text before
// "#pragma body" holds declarations; the lines after "#pragma arguments" there declare uniforms
// that the hook's named arguments fill (a struct argument takes a list of vectors through its
// first array member); "varying <type> <name>;" passes a value from the geometry hook to the later
// ones; "#pragma transparent" makes the surface blend. The body sees, per entry point:
//   Geometry:      _geometry.position (vec4, model space), .normal, .tangent, .texcoords[2], .color
//   Surface:       _surface.diffuse (linear, straight alpha), .metalness, .roughness, .emission,
//                  .normal / .position / .view (world space), .ambientOcclusion, .specular,
//                  .multiply, .transparent, .diffuseTexcoord
//   LightingModel: _light.direction / .intensity / .shadow, writes _lightingContribution.diffuse
//                  and .specular (replaces the built-in model for direct light)
//   Fragment:      _output.color (premultiplied)
// and pv_modelTransform, pv_viewTransform, pv_inverseViewTransform, pv_projectionTransform,
// pv_normalTransform and pv_time. Texture units from 17 on are free for hook samplers.
#pragma once

#include "platform/gpu/GLContext.h"
#include "platform/gpu/RenderPass.h"
#include "platform/gpu/RenderTypes.h"

#include <memory>
#include <vector>

namespace pivora {

struct ImageData;

class Renderer {
public:
    // The context must be current. Throws pivora::Error when the context is older than GL 4.1.
    explicit Renderer(GLContext& context, RendererSettings settings = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the frame into a framebuffer object of the context (the window's, or one the caller
    // owns) with the request's width and height as its viewport.
    void render(const FrameRequest& request, unsigned framebuffer);
    // Draws the frame into the renderer's own target and reads it back, rows top to bottom.
    std::shared_ptr<const ImageData> renderImage(const FrameRequest& request);

    // Extra passes over the finished image, run in the order added within their stage.
    void addPass(std::shared_ptr<RenderPass> pass);
    void removePass(const std::string& name);
    const std::vector<std::shared_ptr<RenderPass>>& passes() const;

    const GpuCapabilities& capabilities() const;
    const RendererSettings& settings() const;

    // GPU objects made so far (textures, buffers, framebuffers, programs). Steady for repeated
    // frames of an unchanged scene.
    size_t gpuAllocationCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pivora
