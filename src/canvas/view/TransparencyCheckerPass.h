// The canvas's transparency checker: where the picture is not opaque (a transparent or see-through
// background, or the part a fade made transparent) the canvas shows squares of 10 points in two
// light greys through it, so that transparency reads as such on screen. Only the canvas view has
// this pass; stills, movies and copies keep their transparency.
//
// The squares are drawn only while the scene's background may be transparent (contentsMayBeTransparent,
// asked again only when the background changes); an opaque background costs nothing. Runs on the
// thread that draws the canvas, which is the main thread.
#pragma once

#include "platform/gpu/RenderPass.h"

#include <memory>

namespace pivora {

class CanvasViewHost;
struct ImageData;

class TransparencyCheckerPass final : public RenderPass {
public:
    static constexpr const char* passName = "transparencyChecker";
    // The side of a square, in points of the view.
    static constexpr double squarePoints = 10;

    explicit TransparencyCheckerPass(std::weak_ptr<CanvasViewHost> host) : m_host(std::move(host)) {}

    std::string name() const override { return passName; }
    PassStage stage() const override { return PassStage::AfterEffects; }
    void execute(PassContext& context) override;

    // Whether the last frame drew the squares.
    bool isShowing() const { return m_showing; }

private:
    bool backgroundMayBeTransparent();

    std::weak_ptr<CanvasViewHost> m_host;
    std::weak_ptr<const ImageData> m_checkedImage;  // the picture the answer below is about
    bool m_checkedAnswer = true;
    bool m_showing = false;
};

}  // namespace pivora
