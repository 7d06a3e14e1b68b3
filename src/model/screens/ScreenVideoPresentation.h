// How the content of a device screen is presented: filling the screen and scrolling (`scroll`), or
// inside a window placed on the screen or desktop (`window`) at a scale and offset. A screen-content
// clip carries one for the screen itself and one for a simulated desktop. Decoded values are not
// clamped; every user builds the clamped presentation first.
#pragma once

#include <optional>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

struct ContentWindowPlacement {
    double scale = 1;    // 0.1 ... 3 once clamped
    double offsetX = 0;  // -1 ... 1, fraction of the screen width
    double offsetY = 0;  // -1 ... 1, fraction of the screen height
    friend bool operator==(const ContentWindowPlacement&, const ContentWindowPlacement&) = default;
};

struct ScreenVideoPresentation {
    enum class Mode { scroll, window };
    Mode mode = Mode::window;
    ContentWindowPlacement placement;

    // Window mode with the neutral placement (scale 1, offsets 0).
    static ScreenVideoPresentation neutral() { return {}; }
    // Scale clamped to 0.1 ... 3 (not finite: 1), offsets to -1 ... 1 (not finite: 0).
    static ScreenVideoPresentation clamped(Mode mode, double scale, double offsetX, double offsetY);
    // The presentation of a video newly added to a computer or monitor screen, or none for unusable
    // sizes: scroll unless the aspects differ by more than 10 % and the video is smaller than 90 %
    // of the (turned) screen in both sides, then a window at the video's relative size.
    static std::optional<ScreenVideoPresentation> defaultForVideo(int quarterTurns, double videoWidth,
                                                                  double videoHeight, double screenWidth,
                                                                  double screenHeight);

    friend bool operator==(const ScreenVideoPresentation&, const ScreenVideoPresentation&) = default;
};

// "mode" ("scroll" or "window") and "placement" {"scale", "offsetX", "offsetY"}, all required.
void encodeValue(Encoder& encoder, const ScreenVideoPresentation& value);
ScreenVideoPresentation decodeValue(const Decoder& decoder, CodingTag<ScreenVideoPresentation>);

}  // namespace pivora
