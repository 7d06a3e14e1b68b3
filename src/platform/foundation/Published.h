// Publishers for observable models: subjects that hand values to subscribers, the cancellables
// that end a subscription, and `Published<T>`, the observable field of an `ObservableObject`.
//
// A subscription lives as long as its `AnyCancellable`: destroying or cancelling it stops delivery
// at once, also in the middle of a send. Subscribers run synchronously on the sending thread in
// subscription order; one subscribed during a send first hears the next send.
//
// Assigning a `Published` field does what an observable object's published property does: the
// owner's `objectWillChange` fires first, then the field's own subscribers receive the new value,
// and only then is the value stored. A subscriber therefore still reads the old value from the
// object itself and must use the value it is given.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace pivora {

// Ends a subscription when cancelled or destroyed. Move-only.
class AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    AnyCancellable(AnyCancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    AnyCancellable& operator=(AnyCancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;
    ~AnyCancellable() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }
    // Keeps the subscription in a set until the set is cleared or destroyed.
    void store(class CancellableSet& set) &&;

private:
    std::function<void()> cancel_;
};

// The "bin" of subscriptions a controller keeps; clearing or destroying it cancels them all.
class CancellableSet {
public:
    void insert(AnyCancellable cancellable) { items_.push_back(std::move(cancellable)); }
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

private:
    std::vector<AnyCancellable> items_;
};

inline void AnyCancellable::store(CancellableSet& set) && { set.insert(std::move(*this)); }

namespace detail {

// Subscriber list shared by every subject. Sends copy the list and skip entries cancelled meanwhile.
template <class... Args>
class SubscriberList : public std::enable_shared_from_this<SubscriberList<Args...>> {
public:
    using Handler = std::function<void(const Args&...)>;

    AnyCancellable add(Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        }
        std::weak_ptr<SubscriberList> weakSelf = this->shared_from_this();
        std::weak_ptr<Entry> weakEntry = entry;
        return AnyCancellable([weakSelf, weakEntry] {
            auto self = weakSelf.lock();
            auto e = weakEntry.lock();
            if (!self || !e) return;
            std::lock_guard lock(self->mutex_);
            e->active = false;
            std::erase(self->entries_, e);
        });
    }

    void send(const Args&... args) {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = entries_;
        }
        for (auto& e : snapshot) {
            bool active;
            {
                std::lock_guard lock(mutex_);
                active = e->active;
            }
            if (active) e->handler(args...);
        }
    }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        Handler handler;
        bool active;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

template <class T>
struct SubjectTraits {
    using List = SubscriberList<T>;
    using Handler = std::function<void(const T&)>;
};
template <>
struct SubjectTraits<void> {
    using List = SubscriberList<>;
    using Handler = std::function<void()>;
};

}  // namespace detail

// Hands every sent value to the current subscribers; keeps no value.
template <class T>
class PassthroughSubject {
public:
    using Handler = typename detail::SubjectTraits<T>::Handler;

    PassthroughSubject() : list_(std::make_shared<typename detail::SubjectTraits<T>::List>()) {}
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    [[nodiscard]] AnyCancellable sink(Handler handler) const { return list_->add(std::move(handler)); }
    template <class U = T>
        requires(!std::is_void_v<U>)
    void send(const U& value) const {
        list_->send(value);
    }
    template <class U = T>
        requires std::is_void_v<U>
    void send() const {
        list_->send();
    }
    size_t subscriberCount() const { return list_->count(); }

private:
    std::shared_ptr<typename detail::SubjectTraits<T>::List> list_;
};

// Holds a current value and hands it to each new subscriber at once, then every later value.
template <class T>
class CurrentValueSubject {
public:
    using Handler = std::function<void(const T&)>;

    explicit CurrentValueSubject(T initial = T{})
        : value_(std::move(initial)), list_(std::make_shared<detail::SubscriberList<T>>()) {}
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    const T& value() const { return value_; }
    // Stores value, then tells the subscribers.
    void send(T value) {
        value_ = std::move(value);
        list_->send(value_);
    }
    [[nodiscard]] AnyCancellable sink(Handler handler) const {
        handler(value_);
        return list_->add(std::move(handler));
    }
    size_t subscriberCount() const { return list_->count(); }

private:
    T value_;
    std::shared_ptr<detail::SubscriberList<T>> list_;
};

// Base of every observable model: one will-change publisher for all its published fields.
class ObservableObject {
public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject() = default;

    PassthroughSubject<void> objectWillChange;
};

// An observable field. Declare it in an ObservableObject as `Published<int> count{this, 0};`.
template <class T>
class Published {
public:
    using Handler = std::function<void(const T&)>;

    explicit Published(ObservableObject* owner, T initial = T{})
        : owner_(owner), value_(std::move(initial)), list_(std::make_shared<detail::SubscriberList<T>>()) {}
    explicit Published(T initial = T{}) : Published(nullptr, std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    operator const T&() const { return value_; }

    // objectWillChange, then the field's subscribers with the new value, then the store.
    void set(T newValue) {
        if (owner_) owner_->objectWillChange.send();
        list_->send(newValue);
        value_ = std::move(newValue);
    }
    Published& operator=(T newValue) {
        set(std::move(newValue));
        return *this;
    }
    // Changes the value in place through fn, announcing it like set().
    template <class F>
    void modify(F&& fn) {
        T copy = value_;
        fn(copy);
        set(std::move(copy));
    }

    // The field's publisher: the current value at once, then each value being assigned.
    [[nodiscard]] AnyCancellable sink(Handler handler) const {
        handler(value_);
        return list_->add(std::move(handler));
    }
    // Only later assignments, without the current value.
    [[nodiscard]] AnyCancellable sinkChanges(Handler handler) const { return list_->add(std::move(handler)); }

private:
    ObservableObject* owner_;
    T value_;
    std::shared_ptr<detail::SubscriberList<T>> list_;
};

}  // namespace pivora
