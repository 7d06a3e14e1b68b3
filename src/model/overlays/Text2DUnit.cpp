#include "model/overlays/Text2DUnit.h"

#include "platform/foundation/Codable.h"
#include "timeline/TimelinePropertyTimingCoding.h"

#include <cmath>

namespace pivora {

namespace {
const std::pair<Text2DContentKind, const char*> kKinds[] = {{Text2DContentKind::text, "text"}, {Text2DContentKind::image, "image"}};
const std::pair<Text2DRenderPlacement, const char*> kPlacements[] = {
    {Text2DRenderPlacement::behind3DDevices, "behind3DDevices"}, {Text2DRenderPlacement::inFrontOf3DDevices, "inFrontOf3DDevices"}};
const std::pair<Text2DHorizontalAlignment, const char*> kAlignments[] = {
    {Text2DHorizontalAlignment::left, "left"}, {Text2DHorizontalAlignment::center, "center"}, {Text2DHorizontalAlignment::right, "right"}};
using Pr = Text2DAnimationPreset;
const std::pair<Pr, const char*> kPresets[] = {
    {Pr::none, "none"},         {Pr::fadeUp, "fade-up"},        {Pr::reveal, "reveal"},
    {Pr::slide, "slide"},       {Pr::typewriter, "typewriter"}, {Pr::cascade, "cascade"},
    {Pr::fade, "fade"},         {Pr::growIn, "growIn"},         {Pr::growOut, "growOut"},
    {Pr::softIn, "softIn"},     {Pr::blur, "blur"},             {Pr::blurIn, "blurIn"},
    {Pr::blurOut, "blurOut"},   {Pr::drop, "drop"},             {Pr::scaleInOut, "scaleInOut"},
    {Pr::scaleIn, "scaleIn"},   {Pr::firstWordSlide, "firstWordSlide"}, {Pr::wordToWord, "wordToWord"},
    {Pr::firstWordAlone, "firstWordAlone"}, {Pr::delayLastWord, "delayLastWord"}, {Pr::wordSlide, "wordSlide"},
    {Pr::slideIn, "slideIn"},   {Pr::slideLeft, "slideLeft"}};
const char* kPresetTitles[] = {"None",        "Fade Up",       "Reveal",           "Slide",         "Typewriter",
                               "Cascade",     "Fade",          "Grow In",          "Grow Out",      "Soft In",
                               "Blur",        "Blur In",       "Blur Out",         "Drop",          "Scale In/Out",
                               "Shrink In",   "First Word Slide", "Word To Word",  "First Word Alone",
                               "Delay Last Word", "Word Slide", "Slide In",        "Slide Left"};
const std::pair<Text2DAnimationSplit, const char*> kSplits[] = {
    {Text2DAnimationSplit::line, "line"}, {Text2DAnimationSplit::word, "word"}, {Text2DAnimationSplit::character, "character"}};
const std::pair<Text2DAnimationDirection, const char*> kDirections[] = {
    {Text2DAnimationDirection::up, "up"}, {Text2DAnimationDirection::down, "down"},
    {Text2DAnimationDirection::left, "left"}, {Text2DAnimationDirection::right, "right"}};
const std::pair<Text2DAnimationExit, const char*> kExits[] = {{Text2DAnimationExit::automatic, "automatic"},
                                                               {Text2DAnimationExit::none, "none"}};

template <class E, size_t N>
std::string rawOf(E value, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [v, text] : table)
        if (v == value) return text;
    return {};
}
}  // namespace

