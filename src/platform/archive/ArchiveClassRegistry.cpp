#include "platform/archive/ArchiveClassRegistry.h"

#include <algorithm>

namespace pivora {

ArchiveClassRegistry& ArchiveClassRegistry::shared() {
    static ArchiveClassRegistry registry;
    return registry;
}

void ArchiveClassRegistry::registerClass(std::type_index type, ArchiveClassInfo info) {
    if (info.classes.empty() || info.classes.front() != info.className)
        info.classes.insert(info.classes.begin(), info.className);
    std::lock_guard lock(mutex_);
    byName_.insert_or_assign(info.className, type);
    for (const auto& name : info.legacyNames) byName_.insert_or_assign(name, type);
    byType_.insert_or_assign(type, std::move(info));
}

void ArchiveClassRegistry::setClassForClassName(std::type_index type, const std::string& archivedName) {
    std::lock_guard lock(mutex_);
    byName_.insert_or_assign(archivedName, type);
    auto it = byType_.find(type);
    if (it != byType_.end()) {
        auto& names = it->second.legacyNames;
        if (archivedName != it->second.className &&
            std::find(names.begin(), names.end(), archivedName) == names.end())
            names.push_back(archivedName);
    }
}

std::optional<ArchiveClassInfo> ArchiveClassRegistry::infoForClass(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = byType_.find(type);
    if (it == byType_.end()) return std::nullopt;
    return it->second;
}

std::optional<ArchiveClassInfo> ArchiveClassRegistry::infoForClassName(const std::string& archivedName) const {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(archivedName);
    if (it == byName_.end()) return std::nullopt;
    auto info = byType_.find(it->second);
    if (info == byType_.end()) return std::nullopt;
    return info->second;
}

}  // namespace pivora
