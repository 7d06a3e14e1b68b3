// The placeholder pictures of an empty device screen, drawn with QPainter at exactly the size asked
// for: the empty-screen card (an invitation to drag or paste a video or image, with the screen's
// size or, for a screen that takes any media size, a remark saying so), its onboarding variant
// (the picture replaced by a lilac block) and the personal welcome card with the user's name.
//
// Rendering needs a GUI application object (fonts); without one, or for an empty size, the
// renderers return a null picture. Main thread, or a worker painting a picture for a thumbnail
// (the cards are drawn into an image, never a window).
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

#include <optional>
#include <string>

namespace pivora {

ImageRef renderDevicePlaceholderImage(bool isOnboarding, bool isUniversal, Size size);
ImageRef renderPersonalPlaceholderImage(const std::optional<std::string>& name, Size size);

// The texts the cards show.
std::string devicePlaceholderSubtitle(bool isUniversal, Size size);  // "1,170 × 2,532" or "Use any media size"
std::string personalPlaceholderWelcome(const std::optional<std::string>& name);  // "Welcome to Pivora, Alex."

}  // namespace pivora