std::string rawValue(Text2DContentKind v) { return rawOf(v, kKinds); }
std::string rawValue(Text2DRenderPlacement v) { return rawOf(v, kPlacements); }
std::string rawValue(Text2DHorizontalAlignment v) { return rawOf(v, kAlignments); }
std::string rawValue(Text2DAnimationPreset v) { return rawOf(v, kPresets); }
std::string rawValue(Text2DAnimationSplit v) { return rawOf(v, kSplits); }
std::string rawValue(Text2DAnimationDirection v) { return rawOf(v, kDirections); }
std::string rawValue(Text2DAnimationExit v) { return rawOf(v, kExits); }
std::string title(Text2DAnimationPreset v) { return kPresetTitles[static_cast<int>(v)]; }
std::string title(Text2DAnimationSplit v) {
    static const char* titles[] = {"Line", "Word", "Character"};
    return titles[static_cast<int>(v)];
}
std::string title(Text2DAnimationDirection v) {
    static const char* titles[] = {"Up", "Down", "Left", "Right"};
    return titles[static_cast<int>(v)];
}
std::string title(Text2DAnimationExit v) { return v == Text2DAnimationExit::automatic ? "Auto" : "None"; }
std::optional<Text2DContentKind> text2DContentKindFromRawValue(std::string_view raw) { return rawValueEnum(raw, kKinds); }
std::optional<Text2DRenderPlacement> text2DRenderPlacementFromRawValue(std::string_view raw) { return rawValueEnum(raw, kPlacements); }
std::optional<Text2DHorizontalAlignment> text2DHorizontalAlignmentFromRawValue(std::string_view raw) { return rawValueEnum(raw, kAlignments); }
std::optional<Text2DAnimationPreset> text2DAnimationPresetFromRawValue(std::string_view raw) { return rawValueEnum(raw, kPresets); }
std::optional<Text2DAnimationSplit> text2DAnimationSplitFromRawValue(std::string_view raw) { return rawValueEnum(raw, kSplits); }
std::optional<Text2DAnimationDirection> text2DAnimationDirectionFromRawValue(std::string_view raw) { return rawValueEnum(raw, kDirections); }
std::optional<Text2DAnimationExit> text2DAnimationExitFromRawValue(std::string_view raw) { return rawValueEnum(raw, kExits); }

const std::vector<Text2DAnimationPreset>& allText2DAnimationPresets() {
    static const std::vector<Text2DAnimationPreset> all = [] {
        std::vector<Text2DAnimationPreset> v;
        for (const auto& [p, text] : kPresets) v.push_back(p);
        return v;
    }();
    return all;
}

bool animatesSlices(Text2DAnimationPreset p) {
    return p == Pr::fadeUp || p == Pr::reveal || p == Pr::slide || p == Pr::typewriter || p == Pr::cascade ||
           p == Pr::blurIn || p == Pr::scaleIn;
}

std::vector<Text2DAnimationSplit> allowedSplits(Text2DAnimationPreset p) {
    using S = Text2DAnimationSplit;
    switch (p) {
    case Pr::fadeUp: return {S::line, S::word, S::character};
    case Pr::reveal: return {S::line};
    case Pr::slide: return {S::line, S::word};
    case Pr::typewriter: return {S::character};
    case Pr::cascade: return {S::word, S::character};
    case Pr::blurIn: return {S::line, S::word};
    case Pr::scaleIn: return {S::word, S::character};
    default: return {};
    }
}

Text2DAnimationSplit defaultSplit(Text2DAnimationPreset p) {
    using S = Text2DAnimationSplit;
    // One table for the presets numbered 2 (reveal) to 11 (blurIn); every other preset splits by word.
    static const S table[] = {S::line, S::word, S::character, S::character, S::word,
                              S::word, S::word, S::word,      S::word,      S::line};
    const int index = static_cast<int>(p);
    if (index >= 2 && index <= 11) return table[index - 2];
    return S::word;
}

Text2DAnimationSplit Text2DUnit::effectiveAnimationSplit() const {
    for (auto s : allowedSplits(animationPreset))
        if (s == animationSplit) return animationSplit;
    return defaultSplit(animationPreset);
}

