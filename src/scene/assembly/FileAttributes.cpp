#include "scene/assembly/FileAttributes.h"

#include <cmath>
#include <filesystem>

#include "util/TextFormatting.h"

namespace pivora {

namespace fs = std::filesystem;

std::optional<std::string> fileSizeAtURL(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error) return std::nullopt;
    return formatByteCount(double(size));
}

std::optional<std::chrono::system_clock::time_point> fileModificationDate(const std::string& path) {
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return std::chrono::file_clock::to_sys(time);
}

std::optional<std::string> relativeModificationDescription(const std::string& path,
                                                           std::chrono::system_clock::time_point now) {
    const auto date = fileModificationDate(path);
    if (!date) return std::nullopt;
    const double seconds = std::chrono::duration<double>(*date - now).count();
    const double magnitude = std::abs(seconds);
    if (magnitude < 1) return std::string("now");
    struct Unit {
        double seconds;
        const char* name;
    };
    static const Unit units[] = {{365.0 * 86400, "year"}, {30.0 * 86400, "month"}, {7.0 * 86400, "week"},
                                 {86400, "day"},          {3600, "hour"},          {60, "minute"},
                                 {1, "second"}};
    for (const auto& unit : units) {
        if (magnitude < unit.seconds) continue;
        const auto count = static_cast<long long>(std::floor(magnitude / unit.seconds));
        const std::string amount = std::to_string(count) + " " + unit.name + (count == 1 ? "" : "s");
        return seconds < 0 ? amount + " ago" : "in " + amount;
    }
    return std::string("now");
}

std::vector<double> flatValues(const glm::mat4& matrix) {
    std::vector<double> values;
    values.reserve(16);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) values.push_back(matrix[column][row]);
    return values;
}

glm::mat4 matrixFromFlatValues(const std::vector<double>& values) {
    glm::mat4 matrix(1.0f);
    if (values.size() < 16) return matrix;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) matrix[column][row] = float(values[size_t(column * 4 + row)]);
    return matrix;
}

}  // namespace pivora
