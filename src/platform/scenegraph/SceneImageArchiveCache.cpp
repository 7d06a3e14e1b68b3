#include "platform/scenegraph/SceneImageArchiveCache.h"

#include "platform/scenegraph/ImageData.h"

#include <list>
#include <unordered_map>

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

namespace {

// Images held weakly, most recently used first, within a byte limit.
struct RememberedEncodings {
    struct Entry {
        const ImageData* key = nullptr;
        std::weak_ptr<const ImageData> image;
        SceneImageArchiveCache::EncodedBytes bytes;
    };
    std::size_t byteLimit = SceneImageArchiveCache::defaultRememberedByteLimit;
    std::size_t bytes = 0;
    std::mutex lock;
    std::list<Entry> recent;
    std::unordered_map<const ImageData*, std::list<Entry>::iterator> index;

    void erase(std::list<Entry>::iterator it) {
        bytes -= it->bytes->size();
        index.erase(it->key);
        recent.erase(it);
    }
    // Drops entries whose image is gone, then the least recently used until the limit holds.
    void trim() {
        for (auto it = recent.begin(); it != recent.end();) {
            auto next = std::next(it);
            if (it->image.expired()) erase(it);
            it = next;
        }
        while (bytes > byteLimit && !recent.empty()) erase(std::prev(recent.end()));
    }
};

RememberedEncodings& remembered() {
    static RememberedEncodings* store = new RememberedEncodings();
    return *store;
}

}  // namespace

SceneImageArchiveCache::EncodedBytes SceneImageArchiveCache::rememberedEncoding(const std::shared_ptr<const ImageData>& image) {
    if (!image) return nullptr;
    auto& store = remembered();
    std::lock_guard guard(store.lock);
    auto found = store.index.find(image.get());
    if (found == store.index.end()) return nullptr;
    auto it = found->second;
    // An address reused by a new image after the old one died is another image.
    if (it->image.lock() != image) {
        store.erase(it);
        return nullptr;
    }
    store.recent.splice(store.recent.begin(), store.recent, it);
    return it->bytes;
}

void SceneImageArchiveCache::rememberEncoding(const std::shared_ptr<const ImageData>& image, EncodedBytes bytes) {
    if (!image || !bytes) return;
    auto& store = remembered();
    std::lock_guard guard(store.lock);
    if (auto found = store.index.find(image.get()); found != store.index.end()) store.erase(found->second);
    if (bytes->size() > store.byteLimit) return;
    store.recent.push_front({image.get(), image, bytes});
    store.index[image.get()] = store.recent.begin();
    store.bytes += bytes->size();
    store.trim();
}

void SceneImageArchiveCache::forgetEncodings() {
    auto& store = remembered();
    std::lock_guard guard(store.lock);
    store.recent.clear();
    store.index.clear();
    store.bytes = 0;
}

std::size_t SceneImageArchiveCache::rememberedCount() {
    auto& store = remembered();
    std::lock_guard guard(store.lock);
    return store.recent.size();
}

std::size_t SceneImageArchiveCache::rememberedBytes() {
    auto& store = remembered();
    std::lock_guard guard(store.lock);
    return store.bytes;
}

void SceneImageArchiveCache::setRememberedByteLimit(std::size_t bytes) {
    auto& store = remembered();
    std::lock_guard guard(store.lock);
    store.byteLimit = bytes;
    store.trim();
}

}  // namespace pivora
