// The scene fade drawn inside the renderer's frame: after the scene pass, in the scene's linear
// light, the frame is mixed into the scene background drawn alone through the same camera. Where the
// mask keeps, the devices show; where it fades, they blur progressively (up to the fade's blur
// radius) and give way to the background, which stays sharp and follows the camera. A transparent
// background makes the faded part transparent. The camera's effects then apply to the whole picture.
//
// The mask is the one of applySceneFade (the smooth ramp along the direction times the soft
// ellipse), so the canvas, stills and movies fade alike. Settings may be replaced from any thread; a
// disabled fade costs nothing.
#pragma once

#include "model/scene/SceneFadeSettings.h"
#include "platform/gpu/RenderPass.h"

#include <memory>
#include <mutex>

namespace pivora {

class Renderer;

class SceneFadePass final : public RenderPass {
public:
    static constexpr const char* passName = "sceneFade";
    explicit SceneFadePass(const SceneFadeSettings& settings = {}) : settings_(settings) {}

    std::string name() const override { return passName; }
    PassStage stage() const override { return PassStage::AfterScene; }
    void execute(PassContext& context) override;

    SceneFadeSettings settings() const;
    void setSettings(const SceneFadeSettings& settings);

private:
    mutable std::mutex lock_;
    SceneFadeSettings settings_;
};

// Gives a renderer the fade pass with these settings, or takes it away when the fade is off.
void applySceneFadePass(Renderer& renderer, const SceneFadeSettings& settings);

}  // namespace pivora
