#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace pivora {

using Clock = std::chrono::steady_clock;

namespace {

// A closure that escapes with an exception would take the event loop or the worker thread down with
// it; it is reported as a fault instead and the queue goes on.
void runGuarded(const std::string& label, const std::function<void()>& block) {
    try {
        block();
    } catch (const std::exception& e) {
        ConsoleLogger::fault("queue " + label + ": a task failed:", std::string(e.what()));
    } catch (...) {
        ConsoleLogger::fault("queue " + label + ": a task failed with an unknown exception");
    }
}

int remainingMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// ---- Work items ----

struct DispatchWorkItem::State {
    std::function<void()> block;
    std::atomic<bool> cancelled{false};
};

DispatchWorkItem::DispatchWorkItem(std::function<void()> block) : state_(std::make_shared<State>()) {
    state_->block = std::move(block);
}

void DispatchWorkItem::perform() {
    if (!state_->cancelled.load() && state_->block) state_->block();
}

void DispatchWorkItem::cancel() { state_->cancelled = true; }
bool DispatchWorkItem::isCancelled() const { return state_->cancelled.load(); }

void DispatchQueue::async(const std::shared_ptr<DispatchWorkItem>& item) {
    async([item] { item->perform(); });
}

void DispatchQueue::asyncAfter(double seconds, const std::shared_ptr<DispatchWorkItem>& item) {
    (void)asyncAfter(seconds, [item] { item->perform(); });
}

bool DispatchQueue::isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// ---- Main queue ----

namespace {

class MainQueue final : public DispatchQueue {
public:
    void async(std::function<void()> block) override {
        QCoreApplication* app = applicationOrKeep([&] { pending_.push_back({std::nullopt, std::move(block), nullptr}); });
        if (!app) return;
        post(app, std::move(block));
    }

    std::shared_ptr<DispatchWorkItem> asyncAfter(double seconds, std::function<void()> block) override {
        auto item = std::make_shared<DispatchWorkItem>(std::move(block));
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
        QCoreApplication* app = applicationOrKeep([&] { pending_.push_back({deadline, nullptr, item}); });
        if (app) postDelayed(app, deadline, item);
        return item;
    }

    void sync(std::function<void()> block) override {
        if (isMainThread() || !QCoreApplication::instance()) {
            block();
            return;
        }
        std::exception_ptr failure;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    block();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
    }

    const std::string& label() const override { return label_; }

    // Hands work submitted before the application existed to its event loop, in submission order.
    void flushPending() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        std::vector<Pending> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
        }
        for (auto& p : pending) {
            if (p.deadline) postDelayed(app, *p.deadline, p.item);
            else post(app, std::move(p.block));
        }
    }

private:
    struct Pending {
        std::optional<Clock::time_point> deadline;
        std::function<void()> block;
        std::shared_ptr<DispatchWorkItem> item;
    };

    // Before the application object exists there is no event loop: work is kept and handed over
    // when the application starts, so code (and tests) that never start one are not broken by it.
    template <class Keep>
    QCoreApplication* applicationOrKeep(Keep keep) {
        if (!QCoreApplication::instance()) {
            std::lock_guard lock(mutex_);
            if (!QCoreApplication::instance()) {
                keep();
                return nullptr;
            }
        }
        flushPending();  // keeps submission order when the application has just started
        return QCoreApplication::instance();
    }

    void post(QCoreApplication* app, std::function<void()> block) {
        QMetaObject::invokeMethod(app, [this, block = std::move(block)] { runGuarded(label_, block); },
                                  Qt::QueuedConnection);
    }

    void postDelayed(QCoreApplication* app, Clock::time_point deadline, std::shared_ptr<DispatchWorkItem> item) {
        // Timers belong to the thread that runs them, so the timer is started on the main thread; the
        // deadline was taken at submission so the hop does not delay it.
        QMetaObject::invokeMethod(
            app,
            [this, app, item, deadline] {
                QTimer::singleShot(remainingMilliseconds(deadline), Qt::PreciseTimer, app,
                                   [this, item] { runGuarded(label_, [&] { item->perform(); }); });
            },
            Qt::QueuedConnection);
    }

    std::string label_ = "main";
    std::mutex mutex_;
    std::vector<Pending> pending_;
};

MainQueue& mainQueue() {
    static MainQueue* queue = new MainQueue();
    return *queue;
}

void flushMainQueueAtStartup() { mainQueue().flushPending(); }

// ---- Serial queues ----

struct SerialCore {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> ready;
    std::multimap<std::pair<Clock::time_point, uint64_t>, std::function<void()>> delayed;
    uint64_t sequence = 0;
    bool stopping = false;
    std::thread::id workerId;

    void run() {
        std::unique_lock lock(mutex);
        workerId = std::this_thread::get_id();
        for (;;) {
            const auto now = Clock::now();
            while (!delayed.empty() && delayed.begin()->first.first <= now) {
                ready.push_back(std::move(delayed.begin()->second));
                delayed.erase(delayed.begin());
            }
            if (!ready.empty()) {
                auto block = std::move(ready.front());
                ready.pop_front();
                lock.unlock();
                runGuarded(label, block);
                lock.lock();
                continue;
            }
            if (stopping) return;
            if (delayed.empty()) wake.wait(lock);
            else wake.wait_until(lock, delayed.begin()->first.first);
        }
    }
};

