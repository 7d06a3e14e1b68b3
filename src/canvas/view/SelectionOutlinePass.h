// The canvas's pass over the finished image that outlines the selected device: the geometry in the
// outline category (4) is drawn widened and plain into two masks, and the rim between them is
// painted in the outline colour. Nothing is painted while no node is in that category.
#pragma once

#include "platform/gpu/RenderPass.h"

#include <glm/vec3.hpp>

#include <functional>

namespace pivora {

class SelectionOutlinePass final : public RenderPass {
public:
    // The accent blue the outline takes when the platform gives no accent colour.
    static constexpr glm::vec3 defaultColor{0.f, 0.478f, 1.f};
    static constexpr float defaultWidth = 10;

    std::string name() const override { return "selectionOutline"; }
    void execute(PassContext& context) override;

    // Whether anything is outlined now; without it the pass costs three full-frame draws a frame
    // for nothing. Empty: always drawn.
    std::function<bool()> isOutlining;
    glm::vec3 color = defaultColor;  // as shown (sRGB)
    float width = defaultWidth;  // the rim is about a third of this, in pixels
};

}  // namespace pivora
