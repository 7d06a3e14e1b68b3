// Small facts about files the user sees (size as text, modification date and how long ago it was)
// and the flat 16-number form in which coded keyframes keep 4 × 4 matrices.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

namespace pivora {

// "0 bytes", "2 KB", ...; none when the file cannot be examined.
std::optional<std::string> fileSizeAtURL(const std::string& path);
std::optional<std::chrono::system_clock::time_point> fileModificationDate(const std::string& path);
// "5 minutes ago", "in 2 days", "now"; none without a modification date.
std::optional<std::string> relativeModificationDescription(const std::string& path,
                                                           std::chrono::system_clock::time_point now =
                                                               std::chrono::system_clock::now());

// The matrix elements in memory order m11, m12, m13, m14, m21, … m44 (each row of the scene's
// row-vector convention is one column of ours).
std::vector<double> flatValues(const glm::mat4& matrix);
// From at least 16 values in the same order; values after the 16th are ignored. Fewer than 16
// values give the identity.
glm::mat4 matrixFromFlatValues(const std::vector<double>& values);

}  // namespace pivora
