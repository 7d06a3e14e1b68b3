// The frame's pass structure. A frame runs: shadow maps, the scene pass (background, opaque, then
// transparent geometry back to front, into a multisampled HDR target), the resolve, the passes of
// stage AfterScene (linear HDR light), the camera effects (depth of field, bloom, exposure, tone
// mapping, colour fringe, vignette, saturation, contrast), the passes of stage AfterEffects (the
// display image), and the output into the requested format.
//
// Features that work on the finished image (selection outlines, canvas overlays drawn over the
// scene) add a RenderPass to the renderer. A pass gets a PassContext with the frame's targets by
// name ("COLOR" is the current image, "DEPTH" the resolved depth), can draw the scene limited to
// node categories, draw one node tree, or draw a full-screen quad with its own fragment shader, and
// writes into named targets. Targets are kept from frame to frame; nothing is made per frame once
// the sizes are known.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pivora {

class Node;
class Scene;

enum class PassStage { AfterScene, AfterEffects };

enum class PassCullMode { AsMaterial, Back, Front, None };

// Options of drawing scene geometry inside a pass.
struct DrawSceneOptions {
    unsigned includeCategoryMask = 0xFFFFFFFFu;  // nodes whose categoryBitMask meets it
    PassCullMode cullMode = PassCullMode::AsMaterial;
    bool clearColor = true;
    glm::vec4 clearColorValue{0, 0, 0, 0};
    bool clearDepth = true;
    // When set, every fragment gets this flat colour instead of its material (mask passes).
    bool flatColor = false;
    glm::vec4 flatColorValue{1, 1, 1, 1};
    // Pushes each vertex out along its normal by this many pixels (outline masks).
    float normalExtrusionPixels = 0;
    bool lit = true;  // false: materials drawn unlit (their diffuse colour)
};

using PassUniform = std::variant<int, float, glm::vec2, glm::vec3, glm::vec4, glm::mat4>;

class PassContext {
public:
    virtual ~PassContext() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual double sceneTime() const = 0;
    virtual const glm::mat4& viewTransform() const = 0;
    virtual const glm::mat4& projectionTransform() const = 0;

    // Draws the scene's geometry (as seen by the frame's camera) into the colour target.
    virtual void drawScene(const std::string& colorTarget, const DrawSceneOptions& options) = 0;
    // Draws one node and its descendants into the colour target.
    virtual void drawNode(const std::shared_ptr<Node>& node, const std::string& colorTarget,
                          const DrawSceneOptions& options) = 0;
    // The scene background alone (its colour, or its picture seen through the frame's camera), in
    // the light of the scene pass, replacing the target's colour.
    virtual void drawBackground(const std::string& colorTarget) = 0;
    // A full-screen quad. The fragment shader source is GLSL 4.10 core without #version; it gets
    // `in vec2 vTexcoord;`, writes `out vec4 fragColor` (declare both), and samples its inputs
    // as `uniform sampler2D <name>` bound from the target names given.
    virtual void drawQuad(const std::string& fragmentSource, const std::map<std::string, std::string>& inputs,
                          const std::map<std::string, PassUniform>& uniforms, const std::string& colorTarget) = 0;
};

class RenderPass {
public:
    virtual ~RenderPass() = default;
    virtual std::string name() const = 0;
    virtual PassStage stage() const { return PassStage::AfterEffects; }
    virtual void execute(PassContext& context) = 0;
};

}  // namespace pivora
