// GLSL sources of the renderer, kept in the binary so there is nothing to install.
#pragma once

#include <string>
#include <vector>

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

// A light that reaches a draw: its place in the light uniforms, its kind (0 ambient, 1 directional,
// 2 omni, 3 spot) and its shadow map (-1 none, 0...3 a 2D map, 4 the cube map).
struct ShaderLight {
    int index = 0;
    int type = 1;
    int shadow = -1;
};

std::string surfaceVertex(const HookSources& hooks, bool skinned);
// `features` is a block of #define lines fixed per program: PROP_i(tex, fallback) for the nine
// material properties, PROP_TEX_i for textured ones, LIGHTING_MODEL (0...5), UNLIT, FLAT_COLOR,
// SHADOW_MAPS (0...4), SHADOW_CUBE, SHADOW_TINT_LIGHT (the first light with a shadow, or -1) and
// HAS_ENVIRONMENT. Each of `lights` gets code for its kind alone; software rasterisers run both
// sides of every branch, so a program holds no code its draw does not use.
std::string surfaceFragment(const HookSources& hooks, const std::string& features, const std::vector<ShaderLight>& lights);
std::string shadowFragment(bool omni);

// Full-screen passes: the vertex shader gives `vTexcoord` (0...1, y up).
std::string quadVertex();
std::string backgroundFragment();
std::string prefilterFragment();
std::string depthOfFieldFragment();
std::string brightPassFragment();
std::string blurFragment();
std::string compositeFragment();
// The pass that writes the finished frame: box-filters a larger image down, or (one sample per
// pixel) smooths edges; then encodes sRGB and gives straight alpha where asked. Each combination is
// its own program, so that a frame pays only for what it uses: software rasterisers run both sides
// of every branch.
struct OutputOptions {
    bool downsamples = false;
    bool smoothsEdges = false;
    bool encodesSRGB = false;
    bool straightAlpha = false;
};
std::string outputFragment(const OutputOptions& options);

}  // namespace pivora::gpu::shaders
