#include "model/catalogue/DeviceCaseColorPresets.h"

#include <array>
#include <initializer_list>

namespace pivora {

namespace {

std::vector<Color> colorList(std::initializer_list<std::array<double, 3>> components) {
    std::vector<Color> colors;
    for (const auto& c : components) colors.push_back(Color::srgb(c[0], c[1], c[2], 1));
    return colors;
}

}  // namespace

const std::vector<Color>& iPhone12ProColors() {
    static const auto colors = colorList({{0.969, 0.952, 0.942}, {0.187, 0.177, 0.210}, {0.082, 0.295, 0.432},
                                          {0.856, 0.942, 0.842}, {0.735, 0.713, 0.908}, {0.852, 0.242, 0.242}});
    return colors;
}

const std::vector<Color>& macbookAir2018Colors() {
    static const auto colors = colorList({{0.699, 0.706, 0.721}, {0.699, 0.706, 0.721}, {0.877, 0.887, 0.884}});
    return colors;
}

const std::vector<Color>& macbook16Colors() {
    static const std::vector<Color> colors(macbookAir2018Colors().begin() + 1, macbookAir2018Colors().end());
    return colors;
}

const std::vector<Color>& iPhone11ProColors() {
    static const auto colors = colorList({{0.969, 0.952, 0.942}, {0.187, 0.177, 0.210}, {0.082, 0.295, 0.432},
                                          {0.681, 0.880, 0.803}, {1.000, 0.901, 0.503}, {1.000, 0.901, 0.503},
                                          {0.852, 0.242, 0.242}});
    return colors;
}

const std::vector<Color>& pixel4aColors() {
    static const auto colors = colorList({{0.824, 0.904, 0.973}, {0.182, 0.182, 0.182}});
    return colors;
}

}  // namespace pivora