void Text2DUnit::applyAnimationPreset(Text2DAnimationPreset preset) {
    animationPreset = preset;
    if (animatesSlices(preset)) {
        keyframes.clear();
        animationSplit = defaultSplit(preset);
        animationDirection = preset == Pr::slide ? Text2DAnimationDirection::right : Text2DAnimationDirection::up;
        animationExit = Text2DAnimationExit::automatic;
        animationClip = true;
        animationRandomTypingSpeed = false;
        animationSpeed = animationStagger = animationIntensity = 0.5;
        animationDelay = animationLastWordDelay = 0;
        return;
    }
    if (preset == Pr::none) {
        keyframes.clear();
        return;
    }
    const double d = duration < 0.0001 ? 0.0001 : duration;
    Text2DUnitKeyframe startKey{Uuid::random(), 0, opacity, textBlur, x, y, scale, lineHeight, letterSpacing};
    Text2DUnitKeyframe endKey{Uuid::random(), d, opacityEnd, textBlurEnd, xEnd, yEnd, scaleEnd, lineHeightEnd, letterSpacingEnd};
    Text2DUnitKeyframe middle = startKey;
    middle.id = Uuid::random();
    middle.time = d * 0.5;
    std::vector<Text2DUnitKeyframe> out;
    switch (preset) {
    case Pr::fade:
        startKey.opacity = 0;
        middle.opacity = 1;
        endKey.opacity = 0;
        out = {startKey, middle, endKey};
        break;
    case Pr::growIn:
    case Pr::softIn:
        startKey.opacity = std::min(startKey.opacity, 0.5);
        startKey.scale = animationStartScale;
        out = {startKey, endKey};
        break;
    case Pr::growOut:
        endKey.scale = animationEndScale;
        out = {startKey, endKey};
        break;
    case Pr::blur:
        startKey.textBlur += animationBlurAmount;
        middle.textBlur = 0;
        endKey.textBlur += animationBlurAmount;
        out = {startKey, middle, endKey};
        break;
    case Pr::blurOut:
        endKey.textBlur += animationBlurAmount;
        endKey.scale *= 0.9;
        out = {startKey, endKey};
        break;
    case Pr::drop:
        startKey.opacity = 0;
        startKey.y += animationDistance;
        out = {startKey, endKey};
        break;
    case Pr::scaleInOut:
        startKey.scale = animationStartScale;
        middle.scale = 1;
        endKey.scale = animationEndScale;
        out = {startKey, middle, endKey};
        break;
    case Pr::firstWordSlide:
    case Pr::wordSlide:
        startKey.x += animationDistance;
        out = {startKey, endKey};
        break;
    case Pr::slideIn:
        startKey.x += animationDistance;
        startKey.opacity *= 0.8;
        out = {startKey, endKey};
        break;
    case Pr::slideLeft:
        endKey.x -= animationDistance;
        out = {startKey, endKey};
        break;
    default:
        out = {startKey, endKey};
        break;
    }
    keyframes = std::move(out);
}

TimelinePropertyTimingRef Text2DUnit::derivedPropertyTiming(TimelineAnimatableProperty property,
                                                            const std::vector<Text2DUnit>& states, const Text2DUnit& item) {
    using P = TimelineAnimatableProperty;
    double Text2DUnit::*field = nullptr;
    switch (property) {
    case P::positionX: field = &Text2DUnit::x; break;
    case P::positionY: field = &Text2DUnit::y; break;
    case P::scale: field = &Text2DUnit::scale; break;
    case P::opacity: field = &Text2DUnit::opacity; break;
    case P::textBlur: field = &Text2DUnit::textBlur; break;
    case P::lineHeight: field = &Text2DUnit::lineHeight; break;
    case P::letterSpacing: field = &Text2DUnit::letterSpacing; break;
    default: return nullptr;
    }
    if (states.empty()) return nullptr;
    const double first = states.front().*field;
    bool changes = false;
    for (const auto& s : states)
        if (std::abs(s.*field - first) > 1e-4) changes = true;
    if (!changes) return nullptr;
    const std::string pid = propertyID(property);
    return TimelinePropertyTiming::make(pid + "-" + item.id.uuidString(), pid, item.start, item.duration);
}

