// Small constants and pure functions that live beside the export code but serve other features: the
// colour wells' activation notification name, the days since the last NPS survey, the picker symbol
// and name of each device scene category, and the canvas hit filter that finds the device (and the
// label) under the pointer.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pivora {

class Node;
class UserDefaults;

// "app.vesko.colorwell.wantsActive": every embedded colour well posts it when pressed and, on
// hearing it, stops being the active one.
const std::string& colorWellWantsActiveNotification();

// Whole calendar days since the NPS survey was last shown (user default "lnpsd", seconds since
// 1970); none when it never was. `now` is seconds since 1970.
std::optional<long long> daysSinceLastNPSSurvey(const UserDefaults& defaults, double now);
std::optional<long long> daysSinceLastNPSSurvey();

enum class DeviceSceneCategory { iphone, phone, multi, generic, tablet, desktop, homeview, android, laptop, watch };
const std::vector<DeviceSceneCategory>& allDeviceSceneCategories();
std::string imageName(DeviceSceneCategory category);  // the symbol a category picker shows
std::string name(DeviceSceneCategory category);       // the display name, also the identity

// From hit nodes (nearest first): the first device root (a direct child of the "Devices" group) that
// a hit lies in, with the name of the label (a direct child of a "Labels" group) on the way, if any.
// Nodes whose name contains "shadow" are skipped.
struct DeviceHit {
    std::shared_ptr<Node> device;
    std::optional<std::string> labelName;
};
std::optional<DeviceHit> firstDeviceNodeAmongHits(const std::vector<std::shared_ptr<Node>>& nodes);

}  // namespace pivora