class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(const std::string& label) : core_(std::make_shared<SerialCore>()) {
        core_->label = label;
        std::promise<void> started;
        auto ready = started.get_future();
        thread_ = std::thread([core = core_, &started] {
            {
                std::lock_guard lock(core->mutex);
                core->workerId = std::this_thread::get_id();
            }
            started.set_value();
            core->run();
        });
        ready.wait();
    }

    ~SerialQueue() override {
        {
            std::lock_guard lock(core_->mutex);
            core_->stopping = true;
        }
        core_->wake.notify_all();
        if (std::this_thread::get_id() == thread_.get_id()) thread_.detach();
        else thread_.join();
    }

    void async(std::function<void()> block) override {
        {
            std::lock_guard lock(core_->mutex);
            core_->ready.push_back(std::move(block));
        }
        core_->wake.notify_all();
    }

    std::shared_ptr<DispatchWorkItem> asyncAfter(double seconds, std::function<void()> block) override {
        auto item = std::make_shared<DispatchWorkItem>(std::move(block));
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
        {
            std::lock_guard lock(core_->mutex);
            core_->delayed.emplace(std::make_pair(deadline, core_->sequence++), [item] { item->perform(); });
        }
        core_->wake.notify_all();
        return item;
    }

    void sync(std::function<void()> block) override {
        if (std::this_thread::get_id() == thread_.get_id()) {
            block();
            return;
        }
        std::promise<void> done;
        auto finished = done.get_future();
        async([&] {
            try {
                block();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        finished.get();
    }

    const std::string& label() const override { return core_->label; }

private:
    std::shared_ptr<SerialCore> core_;
    std::thread thread_;
};

// ---- Shared background queue ----

class GlobalQueue final : public DispatchQueue {
public:
    void async(std::function<void()> block) override {
        QThreadPool::globalInstance()->start([this, block = std::move(block)] { runGuarded(label_, block); });
    }

    std::shared_ptr<DispatchWorkItem> asyncAfter(double seconds, std::function<void()> block) override {
        auto item = std::make_shared<DispatchWorkItem>(std::move(block));
        // The timing thread only waits; the work itself runs in the pool.
        timer().asyncAfter(seconds, [this, item] { async([item] { item->perform(); }); });
        return item;
    }

    void sync(std::function<void()> block) override { block(); }

    const std::string& label() const override { return label_; }

private:
    static SerialQueue& timer() {
        static SerialQueue* queue = new SerialQueue("global.timer");  // lives for the process
        return *queue;
    }
    std::string label_ = "global";
};

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(flushMainQueueAtStartup)

DispatchQueue& DispatchQueue::main() { return mainQueue(); }

DispatchQueue& DispatchQueue::global() {
    static GlobalQueue* queue = new GlobalQueue();
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(const std::string& label) {
    return std::make_shared<SerialQueue>(label);
}

// ---- Timers ----

struct Timer::Impl {
    QTimer* timer = nullptr;
    std::shared_ptr<Timer> retain;  // a scheduled timer keeps itself alive, as a run loop would
    std::atomic<bool> valid{true};
};

Timer::Timer(double interval, bool repeats, Block block)
    : interval_(interval), repeats_(repeats), block_(std::move(block)), impl_(std::make_unique<Impl>()) {}

Timer::~Timer() {
    if (impl_->timer) impl_->timer->deleteLater();
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(block)));
    timer->impl_->retain = timer;
    if (DispatchQueue::isMainThread()) timer->start();
    else {
        std::weak_ptr<Timer> weak = timer;
        DispatchQueue::main().async([weak] {
            if (auto t = weak.lock()) t->start();
        });
    }
    return timer;
}

void Timer::start() {
    if (!impl_->valid) return;
    auto* qtimer = new QTimer();
    qtimer->setTimerType(Qt::PreciseTimer);
    qtimer->setSingleShot(!repeats_);
    qtimer->setInterval(std::max(0, static_cast<int>(std::llround(interval_ * 1000.0))));
    std::weak_ptr<Timer> weak = weak_from_this();
    QObject::connect(qtimer, &QTimer::timeout, qtimer, [weak] {
        if (auto self = weak.lock()) self->fire();
    });
    impl_->timer = qtimer;
    qtimer->start();
}

void Timer::fire() {
    if (!impl_->valid) return;
    auto keep = shared_from_this();  // the block may invalidate the timer and drop the last reference
    runGuarded("timer", [&] { block_(*this); });
    if (!repeats_) invalidate();
}

void Timer::invalidate() {
    if (!impl_->valid.exchange(false)) return;
    if (impl_->timer) {
        impl_->timer->stop();
        impl_->timer->deleteLater();
        impl_->timer = nullptr;
    }
    impl_->retain.reset();
}

bool Timer::isValid() const { return impl_->valid.load(); }

}  // namespace pivora
