// The colour value operations every layer shares, over the one colour type `pivora::Color`:
//
// - hex text: `hexString` writes "#RRGGBB" (upper case, alpha dropped), the form in which documents
//   keep case and band colours and in which overlay, job and command colours travel;
//   `colorFromHexString` is its strict reader (optional "#", 3 or 6 digits, anything else opaque
//   black); `colorFromHexStringLenient` is the second, forgiving reader (3, 6 or 8 digits with alpha
//   first) from which the named accent colours are made;
// - the coded colour: the keyed JSON record "red", "green", "blue", "alpha", "extended" and, for
//   colours outside sRGB, "profile" (ICC bytes as Base64), written by `encodeValue` and read by
//   `decodeValue` below, which the shared coding helpers find, so a Color codes like any value;
// - `ColorMixer`: two colours and a ratio, compared and hashed by value.
//
// Colours outside sRGB carry their ICC profile bytes; profiles are opened with lcms2 only where a
// conversion or a question about the space is needed. Everything here is a pure function, safe on
// any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/Color.h"

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

// Strict hex reader: drops one leading "#", then reads exactly 3 (RGB, each digit doubled) or 6
// (RRGGBB) hexadecimal digits into an opaque sRGB colour. Any other length, or a character that
// is not a hexadecimal digit, gives opaque black; it never fails.
Color colorFromHexString(std::string_view text);

// "#RRGGBB" with upper-case digits: the colour converted to sRGB (kept as it is when it cannot be
// converted), each component times 255 rounded half away from zero and limited to 0...255.
// Alpha is not written.
std::string hexString(const Color& color);

// Lenient hex reader: strips every character that is neither a letter nor a digit from both ends,
// reads a hexadecimal number from the start (an optional 0x is skipped, reading stops at the first
// non-digit, nothing read is 0) and picks the form by the stripped text's length: 3 RGB, 6 RRGGBB,
// 8 AARRGGBB (alpha first). Any other length gives the nearly invisible (1, 1, 0, 1)/255.
Color colorFromHexStringLenient(std::string_view text);

// The named accent colours: opaque sRGB, made once on first use.
const Color& lavenderAccent();    // D0ACF2
const Color& greenAccent();       // 74AB59
const Color& skyBlueAccent();     // 92CAFF
const Color& orangeAccent();      // E36735
const Color& redOrangeAccent();   // E26931

// The colour in sRGB (no profile). A colour already in sRGB comes back unchanged; one whose
// profile is an RGB or grey ICC profile is converted (a grey colour's level is its `red`). Throws
// pivora::Error when the profile cannot be read or is of another kind.
Color colorConvertedToSRGB(const Color& color);

// Whether the ICC profile bytes describe an RGB space, a grey space, something else, or cannot be
// read at all.
enum class IccProfileKind { rgb, gray, other, unreadable };
IccProfileKind iccProfileKind(const std::string& iccProfile);

// ICC profile bytes of Display P3 (P3 primaries, D65 white, the sRGB transfer curve). The bytes are
// the same in every run, so colours made with them compare equal across documents.
const std::string& displayP3IccProfile();

// A colour in Display P3 with the given components.
Color displayP3Color(double red, double green, double blue, double alpha = 1);

// The coded colour, through the shared coding helpers (toJSON/fromJSON, keyed containers).
// Encoding fails with an invalid-value EncodingError "Color cannot be represented as RGB" when the
// colour's profile is neither RGB nor convertible to sRGB. Decoding fails with the decoder's
// standard errors for missing or mistyped keys, with a data-corrupted DecodingError "Color requires
// finite components" at "red", or "Color requires an RGB profile" at "profile". Profile bytes that
// are not a readable ICC profile are not an error: sRGB is used.
void encodeValue(Encoder& encoder, const Color& color);
Color decodeValue(const Decoder& decoder, CodingTag<Color>);

// A hash consistent with Color's equality (negative zero hashes as positive zero).
std::size_t colorHash(const Color& color);

// Two colours and the ratio between them; the gradient colour interpolator of material contents
// computes the mixed colour from it and caches by it.
struct ColorMixer {
    Color c1;            // the colour at ratio 0
    Color c2;            // the colour at ratio 1
    double ratio = 0;

    friend bool operator==(const ColorMixer& a, const ColorMixer& b) {
        return a.c1 == b.c1 && a.ratio == b.ratio && a.c2 == b.c2;
    }
};

std::size_t colorMixerHash(const ColorMixer& mixer);

}  // namespace pivora

template <>
struct std::hash<pivora::ColorMixer> {
    std::size_t operator()(const pivora::ColorMixer& mixer) const { return pivora::colorMixerHash(mixer); }
};
