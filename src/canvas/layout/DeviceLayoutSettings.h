// The parameters of the multi-device arrangements: grids, rows and columns (`GridLayoutSettings`)
// and circles (`CircleLayoutSettings`). In-memory values only: each window starts from the
// defaults and nothing is written into the document.
#pragma once

namespace pivora {

struct Double3 {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Double3&, const Double3&) = default;
};

struct GridLayoutSettings {
    enum class LayoutMode { grid, row, column };
    double spacing = 1.0;      // added to the measured width and height for the pitch
    Double3 rotation;          // Euler angles (radians) of every device
    Double3 rotationOffset;    // device i turns by rotationOffset × 0.1 × i more
    Double3 positionOffset;    // device i moves by positionOffset × 0.1 × i
    LayoutMode layoutMode = LayoutMode::grid;

    static const GridLayoutSettings& defaultSettings() {
        static const GridLayoutSettings settings{};
        return settings;
    }
    friend bool operator==(const GridLayoutSettings&, const GridLayoutSettings&) = default;
};

struct CircleLayoutSettings {
    double radius = 10.0;
    double circleFullness = 100.0;     // percent of a turn the devices spread over
    double individualRotation = 50.0;  // hundredths of a half turn about the vertical axis
    Double3 rotation{0.0, 50.0, 0.0};  // x and z as given; y added to each device's turn
    Double3 positionOffset;            // device i moves by positionOffset × i
    friend bool operator==(const CircleLayoutSettings&, const CircleLayoutSettings&) = default;
};

}  // namespace pivora