bool operator==(const Text2DUnit& a, const Text2DUnit& b) {
    return a.id == b.id && a.contentKind == b.contentKind && a.renderPlacement == b.renderPlacement &&
           a.rendersIn3D == b.rendersIn3D && a.worldAnchor == b.worldAnchor && a.worldOrientation == b.worldOrientation &&
           a.worldUnitsPerPoint == b.worldUnitsPerPoint && a.worldScale == b.worldScale && a.depthOffset == b.depthOffset &&
           a.rotationX == b.rotationX && a.rotationY == b.rotationY && a.rotationZ == b.rotationZ &&
           a.extrusion == b.extrusion && a.extrusionColorHex == b.extrusionColorHex && a.text == b.text &&
           a.imageData == b.imageData && a.imageName == b.imageName && a.imageWidth == b.imageWidth &&
           a.imageHeight == b.imageHeight && a.imageCornerRadius == b.imageCornerRadius &&
           a.imageGlassRevealEnabled == b.imageGlassRevealEnabled &&
           a.imageGlassRevealDuration == b.imageGlassRevealDuration &&
           a.imageGlassRevealDistortion == b.imageGlassRevealDistortion &&
           a.imageGlassRevealRoundness == b.imageGlassRevealRoundness && a.imageRevision == b.imageRevision &&
           a.overlayVideo == b.overlayVideo && a.overlayVideoAudio == b.overlayVideoAudio && a.start == b.start &&
           a.duration == b.duration && a.trackID == b.trackID && a.animationPreset == b.animationPreset &&
           a.animationSplit == b.animationSplit && a.animationDirection == b.animationDirection &&
           a.animationExit == b.animationExit && a.animationClip == b.animationClip &&
           a.animationRandomTypingSpeed == b.animationRandomTypingSpeed && a.animationSpeed == b.animationSpeed &&
           a.animationStagger == b.animationStagger && a.animationIntensity == b.animationIntensity &&
           a.animationInDuration == b.animationInDuration && a.animationOutDuration == b.animationOutDuration &&
           a.animationDelay == b.animationDelay && a.animationLastWordDelay == b.animationLastWordDelay &&
           a.animationStartScale == b.animationStartScale && a.animationEndScale == b.animationEndScale &&
           a.animationBlurAmount == b.animationBlurAmount && a.animationDistance == b.animationDistance &&
           a.animationWordRevealPoint == b.animationWordRevealPoint && a.visibleWordCount == b.visibleWordCount &&
           a.keyframes == b.keyframes && a.propertyTimings == b.propertyTimings && a.easingName == b.easingName &&
           a.fontName == b.fontName && a.fontSize == b.fontSize && a.textBoxWidth == b.textBoxWidth &&
           a.textBoxHeight == b.textBoxHeight && a.lineHeight == b.lineHeight && a.letterSpacing == b.letterSpacing &&
           a.horizontalAlignment == b.horizontalAlignment && a.fillColorHex == b.fillColorHex &&
           a.textBackgroundEnabled == b.textBackgroundEnabled && a.textBackgroundColorHex == b.textBackgroundColorHex &&
           a.opacity == b.opacity && a.opacityEnd == b.opacityEnd && a.textBlur == b.textBlur &&
           a.textBlurEnd == b.textBlurEnd && a.x == b.x && a.xEnd == b.xEnd && a.y == b.y && a.yEnd == b.yEnd &&
           a.scale == b.scale && a.scaleEnd == b.scaleEnd && a.lineHeightEnd == b.lineHeightEnd &&
           a.letterSpacingEnd == b.letterSpacingEnd && a.shadowEnabled == b.shadowEnabled &&
           a.shadowOpacity == b.shadowOpacity && a.shadowBlur == b.shadowBlur && a.shadowOffsetX == b.shadowOffsetX &&
           a.shadowOffsetY == b.shadowOffsetY;
}

double keyframeValue(const Text2DUnitKeyframe& k, Text2DKeyframedField f) {
    using F = Text2DKeyframedField;
    switch (f) {
    case F::opacity: case F::opacityEnd: return k.opacity;
    case F::textBlur: case F::textBlurEnd: return k.textBlur;
    case F::x: case F::xEnd: return k.x;
    case F::y: case F::yEnd: return k.y;
    case F::scale: case F::scaleEnd: return k.scale;
    case F::lineHeight: case F::lineHeightEnd: return k.lineHeight;
    case F::letterSpacing: case F::letterSpacingEnd: return k.letterSpacing;
    case F::other: return 0;
    }
    return 0;
}

