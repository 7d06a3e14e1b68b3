// Text2DUnit: one overlay item on the document's timeline: a line or block of text, a still image,
// or a video (an image item carrying an embedded video). It is shown from `start` for `duration`,
// drawn flat behind or in front of the 3D devices or placed into the scene, and animated by start
// and end values (eased over the span), by its keyframes when it has any, and by its text animation
// preset. A plain value: copies copy every field and items compare field by field (property timings
// by object identity, as they are reference objects).
//
// Also here: the overlay keyframe, the selectable timeline handle of an item, the small enums of the
// record and of its text animation (preset, split, direction, exit), and the layer arrangement
// commands. The coded form (Text2DUnit.cpp) reads old documents key by key with defaults.
#pragma once

#include "model/overlays/EmbeddedOverlayVideo.h"
#include "platform/foundation/Uuid.h"
#include "timeline/TimelinePropertyTiming.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pivora {

enum class Text2DContentKind { text, image };
enum class Text2DRenderPlacement { behind3DDevices, inFrontOf3DDevices };
enum class Text2DHorizontalAlignment { left, center, right };

enum class Text2DAnimationPreset {
    none,
    fadeUp,
    reveal,
    slide,
    typewriter,
    cascade,
    fade,
    growIn,
    growOut,
    softIn,
    blur,
    blurIn,
    blurOut,
    drop,
    scaleInOut,
    scaleIn,
    firstWordSlide,
    wordToWord,
    firstWordAlone,
    delayLastWord,
    wordSlide,
    slideIn,
    slideLeft
};
enum class Text2DAnimationSplit { line, word, character };
enum class Text2DAnimationDirection { up, down, left, right };
enum class Text2DAnimationExit { automatic, none };

// Raw values (what documents store), titles, and construction from a raw value (none for any other
// string). "fade-up" is the one preset raw value with a hyphen.
std::string rawValue(Text2DContentKind value);
std::string rawValue(Text2DRenderPlacement value);
std::string rawValue(Text2DHorizontalAlignment value);
std::string rawValue(Text2DAnimationPreset value);
std::string rawValue(Text2DAnimationSplit value);
std::string rawValue(Text2DAnimationDirection value);
std::string rawValue(Text2DAnimationExit value);
std::string title(Text2DAnimationPreset value);
std::string title(Text2DAnimationSplit value);
std::string title(Text2DAnimationDirection value);
std::string title(Text2DAnimationExit value);
std::optional<Text2DContentKind> text2DContentKindFromRawValue(std::string_view raw);
std::optional<Text2DRenderPlacement> text2DRenderPlacementFromRawValue(std::string_view raw);
std::optional<Text2DHorizontalAlignment> text2DHorizontalAlignmentFromRawValue(std::string_view raw);
std::optional<Text2DAnimationPreset> text2DAnimationPresetFromRawValue(std::string_view raw);
std::optional<Text2DAnimationSplit> text2DAnimationSplitFromRawValue(std::string_view raw);
std::optional<Text2DAnimationDirection> text2DAnimationDirectionFromRawValue(std::string_view raw);
std::optional<Text2DAnimationExit> text2DAnimationExitFromRawValue(std::string_view raw);
const std::vector<Text2DAnimationPreset>& allText2DAnimationPresets();

// Slice presets animate each slice of a text separately and leave the item without keyframes.
bool animatesSlices(Text2DAnimationPreset preset);
// The splits a slice preset offers (empty for keyframe presets and none).
std::vector<Text2DAnimationSplit> allowedSplits(Text2DAnimationPreset preset);
// The split used when the item's own split is not allowed.
Text2DAnimationSplit defaultSplit(Text2DAnimationPreset preset);

struct Text2DUnitKeyframe {
    Uuid id = Uuid::random();
    double time = 0;  // seconds from the item's start
    double opacity = 1;
    double textBlur = 0;
    double x = 0;
    double y = 0;
    double scale = 1;
    double lineHeight = 1.2;
    double letterSpacing = 0;

    friend bool operator==(const Text2DUnitKeyframe&, const Text2DUnitKeyframe&) = default;
};

// A selectable handle of an item on the timeline: its start, its end, or one of its keyframes.
struct Text2DUnitKeyframeEdge {
    enum class Kind { start, end, custom };
    Kind kind = Kind::start;
    Uuid keyframeID;  // for custom only

    static Text2DUnitKeyframeEdge start() { return {Kind::start, {}}; }
    static Text2DUnitKeyframeEdge end() { return {Kind::end, {}}; }
    static Text2DUnitKeyframeEdge custom(Uuid id) { return {Kind::custom, id}; }

    friend bool operator==(const Text2DUnitKeyframeEdge& a, const Text2DUnitKeyframeEdge& b) {
        return a.kind == b.kind && (a.kind != Kind::custom || a.keyframeID == b.keyframeID);
    }
};

enum class Text2DLayerAlignmentCommand { left, horizontalCenter, right, top, verticalCenter, bottom };
enum class Text2DLayerDistributionCommand { horizontal, vertical };
using Text2DLayerArrangementCommand = std::variant<Text2DLayerAlignmentCommand, Text2DLayerDistributionCommand>;

