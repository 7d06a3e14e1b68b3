// The process-wide table of coded classes: for each C++ class, the class name written into archives
// (`$classname`), the class chain written with it (`$classes`), the further names that older archives
// use for it (accepted on reading only), and the factory the unarchiver makes objects with.
//
// Registering is idempotent and thread-safe; registering a class again replaces its entry, and a name
// always maps to the class registered for it last. Usual use, once before the first archive:
//
//     ArchiveClassRegistry::shared().registerClass<Keyframe>("Pivora.Keyframe");
//     ArchiveClassRegistry::shared().registerClass<DeviceTransformAnimationUnit>(
//         "Pivora.DeviceTransformAnimationUnit", {"Pivora.DeviceKeyframe"});
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/archive/KeyedCodable.h"

namespace pivora {

struct ArchiveClassInfo {
    std::string className;                  // written as `$classname`
    std::vector<std::string> classes;       // written as `$classes`, starting with className
    std::vector<std::string> legacyNames;   // accepted on reading as well as className
    std::function<std::shared_ptr<KeyedCodable>()> make;  // empty: objects of the class are never read
};

class ArchiveClassRegistry {
public:
    static ArchiveClassRegistry& shared();

    // `superclassNames` continue the `$classes` chain after the class's own name.
    template <class T>
    void registerClass(const std::string& className, std::vector<std::string> legacyNames = {},
                       std::vector<std::string> superclassNames = {"NSObject"}) {
        static_assert(std::is_base_of_v<KeyedCodable, T>, "coded classes derive from KeyedCodable");
        ArchiveClassInfo info;
        info.className = className;
        info.classes.push_back(className);
        info.classes.insert(info.classes.end(), superclassNames.begin(), superclassNames.end());
        info.legacyNames = std::move(legacyNames);
        if constexpr (std::is_default_constructible_v<T>) info.make = [] { return std::make_shared<T>(); };
        registerClass(typeid(T), std::move(info));
    }

    void registerClass(std::type_index type, ArchiveClassInfo info);

    // Maps one more archived name to an already registered class, as older archives name it.
    template <class T>
    void setClassForClassName(const std::string& archivedName) {
        setClassForClassName(typeid(T), archivedName);
    }
    void setClassForClassName(std::type_index type, const std::string& archivedName);

    std::optional<ArchiveClassInfo> infoForClass(std::type_index type) const;
    // By a written or legacy name.
    std::optional<ArchiveClassInfo> infoForClassName(const std::string& archivedName) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, ArchiveClassInfo> byType_;
    std::unordered_map<std::string, std::type_index> byName_;
};

}  // namespace pivora
