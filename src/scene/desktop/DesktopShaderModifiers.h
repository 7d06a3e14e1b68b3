// The two renderer hooks that compose a simulated desktop on a screen material, per fragment: a
// geometry hook that turns the screen's texture coordinates into desktop coordinates (origin top
// left, 0 ... 1), and a surface hook that replaces the surface's diffuse colour with the wallpaper,
// the content window (the material's own diffuse: the user's picture or video) with its shadow and
// browser toolbar or traffic lights, the glass dock and the menu bar and dock icons.
//
// The sources are built once and never vary: a material carries the desktop exactly when its surface
// hook is desktopSurfaceModifierSource().
#pragma once

#include <array>
#include <string>

namespace pivora {

class Material;

const std::string& desktopGeometryModifierSource();
const std::string& desktopSurfaceModifierSource();
bool materialHasDesktopModifier(const Material& material);

// The names of the hooks' arguments, in the fixed order in which they are cleared and copied.
extern const std::array<const char*, 17> desktopArgumentNames;

}  // namespace pivora