struct Text2DUnit {
    Uuid id = Uuid::random();
    Text2DContentKind contentKind = Text2DContentKind::text;
    Text2DRenderPlacement renderPlacement = Text2DRenderPlacement::inFrontOf3DDevices;
    bool rendersIn3D = false;
    std::optional<std::vector<double>> worldAnchor;       // scene position (x, y, z)
    std::optional<std::vector<double>> worldOrientation;  // quaternion (x, y, z, w)
    std::optional<double> worldUnitsPerPoint;
    double worldScale = 1;
    double depthOffset = 0;
    double rotationX = 0;  // degrees
    double rotationY = 0;
    double rotationZ = 0;
    double extrusion = 0;
    std::optional<std::string> extrusionColorHex;
    std::string text;
    std::optional<std::vector<std::uint8_t>> imageData;
    std::optional<std::string> imageName;
    std::optional<double> imageWidth;
    std::optional<double> imageHeight;
    double imageCornerRadius = 0;
    bool imageGlassRevealEnabled = false;
    double imageGlassRevealDuration = 1.4;
    double imageGlassRevealDistortion = 100;
    double imageGlassRevealRoundness = 52;
    Uuid imageRevision = Uuid::random();
    std::optional<EmbeddedOverlayVideo> overlayVideo;
    std::optional<OverlayVideoAudio> overlayVideoAudio;
    double start = 0;
    double duration = 0;
    std::optional<Uuid> trackID;  // none: the main overlay track
    Text2DAnimationPreset animationPreset = Text2DAnimationPreset::none;
    Text2DAnimationSplit animationSplit = Text2DAnimationSplit::word;
    Text2DAnimationDirection animationDirection = Text2DAnimationDirection::up;
    Text2DAnimationExit animationExit = Text2DAnimationExit::automatic;
    bool animationClip = true;
    bool animationRandomTypingSpeed = false;
    double animationSpeed = 0.5;
    double animationStagger = 0.5;
    double animationIntensity = 0.5;
    double animationInDuration = 0.5;
    double animationOutDuration = 0.5;
    double animationDelay = 0.2;
    double animationLastWordDelay = 0;
    double animationStartScale = 0.6;
    double animationEndScale = 1.4;
    double animationBlurAmount = 12;
    double animationDistance = 80;
    double animationWordRevealPoint = 0.5;
    std::optional<double> visibleWordCount;  // only on evaluated copies; never coded
    std::vector<Text2DUnitKeyframe> keyframes;
    TimelinePropertyTimings propertyTimings;
    std::string easingName = Easing::defaultName();
    std::string fontName = "HelveticaNeue-Bold";
    double fontSize = 160;
    std::optional<double> textBoxWidth;
    std::optional<double> textBoxHeight;
    double lineHeight = 1.2;
    double letterSpacing = 0;
    Text2DHorizontalAlignment horizontalAlignment = Text2DHorizontalAlignment::center;
    std::string fillColorHex = "#FFFFFF";
    bool textBackgroundEnabled = false;
    std::string textBackgroundColorHex = "#000000";
    double opacity = 1;
    double opacityEnd = 1;
    double textBlur = 0;
    double textBlurEnd = 0;
    double x = 0;
    double xEnd = 0;
    double y = 0;
    double yEnd = 0;
    double scale = 1;
    double scaleEnd = 1;
    double lineHeightEnd = 1.2;
    double letterSpacingEnd = 0;
    bool shadowEnabled = false;
    double shadowOpacity = 0.55;
    double shadowBlur = 0;
    double shadowOffsetX = 2;
    double shadowOffsetY = -2;

    double end() const { return start + duration; }
    // An image item with an embedded video.
    bool isVideoOverlay() const { return contentKind == Text2DContentKind::image && overlayVideo.has_value(); }
    // The item's split when its preset allows it, else the preset's default split.
    Text2DAnimationSplit effectiveAnimationSplit() const;

    // Applies a text animation preset in place: slice presets reset the slice parameters and clear
    // the keyframes, `none` clears the keyframes, keyframe presets write fresh start, end and
    // (for some) middle keyframes from the item's start and end values.
    void applyAnimationPreset(Text2DAnimationPreset preset);

    // The timing a property would need to follow the given evaluated states of the item: none when
    // the property's field does not change by more than 1e-4 over them, else a timing spanning the
    // item with id "<property id>-<item id>".
    static TimelinePropertyTimingRef derivedPropertyTiming(TimelineAnimatableProperty property,
                                                           const std::vector<Text2DUnit>& states,
                                                           const Text2DUnit& item);

    // Every field in order; property timings by object identity.
    friend bool operator==(const Text2DUnit& a, const Text2DUnit& b);
};

// The keyframe value matching an item field: opacity or opacityEnd give `opacity`, and so on for
// textBlur, x, y, scale, lineHeight and letterSpacing; any other field gives 0 (and is not set).
enum class Text2DKeyframedField {
    opacity, opacityEnd, textBlur, textBlurEnd, x, xEnd, y, yEnd, scale, scaleEnd,
    lineHeight, lineHeightEnd, letterSpacing, letterSpacingEnd, other
};
double keyframeValue(const Text2DUnitKeyframe& keyframe, Text2DKeyframedField field);
void setKeyframeValue(Text2DUnitKeyframe& keyframe, double value, Text2DKeyframedField field);

// Coded forms: see Text2DUnit.cpp for the keys, their defaults and the legacy migrations.
void encodeValue(Encoder& encoder, const Text2DUnit& value);
Text2DUnit decodeValue(const Decoder& decoder, CodingTag<Text2DUnit>);
void encodeValue(Encoder& encoder, const Text2DUnitKeyframe& value);
Text2DUnitKeyframe decodeValue(const Decoder& decoder, CodingTag<Text2DUnitKeyframe>);

}  // namespace pivora

template <>
struct std::hash<pivora::Text2DUnitKeyframeEdge> {
    size_t operator()(const pivora::Text2DUnitKeyframeEdge& e) const noexcept {
        size_t h = static_cast<size_t>(e.kind);
        if (e.kind == pivora::Text2DUnitKeyframeEdge::Kind::custom) h = h * 31 + std::hash<pivora::Uuid>()(e.keyframeID);
        return h;
    }
};
