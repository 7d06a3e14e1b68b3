// Plain 2D geometry and media-time value types shared by every layer. Each concept is defined
// here once; Qt and glm conversions live at the edges that need them.
#pragma once

#include <cmath>
#include <cstdint>

namespace pivora {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    bool isEmpty() const { return size.isEmpty(); }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A rational media time (value / timescale seconds), as media containers count time.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 600;

    static MediaTime fromSeconds(double seconds, int32_t timescale = 600) {
        return {static_cast<int64_t>(std::llround(seconds * timescale)), timescale};
    }
    double seconds() const { return timescale == 0 ? 0.0 : static_cast<double>(value) / timescale; }
    friend bool operator==(const MediaTime& a, const MediaTime& b) {
        return static_cast<__int128>(a.value) * b.timescale == static_cast<__int128>(b.value) * a.timescale;
    }
};

}  // namespace pivora
