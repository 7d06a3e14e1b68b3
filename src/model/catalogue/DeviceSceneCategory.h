// DeviceSceneCategory: the closed set of tags that classify the device scenes of the catalogue. A
// catalogue entry carries a list of them; the store selects scenes by membership, the start
// window's category picker lists `allCases` with each case's title and symbol image, and the size
// classes of templates are decided from an entry's categories.
#pragma once

#include <string>
#include <vector>

namespace pivora {

enum class DeviceSceneCategory { iphone, phone, multi, generic, tablet, desktop, homeview, android, laptop, watch };

// All ten cases in declaration order (the picker's order).
const std::vector<DeviceSceneCategory>& allDeviceSceneCategories();
// The title shown by the picker ("iPhone", "Phone", …); also the category's identity.
std::string name(DeviceSceneCategory category);
inline std::string id(DeviceSceneCategory category) { return name(category); }
// The symbol image name shown beside the title.
std::string imageName(DeviceSceneCategory category);

}  // namespace pivora
