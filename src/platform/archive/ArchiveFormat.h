// Names shared by the archiver and the unarchiver: the platform's keyed-archive vocabulary and the
// class and key names of our own value forms. Private to this folder.
#pragma once

namespace pivora::archive_detail {

inline constexpr const char* archiverName = "NSKeyedArchiver";
inline constexpr unsigned archiveVersion = 100000;
inline constexpr const char* nullMarker = "$null";

// Colours use the platform's public keyed form: a colour-space code and the components as text.
// Code 1 (calibrated RGB) is what we write; 2 (device RGB) reads the same. 3 and 4 are the white
// spaces (one level). A colour carried with an ICC profile adds a colour-space object holding the
// profile; `extendedRange` has no public key, so it gets one of ours, written only when set.
inline constexpr int colorSpaceCalibratedRGB = 1;
inline constexpr int colorSpaceDeviceRGB = 2;
inline constexpr int colorSpaceCalibratedWhite = 3;
inline constexpr int colorSpaceDeviceWhite = 4;
inline constexpr const char* colorExtendedRangeKey = "PivoraExtendedRange";

// Boxed vectors and images have no widely documented keyed form, so they use class and key names
// of our own, the same everywhere.
inline constexpr const char* vectorClassName = "PivoraVectorValue";
inline constexpr const char* vectorCountKey = "count";
inline constexpr const char* vectorComponentKeys[4] = {"x", "y", "z", "w"};
inline constexpr const char* imageClassName = "PivoraImageValue";
inline constexpr const char* imageDataKey = "imageData";

}  // namespace pivora::archive_detail
