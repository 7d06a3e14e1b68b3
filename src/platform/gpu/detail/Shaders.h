// GLSL sources of the renderer, kept in the binary so there is nothing to install.
#pragma once

#include <string>

namespace pivora::gpu::shaders {

// Hooks spliced into the surface programs. Each hook's text before "#pragma body" is declarations,
// the rest is the body; "varying <type> <name>;" declarations pass values from the geometry hook
// to the later ones.
struct HookSources {
    std::string geometryDeclarations, geometryBody;
    std::string surfaceDeclarations, surfaceBody;
    std::string lightingDeclarations, lightingBody;
    std::string fragmentDeclarations, fragmentBody;
    std::string vertexVaryings, fragmentVaryings;
    bool hasGeometry = false, hasSurface = false, hasLighting = false, hasFragment = false;
};

std::string surfaceVertex(const HookSources& hooks, bool skinned);
// `features` is a block of #define lines fixed per program: PROP_i(tex, fallback) for the nine
// material properties, PROP_TEX_i for textured ones, SHADOW_MAPS (0...4), SHADOW_CUBE and
// HAS_ENVIRONMENT.
std::string surfaceFragment(const HookSources& hooks, const std::string& features);
std::string shadowFragment(bool omni);

// Full-screen passes: the vertex shader gives `vTexcoord` (0...1, y up).
std::string quadVertex();
std::string backgroundFragment();
std::string prefilterFragment();
std::string depthOfFieldFragment();
std::string brightPassFragment();
std::string blurFragment();
std::string compositeFragment();
std::string outputFragment();

}  // namespace pivora::gpu::shaders