void setKeyframeValue(Text2DUnitKeyframe& k, double value, Text2DKeyframedField f) {
    using F = Text2DKeyframedField;
    switch (f) {
    case F::opacity: case F::opacityEnd: k.opacity = value; break;
    case F::textBlur: case F::textBlurEnd: k.textBlur = value; break;
    case F::x: case F::xEnd: k.x = value; break;
    case F::y: case F::yEnd: k.y = value; break;
    case F::scale: case F::scaleEnd: k.scale = value; break;
    case F::lineHeight: case F::lineHeightEnd: k.lineHeight = value; break;
    case F::letterSpacing: case F::letterSpacingEnd: k.letterSpacing = value; break;
    case F::other: break;
    }
}

// MARK: - Coded form

namespace {
template <class E, size_t N>
void encodeRaw(KeyedEncoder& c, const std::string& key, E value, const std::pair<E, const char*> (&table)[N]) {
    Encoder e = c.valueEncoder(key);
    encodeRawValue(e, value, table);
}
template <class E, size_t N>
std::optional<E> decodeRawIfPresent(const KeyedDecoder& c, const std::string& key, const std::pair<E, const char*> (&table)[N],
                                    std::string_view typeName) {
    if (!c.decodeIfPresent<nlohmann::json>(key)) return std::nullopt;
    return decodeRawValue(c.valueDecoder(key), table, typeName);
}
}  // namespace

void encodeValue(Encoder& encoder, const Text2DUnitKeyframe& k) {
    auto c = encoder.keyed();
    c.encode("id", k.id);
    c.encode("time", k.time);
    c.encode("opacity", k.opacity);
    c.encode("textBlur", k.textBlur);
    c.encode("x", k.x);
    c.encode("y", k.y);
    c.encode("scale", k.scale);
    c.encode("lineHeight", k.lineHeight);
    c.encode("letterSpacing", k.letterSpacing);
}

Text2DUnitKeyframe decodeValue(const Decoder& decoder, CodingTag<Text2DUnitKeyframe>) {
    auto c = decoder.keyed();
    Text2DUnitKeyframe k;
    k.id = c.decode<Uuid>("id");
    k.time = c.decode<double>("time");
    k.opacity = c.decode<double>("opacity");
    k.textBlur = c.decode<double>("textBlur");
    k.x = c.decode<double>("x");
    k.y = c.decode<double>("y");
    k.scale = c.decode<double>("scale");
    k.lineHeight = c.decode<double>("lineHeight");
    k.letterSpacing = c.decode<double>("letterSpacing");
    return k;
}

