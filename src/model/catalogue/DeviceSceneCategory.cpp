#include "model/catalogue/DeviceSceneCategory.h"

namespace pivora {

namespace {

struct CategoryRow {
    DeviceSceneCategory category;
    const char* title;
    const char* image;
};

constexpr CategoryRow kCategories[] = {
    {DeviceSceneCategory::iphone, "iPhone", "iphone"},
    {DeviceSceneCategory::phone, "Phone", "rectangle.portrait.fill"},
    {DeviceSceneCategory::multi, "Multi", "ipad.and.iphone"},
    {DeviceSceneCategory::generic, "Generic", "rectangle.portrait.fill"},
    {DeviceSceneCategory::tablet, "Tablet", "ipad.rear.camera"},
    {DeviceSceneCategory::desktop, "Desktop", "desktopcomputer"},
    {DeviceSceneCategory::homeview, "HomeView", "hifispeaker"},
    {DeviceSceneCategory::android, "Android", "rectangle.portrait.fill"},
    {DeviceSceneCategory::laptop, "Laptop", "laptopcomputer"},
    {DeviceSceneCategory::watch, "Watch", "applewatch"},
};

const CategoryRow& row(DeviceSceneCategory category) { return kCategories[static_cast<int>(category)]; }

}  // namespace

const std::vector<DeviceSceneCategory>& allDeviceSceneCategories() {
    static const std::vector<DeviceSceneCategory> all = [] {
        std::vector<DeviceSceneCategory> cases;
        for (const auto& r : kCategories) cases.push_back(r.category);
        return cases;
    }();
    return all;
}

std::string name(DeviceSceneCategory category) { return row(category).title; }
std::string imageName(DeviceSceneCategory category) { return row(category).image; }

}  // namespace pivora
