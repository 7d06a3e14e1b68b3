#include "platform/foundation/NotificationCenter.h"

namespace pivora {

struct NotificationCenter::Entry {
    uint64_t id;
    std::string name;
    Callback callback;
    bool active = true;  // guarded by the centre's mutex
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    static const std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    return center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, Callback callback) {
    std::lock_guard lock(mutex_);
    auto entry = std::make_shared<Entry>(Entry{nextId_++, name, std::move(callback)});
    entries_.push_back(entry);
    return ObserverToken{entry->id};
}

void NotificationCenter::removeObserver(ObserverToken token) {
    if (!token) return;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->id == token.id) {
            (*it)->active = false;
            entries_.erase(it);
            return;
        }
    }
}

void NotificationCenter::post(const Notification& notification) {
    // Deliver from a copy so observers may add and remove observers (themselves included) while the
    // post runs; an entry removed meanwhile is skipped through its flag.
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot.reserve(entries_.size());
        for (const auto& e : entries_)
            if (e->name.empty() || e->name == notification.name) snapshot.push_back(e);
    }
    for (const auto& e : snapshot) {
        {
            std::lock_guard lock(mutex_);
            if (!e->active) continue;
        }
        e->callback(notification);
    }
}

void NotificationCenter::post(const std::string& name, std::any object, UserInfo userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

NotificationObserverBag::~NotificationObserverBag() { removeAll(); }

void NotificationObserverBag::add(std::shared_ptr<NotificationCenter> center, ObserverToken token) {
    observers_.push_back(Observer{std::move(center), token});
}

ObserverToken NotificationObserverBag::observe(const std::shared_ptr<NotificationCenter>& center,
                                               const std::string& name, NotificationCenter::Callback callback) {
    ObserverToken token = center->addObserver(name, std::move(callback));
    add(center, token);
    return token;
}

void NotificationObserverBag::removeAll() {
    // Take the list first: a removal may run code that touches the bag again.
    std::vector<Observer> observers = std::move(observers_);
    observers_.clear();
    for (auto& o : observers)
        if (o.center) o.center->removeObserver(o.token);
}

}  // namespace pivora
