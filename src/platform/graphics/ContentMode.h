// How a picture fills an area: fitted inside it, covering it or stretched to it. The geometry is
// kept here, free of Qt, so that the model, the renders and the inspectors agree on one answer.
#pragma once

#include "platform/foundation/Geometry.h"

#include <array>
#include <optional>
#include <string>

namespace pivora {

enum class PivoraContentMode { fit = 0, fill = 1, stretch = 2 };

inline constexpr std::array<PivoraContentMode, 3> allPivoraContentModes{
    PivoraContentMode::fit, PivoraContentMode::fill, PivoraContentMode::stretch};

// The label a picker shows ("Scale to fit", "Scale to fill", "Stretch").
std::string contentModeLabel(PivoraContentMode mode);

// 0, 1 or 2 give a mode; any other integer gives none.
std::optional<PivoraContentMode> contentModeFromRawValue(long long rawValue);

// Where a picture of `imageSize` lands inside `area` in the given mode: fit and fill keep the
// picture's aspect ratio and centre it (fill may overflow the area), stretch covers the area
// exactly. An empty picture size gives the area itself.
Rect contentModeRect(PivoraContentMode mode, Size imageSize, Rect area);

}  // namespace pivora
