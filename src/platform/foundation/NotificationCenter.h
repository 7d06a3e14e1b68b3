// Named notifications delivered synchronously to block observers, and the bag in which controllers
// keep their observers so they can drop them together.
//
// A notification has a name, an optional object and a user-info map. Both the object and the
// user-info values are `std::any`, so a poster hands over whatever value it announces (a string,
// a vector of keyframes, a shared_ptr to a model object) and an observer reads it back with
// `std::any_cast` or the `value<T>()` helpers below. Observers do not filter by object.
//
// Delivery happens on the posting thread, before `post` returns, to the observers of that name in
// the order they registered. The list is copied before delivery: an observer added during a post
// first hears the next post, and an observer removed during a post (by itself or by another
// observer) is not called again, not even later in the same post. A centre may be posted on from
// any thread; observers that touch the user interface hop to the main queue themselves.
//
// Centres are held by shared_ptr: each document hub owns one, and `defaultCenter()` is the one
// process-wide centre for names that concern the whole application.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pivora {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    std::any object;     // empty when the poster passed none
    UserInfo userInfo;   // empty when the poster passed none

    bool hasObject() const { return object.has_value(); }
    // The object as T, or nullptr when there is none or it holds another type.
    template <class T>
    const T* objectAs() const { return std::any_cast<T>(&object); }
    // The user-info value under key as T, or nullptr when absent or of another type.
    template <class T>
    const T* value(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

// Identifies one registration on one centre; 0 is "no observer".
struct ObserverToken {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
};

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre, made on first use.
    static std::shared_ptr<NotificationCenter> defaultCenter();

    // Registers a block observer for name; an empty name observes every name.
    ObserverToken addObserver(const std::string& name, Callback callback);
    // Removing an unknown or already removed token does nothing.
    void removeObserver(ObserverToken token);

    void post(const Notification& notification);
    void post(const std::string& name, std::any object = {}, UserInfo userInfo = {});

    size_t observerCount() const;

private:
    struct Entry;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t nextId_ = 1;
};

// Holds (centre, token) pairs in registration order and removes them all at once: on `removeAll`
// and when the bag is destroyed. The bag keeps its centres alive; blocks should capture their
// owner weakly so that the bag never keeps its owner alive.
class NotificationObserverBag {
public:
    struct Observer {
        std::shared_ptr<NotificationCenter> center;
        ObserverToken token;
    };

    NotificationObserverBag() = default;
    ~NotificationObserverBag();
    NotificationObserverBag(const NotificationObserverBag&) = delete;
    NotificationObserverBag& operator=(const NotificationObserverBag&) = delete;

    void add(std::shared_ptr<NotificationCenter> center, ObserverToken token);
    // Registers callback for name on center and keeps the pair.
    ObserverToken observe(const std::shared_ptr<NotificationCenter>& center, const std::string& name,
                          NotificationCenter::Callback callback);
    // Removes every observer from its own centre, in order, then empties the bag.
    void removeAll();

    const std::vector<Observer>& observers() const { return observers_; }
    bool isEmpty() const { return observers_.empty(); }

private:
    std::vector<Observer> observers_;
};

}  // namespace pivora