void encodeValue(Encoder& encoder, const Text2DUnit& u) {
    auto c = encoder.keyed();
    c.encode("id", u.id);
    encodeRaw(c, "contentKind", u.contentKind, kKinds);
    encodeRaw(c, "renderPlacement", u.renderPlacement, kPlacements);
    c.encode("rendersIn3D", u.rendersIn3D);
    c.encodeIfPresent("worldAnchor", u.worldAnchor);
    c.encodeIfPresent("worldOrientation", u.worldOrientation);
    c.encodeIfPresent("worldUnitsPerPoint", u.worldUnitsPerPoint);
    c.encode("worldScale", u.worldScale);
    c.encode("depthOffset", u.depthOffset);
    c.encode("rotationX", u.rotationX);
    c.encode("rotationY", u.rotationY);
    c.encode("rotationZ", u.rotationZ);
    c.encode("extrusion", u.extrusion);
    c.encodeIfPresent("extrusionColorHex", u.extrusionColorHex);
    c.encode("text", u.text);
    c.encodeIfPresent("imageData", u.imageData);
    c.encodeIfPresent("imageName", u.imageName);
    c.encodeIfPresent("imageWidth", u.imageWidth);
    c.encodeIfPresent("imageHeight", u.imageHeight);
    c.encode("imageCornerRadius", u.imageCornerRadius);
    c.encode("imageGlassRevealEnabled", u.imageGlassRevealEnabled);
    c.encode("imageGlassRevealDuration", u.imageGlassRevealDuration);
    c.encode("imageGlassRevealDistortion", u.imageGlassRevealDistortion);
    c.encode("imageGlassRevealRoundness", u.imageGlassRevealRoundness);
    c.encode("imageRevision", u.imageRevision);
    c.encodeIfPresent("overlayVideo", u.overlayVideo);
    c.encodeIfPresent("overlayVideoAudio", u.overlayVideoAudio);
    c.encode("start", u.start);
    c.encode("duration", u.duration);
    c.encodeIfPresent("trackID", u.trackID);
    encodeRaw(c, "animationPreset", u.animationPreset, kPresets);
    encodeRaw(c, "animationSplit", u.animationSplit, kSplits);
    encodeRaw(c, "animationDirection", u.animationDirection, kDirections);
    encodeRaw(c, "animationExit", u.animationExit, kExits);
    c.encode("animationClip", u.animationClip);
    c.encode("animationRandomTypingSpeed", u.animationRandomTypingSpeed);
    c.encode("animationSpeed", u.animationSpeed);
    c.encode("animationStagger", u.animationStagger);
    c.encode("animationIntensity", u.animationIntensity);
    c.encode("animationInDuration", u.animationInDuration);
    c.encode("animationOutDuration", u.animationOutDuration);
    c.encode("animationDelay", u.animationDelay);
    c.encode("animationLastWordDelay", u.animationLastWordDelay);
    c.encode("animationStartScale", u.animationStartScale);
    c.encode("animationEndScale", u.animationEndScale);
    c.encode("animationBlurAmount", u.animationBlurAmount);
    c.encode("animationDistance", u.animationDistance);
    c.encode("animationWordRevealPoint", u.animationWordRevealPoint);
    c.encode("keyframes", u.keyframes);
    c.encode("propertyTimings", u.propertyTimings);
    c.encode("easingName", u.easingName);
    c.encode("fontName", u.fontName);
    c.encode("fontSize", u.fontSize);
    c.encodeIfPresent("textBoxWidth", u.textBoxWidth);
    c.encodeIfPresent("textBoxHeight", u.textBoxHeight);
    c.encode("lineHeight", u.lineHeight);
    c.encode("letterSpacing", u.letterSpacing);
    encodeRaw(c, "horizontalAlignment", u.horizontalAlignment, kAlignments);
    c.encode("fillColorHex", u.fillColorHex);
    c.encode("textBackgroundEnabled", u.textBackgroundEnabled);
    c.encode("textBackgroundColorHex", u.textBackgroundColorHex);
    c.encode("opacity", u.opacity);
    c.encode("opacityEnd", u.opacityEnd);
    c.encode("textBlur", u.textBlur);
    c.encode("textBlurEnd", u.textBlurEnd);
    c.encode("x", u.x);
    c.encode("xEnd", u.xEnd);
    c.encode("y", u.y);
    c.encode("yEnd", u.yEnd);
    c.encode("scale", u.scale);
    c.encode("scaleEnd", u.scaleEnd);
    c.encode("lineHeightEnd", u.lineHeightEnd);
    c.encode("letterSpacingEnd", u.letterSpacingEnd);
    c.encode("shadowEnabled", u.shadowEnabled);
    c.encode("shadowOpacity", u.shadowOpacity);
    c.encode("shadowBlur", u.shadowBlur);
    c.encode("shadowOffsetX", u.shadowOffsetX);
    c.encode("shadowOffsetY", u.shadowOffsetY);
}

