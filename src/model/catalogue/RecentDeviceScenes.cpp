#include "model/catalogue/RecentDeviceScenes.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace pivora {

std::vector<std::string> recentDeviceScenes(const UserDefaults& defaults) {
    return defaults.stringArrayForKey(kRecentDeviceScenesKey).value_or(std::vector<std::string>{});
}

std::vector<std::string> recentDeviceScenes() { return recentDeviceScenes(UserDefaults::standard()); }

void recordRecentItem(UserDefaults& defaults, const std::string& name) {
    auto list = recentDeviceScenes(defaults);
    std::string previous;
    for (const auto& entry : list) previous += (previous.empty() ? "" : ", ") + entry;
    logDebug("rct: prev: ", "[" + previous + "]");
    std::erase(list, name);
    if (list.size() > kRecentDeviceScenesLimit - 1) list.resize(kRecentDeviceScenesLimit - 1);
    list.insert(list.begin(), name);
    defaults.setStringArray(kRecentDeviceScenesKey, list);
}

void recordRecentItem(const std::string& name) { recordRecentItem(UserDefaults::standard(), name); }

}  // namespace pivora
