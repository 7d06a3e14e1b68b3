#include "model/catalogue/DeviceSceneStore.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

namespace pivora {

namespace {

using C = DeviceSceneCategory;
using F = HomeDeviceFamily;

struct Row {
    const char* name;
    const char* displayName;  // empty: the name
    std::vector<C> categories;
    int64_t priority;
    F family;
    int64_t date;  // 0: none
};

// The built-in catalogue in catalogue order. Both entries named "FrameTv" are kept: the views
// de-duplicate, the list does not.
const std::vector<Row>& catalogueRows() {
    static const std::vector<Row> rows{
        {"Galaxy Z Fold8", "", {C::phone, C::android}, 10, F::phone, 202600},
        {"Galaxy Z Fold8 Ultra", "", {C::phone, C::android}, 11, F::phone, 202600},
        {"Galaxy Z Flip8", "", {C::phone, C::android}, 12, F::phone, 202600},
        {"Safari on macOS 27", "", {C::generic, C::desktop}, 25, F::browser, 0},
        {"Pixel Tablet", "", {C::tablet, C::android}, 150, F::tablet, 202300},
        {"HomeView", "", {C::homeview}, 19, F::homeview, 202600},
        {"HomeView (Wall Mounted)", "", {C::homeview}, 23, F::homeview, 202600},
        {"iPhone 18 Pro", "", {C::iphone, C::phone}, 0, F::iphone, 202600},
        {"iPhone 18 Pro Max", "", {C::iphone, C::phone}, 1, F::iphone, 202600},
        {"iPhone Duo", "", {C::iphone, C::phone}, 2, F::iphone, 202600},
        {"Watch Ultra 3", "Apple Watch Ultra 3", {C::watch}, 25, F::appleWatch, 202500},
        {"Pixel Watch 4 45 mm", "", {C::watch}, 26, F::watch, 202500},
        {"Studio Display", "", {C::desktop}, 22, F::monitor, 202600},
        {"MacBook Neo", "", {C::laptop, C::desktop}, 21, F::macbook, 202600},
        {"MacBook Air 13-inch", "", {C::laptop, C::desktop}, 20, F::macbook, 202500},
        {"Pixel 10 Pro", "", {C::phone, C::android}, 13, F::phone, 202500},
        {"Galaxy S26", "", {C::phone, C::android}, 14, F::phone, 202600},
        {"Pixel 10", "", {C::phone, C::android}, 15, F::phone, 202500},
        {"iPhone 17", "", {C::iphone, C::phone}, 4, F::iphone, 202500},
        {"iPhone 17 Pro", "", {C::iphone, C::phone}, 3, F::iphone, 202500},
        {"iPhone Air", "", {C::iphone, C::phone}, 6, F::iphone, 202500},
        {"iPhone 17 Pro Max", "", {C::iphone, C::phone}, 5, F::iphone, 202500},
        {"iPhone 16 Pro Max", "", {C::phone, C::iphone}, 42, F::iphone, 202400},
        {"iPhone 16 Pro", "", {C::phone, C::iphone}, 40, F::iphone, 202400},
        {"iPhone 16 Plus", "", {C::phone, C::iphone}, 43, F::iphone, 202400},
        {"iPhone 16", "", {C::phone, C::iphone}, 41, F::iphone, 202400},
        {"Watch Ultra 2", "Apple Watch Ultra", {C::watch}, 500, F::appleWatch, 202300},
        {"Apple Device Family", "", {C::multi, C::laptop, C::phone, C::watch, C::tablet}, 500, F::other, 0},
        {"Galaxy S25 Plus", "", {C::phone, C::android}, 31, F::phone, 202500},
        {"Galaxy S25", "", {C::phone, C::android}, 30, F::phone, 202500},
        {"iPhone 15", "", {C::iphone, C::phone}, 61, F::iphone, 202300},
        {"iPhone 15 Pro Max", "", {C::iphone, C::phone}, 62, F::iphone, 202300},
        {"iPhone 15 Pro", "", {C::iphone, C::phone}, 60, F::iphone, 202300},
        {"iPhone 15 Plus", "", {C::iphone, C::phone}, 63, F::iphone, 202300},
        {"Universal", "", {C::generic, C::phone, C::tablet, C::desktop}, 500, F::other, 0},
        {"Simple Universal", "", {C::generic, C::phone, C::tablet, C::desktop}, 500, F::other, 0},
        {"iPhone 14 Pro", "", {C::iphone, C::phone}, 70, F::iphone, 202200},
        {"iPhone 14 Pro Max", "", {C::iphone, C::phone}, 72, F::iphone, 202200},
        {"iPhone 12 Pro", "", {C::iphone, C::phone}, 90, F::iphone, 202000},
        {"iPhone12-2020", "iPhone 12", {C::iphone, C::phone}, 91, F::iphone, 202000},
        {"iPhone 13", "", {C::iphone, C::phone}, 81, F::iphone, 202100},
        {"iPhone 13 Mini", "", {C::iphone, C::phone}, 83, F::iphone, 202100},
        {"iPhone 13 Pro Max", "", {C::phone, C::iphone}, 82, F::iphone, 202100},
        {"Pro Max Notchless", "", {C::phone, C::iphone, C::generic}, 500, F::other, 0},
        {"iPhone 12 Pro Bezel-less", "Bezel-less iPhone", {C::iphone, C::phone, C::generic}, 500, F::other, 0},
        {"CleanPhone", "Generic Phone", {C::generic, C::phone}, 500, F::other, 0},
        {"Glass Phone", "", {C::generic, C::phone}, 500, F::other, 0},
        {"Phone Display", "", {C::phone, C::generic}, 500, F::other, 0},
        {"Generic Phone with Thin Bezel", "", {C::phone, C::generic}, 500, F::other, 0},
        {"Samsung S21", "", {C::android, C::phone}, 110, F::phone, 202100},
        {"Galaxy Note 20 Ultra", "", {C::phone, C::android}, 120, F::phone, 202000},
        {"9 Pro", "Samsung S9 Pro", {C::android, C::phone}, 130, F::phone, 202100},
        {"iMac 24", "", {C::desktop}, 80, F::computer, 202100},
        {"MacBook Pro M3 14-inch", "", {C::laptop, C::desktop}, 50, F::macbook, 202300},
        {"MacBook Pro M3 16-inch", "", {C::laptop, C::desktop}, 51, F::macbook, 202300},
        {"Macbook Air M2 15-inch", "", {C::laptop, C::desktop}, 52, F::macbook, 202300},
        {"Macbook Air M2 13-inch", "", {C::laptop, C::desktop}, 53, F::macbook, 202300},
        {"M1 MacBook Pro 16 inch", "", {C::laptop, C::desktop}, 100, F::macbook, 202100},
        {"Macbook Air M1", "", {C::laptop, C::desktop}, 101, F::macbook, 202000},
        {"Surface Laptop 4", "", {C::laptop, C::desktop}, 102, F::computer, 202200},
        {"Apple iPad M1 2021", "", {C::tablet}, 500, F::ipad, 202105},
        {"Apple iPad 2021 Magic Keyboard", "", {C::tablet}, 500, F::ipad, 202105},
        {"iPad Mini 6", "", {C::tablet}, 500, F::ipad, 202109},
        {"Generic Tablet", "", {C::tablet, C::generic}, 500, F::other, 0},
        {"Infinity Tablet", "", {C::tablet, C::generic}, 500, F::other, 0},
        {"Watch Series 6 44 mm", "", {C::watch}, 500, F::appleWatch, 202000},
        {"Watch Series 7 45 mm", "", {C::watch}, 500, F::appleWatch, 202000},
        {"iPhone 12 Toss-Up", "iPhone Toss-up", {C::phone, C::multi, C::iphone}, 500, F::other, 0},
        {"1 device", "iPhone XS", {C::phone, C::iphone}, 500, F::iphone, 201800},
        {"Pixel 4a", "", {C::android, C::phone}, 121, F::phone, 202000},
        {"iPhone 11 Pro", "", {C::phone, C::iphone}, 95, F::iphone, 202000},
        {"S9", "Samsung S9", {C::android, C::phone}, 131, F::phone, 201800},
        {"Macbook 16", "", {C::laptop, C::desktop}, 103, F::macbook, 202100},
        {"XDR 2019", "Pro Display XDR", {C::desktop}, 104, F::monitor, 202100},
        {"iPad Pro 11", "", {C::tablet}, 500, F::ipad, 202000},
        {"iPhone 8", "", {C::iphone, C::phone}, 500, F::iphone, 201700},
        {"Apple Watch 4", "", {C::watch}, 500, F::appleWatch, 201800},
        {"FrameTv", "", {}, 500, F::other, 0},
        {"CleanPhone x 2", "Generic Phones", {C::generic, C::phone}, 500, F::other, 0},
        {"Flow 3", "3 iPhone XS", {C::iphone, C::phone, C::multi}, 500, F::other, 0},
        {"iPhone 12 Pro Double", "", {C::iphone, C::phone, C::multi}, 500, F::other, 0},
        {"iPhone 12 Pro Triple", "", {C::iphone, C::phone, C::multi}, 500, F::other, 0},
        {"Family iPhoneDown Macbook", "iPhone (down) + Macbook", {C::multi, C::phone, C::iphone, C::desktop}, 500, F::other, 0},
        {"Family iPhoneFloatX Macbook", "iPhone (floating) + Macbook", {C::multi, C::phone, C::iphone, C::desktop}, 500, F::other, 0},
        {"Family iPhoneOut Macbook", "iPhone (pointing out) + Macbook", {C::multi, C::phone, C::iphone, C::desktop}, 500, F::other, 0},
        {"Family iPhoneUp Macbook", "iPhone (standing) + Macbook", {C::multi, C::phone, C::iphone, C::desktop}, 500, F::other, 0},
        {"Family iPhoneUp45 Macbook", "iPhone (turned) + Macbook", {C::multi, C::phone, C::iphone, C::desktop}, 500, F::other, 0},
        {"Family Phone On Macbook", "iPhone on a Macbook", {C::multi, C::phone, C::iphone, C::desktop}, 500, F::other, 0},
        {"Macbook Air 2018", "", {C::laptop, C::desktop}, 105, F::macbook, 201800},
        {"FrameTv", "Samsung Frame TV", {C::desktop}, 500, F::computer, 202000},
    };
    return rows;
}

// Case- and diacritic-insensitive form: decomposed, combining marks dropped, case folded.
QString folded(const std::string& text) {
    const QString decomposed = QString::fromStdString(text).normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing &&
            c.category() != QChar::Mark_SpacingCombining)
            out.append(c);
    return out.toCaseFolded();
}

std::string lowercase(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

template <class Less>
std::vector<DeviceSceneStoreItem> sorted(std::vector<DeviceSceneStoreItem> items, Less less) {
    std::stable_sort(items.begin(), items.end(), less);
    return items;
}

std::vector<DeviceSceneStoreItem> withoutRepeatedNames(const std::vector<DeviceSceneStoreItem>& items) {
    std::vector<DeviceSceneStoreItem> out;
    std::set<std::string> seen;
    for (const auto& item : items)
        if (seen.insert(item.name).second) out.push_back(item);
    return out;
}

const char* const kWatchColours[] = {"Moonstone", "Porcelain", "Obsidian"};

}  // namespace

bool CloudDeviceSceneStoreItem::hasCategory(DeviceSceneCategory category) const {
    return std::find(categories.begin(), categories.end(), category) != categories.end();
}

bool matchesSizeClass(const DeviceSceneStoreItem& item, SceneSizeClass::SizeClass sizeClass) {
    switch (sizeClass) {
    case SceneSizeClass::SizeClass::phone: return item.hasCategory(C::phone);
    case SceneSizeClass::SizeClass::tablet: return item.hasCategory(C::tablet);
    case SceneSizeClass::SizeClass::laptop: return item.hasCategory(C::laptop);
    case SceneSizeClass::SizeClass::monitor: return item.hasCategory(C::desktop) && !item.hasCategory(C::laptop);
    case SceneSizeClass::SizeClass::desktop: return item.hasCategory(C::desktop);
    case SceneSizeClass::SizeClass::homeview: return item.hasCategory(C::homeview);
    case SceneSizeClass::SizeClass::multi: return item.hasCategory(C::multi);
    }
    return false;
}

bool priorityOrder(const DeviceSceneStoreItem& a, const DeviceSceneStoreItem& b) {
    if (a.sortPriority != b.sortPriority) return a.sortPriority < b.sortPriority;
    return QString::localeAwareCompare(QString::fromStdString(a.displayName).toCaseFolded(),
                                       QString::fromStdString(b.displayName).toCaseFolded()) < 0;
}

bool modelDateOrder(const DeviceSceneStoreItem& a, const DeviceSceneStoreItem& b) {
    if (a.homeModelDate != b.homeModelDate) return a.homeModelDate.value_or(0) > b.homeModelDate.value_or(0);
    if (a.sortPriority != b.sortPriority) return a.sortPriority < b.sortPriority;
    if (a.displayName != b.displayName) return a.displayName < b.displayName;
    return a.name < b.name;
}

bool familyOrder(const DeviceSceneStoreItem& a, const DeviceSceneStoreItem& b) {
    if (a.homeDeviceFamily != b.homeDeviceFamily) return a.homeDeviceFamily < b.homeDeviceFamily;
    return modelDateOrder(a, b);
}

DeviceSceneStore& DeviceSceneStore::shared() {
    static DeviceSceneStore* store = [] {
        auto* made = new DeviceSceneStore();
        // The downloaded-scene refresh runs a while after start-up, off the launch path.
        if (auto refresh = sceneRefresh())
            DispatchQueue::main().asyncAfter(20.0, [refresh] { refresh(); });
        return made;
    }();
    return *store;
}

std::function<void()>& DeviceSceneStore::sceneRefresh() {
    static std::function<void()> hook;
    return hook;
}

DeviceSceneStore::DeviceSceneStore() {
    if (!m_scenesLoaded) loadBuiltInScenes();
}

void DeviceSceneStore::loadBuiltInScenes() {
    const auto start = std::chrono::steady_clock::now();
    m_deviceScenes.clear();
    for (const auto& row : catalogueRows()) {
        DeviceSceneStoreItem item;
        item.name = row.name;
        item.displayName = *row.displayName ? row.displayName : row.name;
        item.categories = row.categories;
        item.sortPriority = row.priority;
        item.homeDeviceFamily = row.family;
        if (row.date) item.homeModelDate = row.date;
        item.isCloudScene = true;
        m_deviceScenes.push_back(std::move(item));
    }
    objectWillChange.send();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    logDebug("nsi: Prepping scenes took", elapsed);
    m_scenesLoaded = true;
}

DeviceSceneStoreItem DeviceSceneStore::watchColourVariant(const std::string& colour) {
    DeviceSceneStoreItem item;
    item.name = "Pixel Watch 4 45 mm " + colour;
    item.displayName = "Pixel Watch 4 45 mm \u00B7 " + colour;
    item.categories = {C::watch};
    item.sortPriority = 500;
    item.homeDeviceFamily = F::watch;
    item.isCloudScene = true;
    return item;
}

std::optional<DeviceSceneStoreItem> DeviceSceneStore::findScene(const std::string& name) const {
    const QString wanted = folded(name);
    auto matches = [&](const DeviceSceneStoreItem& item) {
        return folded(item.name) == wanted || folded(item.displayName) == wanted;
    };
    for (const auto& item : m_deviceScenes)
        if (matches(item)) return item;
    for (const char* colour : kWatchColours) {
        auto variant = watchColourVariant(colour);
        if (matches(variant)) return variant;
    }
    return std::nullopt;
}

std::optional<DeviceSceneStoreItem> DeviceSceneStore::firstSceneInCategory(DeviceSceneCategory category) const {
    for (const auto& item : sorted(m_deviceScenes, priorityOrder))
        if (item.hasCategory(category)) return item;
    return std::nullopt;
}

std::vector<DeviceSceneStoreItem> DeviceSceneStore::scenesMatchingSizeClass(SceneSizeClass::SizeClass sizeClass) const {
    std::vector<DeviceSceneStoreItem> kept;
    for (const auto& item : m_deviceScenes)
        if (matchesSizeClass(item, sizeClass)) kept.push_back(item);
    return sorted(std::move(kept), priorityOrder);
}

std::optional<DeviceSceneStoreItem> DeviceSceneStore::sceneEntryNamed(const std::string& name) const {
    const std::string wanted = lowercase(name);
    for (const auto& item : m_deviceScenes)
        if (lowercase(item.name) == wanted) return item;
    return std::nullopt;
}

std::vector<DeviceSceneStoreItem> DeviceSceneStore::sceneGridOrder(const std::vector<DeviceSceneStoreItem>& items) {
    const auto unique = withoutRepeatedNames(sorted(items, priorityOrder));
    std::vector<DeviceSceneStoreItem> candidates;
    for (const auto& item : unique)
        if (!item.hasCategory(C::multi)) candidates.push_back(item);
    candidates = sorted(std::move(candidates), modelDateOrder);

    struct Feature {
        F family;
        bool needsAndroid;
        int count;
    };
    constexpr Feature features[] = {{F::iphone, false, 2}, {F::macbook, false, 1}, {F::monitor, false, 1},
                                    {F::browser, false, 1}, {F::phone, true, 1},   {F::ipad, false, 2}};
    std::vector<DeviceSceneStoreItem> result;
    std::set<std::string> featured;
    for (const auto& feature : features) {
        int taken = 0;
        for (const auto& item : candidates) {
            if (taken == feature.count) break;
            if (item.homeDeviceFamily != feature.family) continue;
            if (feature.needsAndroid && !item.hasCategory(C::android)) continue;
            result.push_back(item);
            featured.insert(item.name);
            ++taken;
        }
    }
    for (const auto& item : unique)
        if (!featured.count(item.name)) result.push_back(item);
    return result;
}

std::vector<DeviceSceneStoreItem> DeviceSceneStore::deviceShortcutOrder(const std::vector<DeviceSceneStoreItem>& items) {
    std::vector<DeviceSceneStoreItem> kept;
    for (const auto& item : items)
        if (!item.categories.empty() && !item.hasCategory(C::multi) && !item.hasCategory(C::generic)) kept.push_back(item);
    const auto unique = withoutRepeatedNames(sorted(std::move(kept), familyOrder));
    std::vector<DeviceSceneStoreItem> result;
    std::set<std::string> picked;
    for (F family : {F::iphone, F::macbook, F::monitor, F::ipad, F::appleWatch}) {
        int taken = 0;
        for (const auto& item : unique) {
            if (taken == 2) break;
            if (item.homeDeviceFamily != family) continue;
            result.push_back(item);
            picked.insert(item.name);
            ++taken;
        }
    }
    for (const auto& item : unique)
        if (!picked.count(item.name)) result.push_back(item);
    return result;
}

}  // namespace pivora