Text2DUnit decodeValue(const Decoder& decoder, CodingTag<Text2DUnit>) {
    auto c = decoder.keyed();
    Text2DUnit u;
    if (auto id = c.decodeIfPresent<Uuid>("id")) u.id = *id;
    u.contentKind = decodeRawIfPresent(c, "contentKind", kKinds, "Text2DContentKind").value_or(Text2DContentKind::text);
    u.renderPlacement = decodeRawIfPresent(c, "renderPlacement", kPlacements, "Text2DRenderPlacement")
                            .value_or(Text2DRenderPlacement::inFrontOf3DDevices);
    u.rendersIn3D = c.decodeOr("rendersIn3D", false);
    u.worldAnchor = c.decodeIfPresent<std::vector<double>>("worldAnchor");
    u.worldOrientation = c.decodeIfPresent<std::vector<double>>("worldOrientation");
    u.worldUnitsPerPoint = c.decodeIfPresent<double>("worldUnitsPerPoint");
    u.worldScale = c.decodeOr("worldScale", 1.0);
    // Older documents pushed a placed item along its own z axis; that offset is folded into the
    // anchor now, and the field itself always reads back as 0.
    if (auto offset = c.decodeIfPresent<double>("depthOffset")) {
        if (*offset != 0 && std::isfinite(*offset) && u.worldAnchor && u.worldAnchor->size() == 3 && u.worldOrientation &&
            u.worldOrientation->size() == 4) {
            const float qx = static_cast<float>((*u.worldOrientation)[0]), qy = static_cast<float>((*u.worldOrientation)[1]);
            const float qz = static_cast<float>((*u.worldOrientation)[2]), qw = static_cast<float>((*u.worldOrientation)[3]);
            const float vz = static_cast<float>(*offset);
            // t = 2 (q × v) with v = (0, 0, vz); moved = v + w t + q × t.
            const float tx = 2 * (qy * vz), ty = 2 * (-qx * vz), tz = 0;
            const float mx = 0 + qw * tx + (qy * tz - qz * ty);
            const float my = 0 + qw * ty + (qz * tx - qx * tz);
            const float mz = vz + qw * tz + (qx * ty - qy * tx);
            (*u.worldAnchor)[0] += mx;
            (*u.worldAnchor)[1] += my;
            (*u.worldAnchor)[2] += mz;
        }
    }
    u.depthOffset = 0;
    u.rotationX = c.decodeOr("rotationX", 0.0);
    u.rotationY = c.decodeOr("rotationY", 0.0);
    u.rotationZ = c.decodeOr("rotationZ", 0.0);
    u.extrusion = c.decodeOr("extrusion", 0.0);
    u.extrusionColorHex = c.decodeIfPresent<std::string>("extrusionColorHex");
    u.text = c.decodeOr<std::string>("text", "");
    u.imageData = c.decodeIfPresent<std::vector<std::uint8_t>>("imageData");
    u.imageName = c.decodeIfPresent<std::string>("imageName");
    u.imageWidth = c.decodeIfPresent<double>("imageWidth");
    u.imageHeight = c.decodeIfPresent<double>("imageHeight");
    u.imageCornerRadius = c.decodeOr("imageCornerRadius", 0.0);
    u.imageGlassRevealEnabled = c.decodeOr("imageGlassRevealEnabled", false);
    u.imageGlassRevealDuration = c.decodeOr("imageGlassRevealDuration", 1.4);
    u.imageGlassRevealDistortion = c.decodeOr("imageGlassRevealDistortion", 100.0);
    u.imageGlassRevealRoundness = c.decodeOr("imageGlassRevealRoundness", 52.0);
    if (auto revision = c.decodeIfPresent<Uuid>("imageRevision")) u.imageRevision = *revision;
    u.overlayVideo = c.decodeIfPresent<EmbeddedOverlayVideo>("overlayVideo");
    u.overlayVideoAudio = c.decodeIfPresent<OverlayVideoAudio>("overlayVideoAudio");
    u.start = c.decode<double>("start");
    u.duration = c.decode<double>("duration");
    u.trackID = c.decodeIfPresent<Uuid>("trackID");
    u.animationPreset = Pr::none;
    if (auto preset = c.decodeIfPresent<std::string>("animationPreset"))
        u.animationPreset = text2DAnimationPresetFromRawValue(*preset).value_or(Pr::none);
    // Text items saved before the split existed get their blur-in and shrink-in parameters refreshed.
    const bool refreshLegacyPreset = u.contentKind == Text2DContentKind::text && !c.contains("animationSplit") &&
                                     (u.animationPreset == Pr::blurIn || u.animationPreset == Pr::scaleIn);
    u.animationSplit = decodeRawIfPresent(c, "animationSplit", kSplits, "Text2DAnimationSplit").value_or(defaultSplit(u.animationPreset));
    u.animationDirection = decodeRawIfPresent(c, "animationDirection", kDirections, "Text2DAnimationDirection")
                               .value_or(Text2DAnimationDirection::up);
    u.animationExit = decodeRawIfPresent(c, "animationExit", kExits, "Text2DAnimationExit").value_or(Text2DAnimationExit::automatic);
    u.animationClip = c.decodeOr("animationClip", true);
    u.animationRandomTypingSpeed = c.decodeOr("animationRandomTypingSpeed", false);
    u.animationSpeed = c.decodeOr("animationSpeed", 0.5);
    u.animationStagger = c.decodeOr("animationStagger", 0.5);
    u.animationIntensity = c.decodeOr("animationIntensity", 0.5);
    u.animationInDuration = c.decodeOr("animationInDuration", 0.5);
    u.animationOutDuration = c.decodeOr("animationOutDuration", 0.5);
    u.animationDelay = c.decodeOr("animationDelay", 0.2);
    u.animationLastWordDelay = c.decodeOr("animationLastWordDelay", 0.0);
    u.animationStartScale = c.decodeOr("animationStartScale", 0.6);
    u.animationEndScale = c.decodeOr("animationEndScale", 1.4);
    u.animationBlurAmount = c.decodeOr("animationBlurAmount", 12.0);
    u.animationDistance = c.decodeOr("animationDistance", 80.0);
    u.animationWordRevealPoint = c.decodeOr("animationWordRevealPoint", 0.5);
    u.keyframes = c.decodeOr<std::vector<Text2DUnitKeyframe>>("keyframes", {});
    u.propertyTimings = TimelinePropertyTiming::indexedCopies(c.decodeOr<TimelinePropertyTimings>("propertyTimings", {}));
    u.easingName = c.decodeOr<std::string>("easingName", Easing::all().empty() ? "Ease In Out" : Easing::defaultName());
    u.fontName = c.decodeOr<std::string>("fontName", "HelveticaNeue-Bold");
    u.fontSize = c.decodeOr("fontSize", 160.0);
    u.textBoxWidth = c.decodeIfPresent<double>("textBoxWidth");
    u.textBoxHeight = c.decodeIfPresent<double>("textBoxHeight");
    u.lineHeight = c.decodeOr("lineHeight", 1.2);
    u.letterSpacing = c.decodeOr("letterSpacing", 0.0);
    u.horizontalAlignment = decodeRawIfPresent(c, "horizontalAlignment", kAlignments, "Text2DHorizontalAlignment")
                                .value_or(Text2DHorizontalAlignment::center);
    u.fillColorHex = c.decodeOr<std::string>("fillColorHex", "#FFFFFF");
    u.textBackgroundEnabled = c.decodeOr("textBackgroundEnabled", false);
    u.textBackgroundColorHex = c.decodeOr<std::string>("textBackgroundColorHex", "#000000");
    u.opacity = c.decodeOr("opacity", 1.0);
    u.opacityEnd = c.decodeOr("opacityEnd", u.opacity);
    u.textBlur = c.decodeOr("textBlur", 0.0);
    u.textBlurEnd = c.decodeOr("textBlurEnd", u.textBlur);
    u.x = c.decodeOr("x", 0.0);
    u.xEnd = c.decodeOr("xEnd", u.x);
    u.y = c.decodeOr("y", 0.0);
    u.yEnd = c.decodeOr("yEnd", u.y);
    u.scale = c.decodeOr("scale", 1.0);
    u.scaleEnd = c.decodeOr("scaleEnd", u.scale);
    u.lineHeightEnd = c.decodeOr("lineHeightEnd", u.lineHeight);
    u.letterSpacingEnd = c.decodeOr("letterSpacingEnd", u.letterSpacing);
    u.shadowEnabled = c.decodeOr("shadowEnabled", false);
    u.shadowOpacity = c.decodeOr("shadowOpacity", 0.55);
    u.shadowBlur = c.decodeOr("shadowBlur", 0.0);
    u.shadowOffsetX = c.decodeOr("shadowOffsetX", 2.0);
    u.shadowOffsetY = c.decodeOr("shadowOffsetY", -2.0);
    if (refreshLegacyPreset) u.applyAnimationPreset(u.animationPreset);
    return u;
}

}  // namespace pivora
