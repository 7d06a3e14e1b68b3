// Tells when the system runs short of memory, so that holders of large caches (the rendered view's
// prepared scene and frozen textures) can let them go. The main thread polls the kernel's memory
// figures every few seconds; the handler runs once each time memory becomes short, not again until
// it has recovered.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace pivora {

struct MemoryReading {
    std::int64_t totalBytes = 0;
    std::int64_t availableBytes = 0;
    std::optional<double> stalledShare;  // share of the last 10 s some task waited for memory, 0...1
};

// Short: under 5 % of the memory (or under 256 MiB) is available, or tasks were held up waiting for
// memory more than a tenth of the last ten seconds.
bool memoryIsShort(const MemoryReading& reading);
// /proc/meminfo and /proc/pressure/memory; none when they cannot be read.
std::optional<MemoryReading> readSystemMemory();

class MemoryPressureSource final : public QObject {
public:
    using Reader = std::function<std::optional<MemoryReading>()>;
    explicit MemoryPressureSource(std::function<void()> handler, Reader reader = readSystemMemory,
                                  int intervalMilliseconds = 3000);
    // One reading now (the timer calls it).
    void poll();
    bool isShort() const { return m_short; }

private:
    std::function<void()> m_handler;
    Reader m_reader;
    QTimer m_timer;
    bool m_short = false;
};

}  // namespace pivora
