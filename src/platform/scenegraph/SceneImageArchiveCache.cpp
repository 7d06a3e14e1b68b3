#include "platform/scenegraph/SceneImageArchiveCache.h"

#include "platform/scenegraph/ImageData.h"

namespace pivora {

ArchiveValue SceneImageArchiveCache::archived(const std::shared_ptr<const ImageData>& image) {
    if (!image) return ArchiveValue();
    {
        std::lock_guard lock(m_lock);
        if (auto it = m_archived.find(image.get()); it != m_archived.end()) return it->second.second;
    }
    // Encoded outside the lock: other images need not wait for this one.
    ArchiveValue value = encodeContents(MaterialPropertyContents(image));
    std::lock_guard lock(m_lock);
    return m_archived.try_emplace(image.get(), image, std::move(value)).first->second.second;
}

std::size_t SceneImageArchiveCache::encodedCount() const {
    std::lock_guard lock(m_lock);
    return m_archived.size();
}

}  // namespace pivora
