// An overlay item at a scene time: its seven animatable values (opacity, text blur, x, y, scale, line
// height, letter spacing) after keyframes, easing, property timings and the whole-item text preset;
// the words a word preset shows; whether its opacity is entering or leaving; how far an image's
// glass reveal has run. Pure functions of an item value and a time, safe on any thread; every
// renderer of overlays (canvas, stills, movies) evaluates through them so they all agree.
//
// Also the render lists every renderer shares: which items have content, which show at a time,
// which are drawn in 2D, and their stacking order.
#pragma once

#include "model/overlays/Text2DUnit.h"

#include <optional>
#include <string>
#include <vector>

namespace pivora {

enum class Text2DOpacityPhase { steady, entering, exiting };

// A progress eased by the named curve of the shared table; "Linear", and a name the table does not
// hold, leave it linear.
double easedByName(const std::string& name, double progress);

// Keyframes in time order with times clamped to 0...max(duration, 0); equal times by id string.
std::vector<Text2DUnitKeyframe> sortedKeyframes(const Text2DUnit& unit);
// Each of the seven values = start + (end - start) × progress.
Text2DUnit valuesAtProgress(const Text2DUnit& unit, double progress);
// Keyframes (or eased start/end values plus the preset effect) at a scene time, no property timings.
Text2DUnit interpolatedKeyframe(const Text2DUnit& unit, double sceneTime);
// The whole-item presets (fade, grow, soft in, blur, drop, word presets, slides) on evaluated values.
void applyPresetEffect(Text2DUnit& evaluated, const Text2DUnit& source, double sceneTime);
// A property timing's window stretched onto the item's span (a step when either is too short).
double timingMappedTime(const TimelinePropertyTiming& timing, double sceneTime, const Text2DUnit& unit);
// Everything: keyframes or eased values, the preset, then the property timings.
Text2DUnit animatedPropertyValues(const Text2DUnit& unit, double sceneTime);
Text2DOpacityPhase opacityPhase(const Text2DUnit& unit, double sceneTime);
// 0...1 while an image's glass reveal runs, none before it is enabled or once it has ended.
std::optional<double> glassRevealProgress(const Text2DUnit& unit, double sceneTime);
// The whole text, or its first `visibleWordCount` words joined by single spaces.
std::string displayedText(const Text2DUnit& unit);
// The letter spacings a text is measured at: its keyframes' (in time order), else its start and end
// spacing; soft-in texts add three times each.
std::vector<double> measuredLetterSpacings(const Text2DUnit& unit);
// The words of a text split at white space, empty pieces dropped.
std::vector<std::string> text2DWords(const std::string& text);

// Drawn by the 3D scene rather than in 2D: rendersIn3D on a text or a still image (not a video).
bool isRenderedIn3D(const Text2DUnit& unit);
// A text with text, an image with image data.
bool hasRenderableContent(const Text2DUnit& unit);
// Shown at a time: start <= t < end, or at the very end of the timeline for items that end there.
bool isShownAt(const Text2DUnit& unit, double sceneTime, double totalDuration);
// Main track first, then own tracks by id string; within a track by start, then by id string.
bool text2DStackingOrder(const Text2DUnit& a, const Text2DUnit& b);
void sortInStackingOrder(std::vector<Text2DUnit>& units);
// The items with content shown at a time, in stacking order (what an export frame draws).
std::vector<Text2DUnit> text2DItemsShownAt(const std::vector<Text2DUnit>& units, double sceneTime,
                                           double totalDuration);

// The state of one slice of a slice-animated text at one time.
struct Text2DAnimationVisual {
    double opacity = 1;
    double x = 0;         // design points, positive to the right
    double y = 0;         // design points, positive downward on screen
    double scale = 1;     // about the centre of the slice
    double rotation = 0;  // degrees, positive clockwise on screen
    double blur = 0;      // design points
    Text2DOpacityPhase opacityPhase = Text2DOpacityPhase::steady;

    static const Text2DAnimationVisual& identity();
    // The six numbers (a NaN makes them unequal); phases are not compared.
    bool sameMotion(const Text2DAnimationVisual& other) const;
    friend bool operator==(const Text2DAnimationVisual&, const Text2DAnimationVisual&) = default;
};

// When each slice of a text enters and leaves.
struct Text2DAnimationTiming {
    double entranceDuration = 0;
    double exitDuration = 0;
    std::vector<double> entranceOffsets;
    std::vector<double> exitOffsets;
    double entranceSpan = 0;
    double exitSpan = 0;

    // Shrunk to fit `available` seconds when entrance and exit do not.
    Text2DAnimationTiming fitted(double available) const;
};

// Slice presets (fade up, reveal, slide, typewriter, cascade, blur in, scale in) move the pieces of a
// text separately.
bool isSliceAnimationPreset(Text2DAnimationPreset preset);
Text2DAnimationTiming animationTiming(const Text2DUnit& unit, int sliceCount, std::optional<int> lastWordSliceIndex);
Text2DAnimationVisual entranceVisual(const Text2DUnit& unit, double progress);
Text2DAnimationVisual exitVisual(const Text2DUnit& unit, double progress);
Text2DAnimationVisual animationVisual(const Text2DUnit& unit, int sliceIndex, int sliceCount,
                                      std::optional<int> lastWordSliceIndex, double sceneTime);
// The largest blur a slice of this text can have (design points): blur in only.
double animationBlurMargin(const Text2DUnit& unit);

}  // namespace pivora
