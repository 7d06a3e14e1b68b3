// DeviceSceneStore: the one holder, for the whole process, of the built-in catalogue of device
// scenes. `shared()` makes it on first access (thread-safe) and loads the catalogue at once; it then
// lives until the process ends. Whatever needs a scene entry by name, by category or by template
// size class asks it. Lookups are linear walks over about ninety entries and never fail: a missing
// entry is nullopt or an empty list. The store itself takes no lock; `loadBuiltInScenes` replaces the
// list and is meant for the main thread.
#pragma once

#include "model/scene/SceneSizeClass.h"
#include "model/catalogue/DeviceSceneCategory.h"
#include "platform/foundation/Published.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

// The home-screen family of a device; the declaration order is the family order of the shortcuts.
enum class HomeDeviceFamily { iphone, macbook, monitor, ipad, appleWatch, phone, tablet, watch, computer, homeview, other, browser };

// One catalogue entry. Every built-in entry is a cloud scene, fetched (here: generated) on demand.
struct CloudDeviceSceneStoreItem {
    std::string name;  // the scene's key
    std::string displayName;
    std::vector<DeviceSceneCategory> categories;
    int64_t sortPriority = 500;  // lower first
    HomeDeviceFamily homeDeviceFamily = HomeDeviceFamily::other;
    std::optional<int64_t> homeModelDate;  // year × 100 + month
    bool isCloudScene = true;

    bool hasCategory(DeviceSceneCategory category) const;
    friend bool operator==(const CloudDeviceSceneStoreItem&, const CloudDeviceSceneStoreItem&) = default;
};
using DeviceSceneStoreItem = CloudDeviceSceneStoreItem;

// Whether the entry fits a template size class, decided from its categories alone.
bool matchesSizeClass(const DeviceSceneStoreItem& item, SceneSizeClass::SizeClass sizeClass);

class DeviceSceneStore : public ObservableObject {
public:
    static DeviceSceneStore& shared();
    // A store with the catalogue loaded; `shared()` is the one the application uses.
    DeviceSceneStore();

    bool scenesLoaded() const { return m_scenesLoaded; }
    const std::vector<DeviceSceneStoreItem>& deviceScenes() const { return m_deviceScenes; }

    // Replaces the list with the ninety built-in entries in catalogue order.
    void loadBuiltInScenes();

    // The first entry whose name or display name equals `name` ignoring case and diacritics, else a
    // matching colour variant of the "Pixel Watch 4 45 mm", else nullopt.
    std::optional<DeviceSceneStoreItem> findScene(const std::string& name) const;
    std::optional<DeviceSceneStoreItem> firstSceneInCategory(DeviceSceneCategory category) const;
    std::vector<DeviceSceneStoreItem> scenesMatchingSizeClass(SceneSizeClass::SizeClass sizeClass) const;
    // The entry `makeDeviceScene` turns into a scene: the first whose lower-cased name equals the
    // lower-cased `name` (display names and variants play no part).
    std::optional<DeviceSceneStoreItem> sceneEntryNamed(const std::string& name) const;

    // The start window's grid: newest devices of six families first, duplicates by name removed.
    static std::vector<DeviceSceneStoreItem> sceneGridOrder(const std::vector<DeviceSceneStoreItem>& items);
    // The template store's shortcuts: up to two newest devices of five families first.
    static std::vector<DeviceSceneStoreItem> deviceShortcutOrder(const std::vector<DeviceSceneStoreItem>& items);
    // The colour variant entry of the "Pixel Watch 4 45 mm" for a colour ("Obsidian", …).
    static DeviceSceneStoreItem watchColourVariant(const std::string& colour);

    // Run on the main queue 20 s after the shared store is made (the downloaded-scene refresh);
    // installed by scene assembly at start-up. Empty: nothing is scheduled.
    static std::function<void()>& sceneRefresh();

private:
    bool m_scenesLoaded = false;
    std::vector<DeviceSceneStoreItem> m_deviceScenes;
};

// Orderings shared by the store's views (all sorts are stable).
bool priorityOrder(const DeviceSceneStoreItem& a, const DeviceSceneStoreItem& b);
bool modelDateOrder(const DeviceSceneStoreItem& a, const DeviceSceneStoreItem& b);
bool familyOrder(const DeviceSceneStoreItem& a, const DeviceSceneStoreItem& b);

}  // namespace pivora
