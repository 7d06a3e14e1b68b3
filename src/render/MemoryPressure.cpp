#include "render/MemoryPressure.h"

#include <fstream>
#include <sstream>
#include <string>

namespace pivora {

bool memoryIsShort(const MemoryReading& r) {
    if (r.totalBytes > 0 &&
        (r.availableBytes < r.totalBytes / 20 || r.availableBytes < std::int64_t(256) * 1024 * 1024))
        return true;
    return r.stalledShare && *r.stalledShare > 0.10;
}

std::optional<MemoryReading> readSystemMemory() {
    std::ifstream meminfo("/proc/meminfo");
    if (!meminfo) return std::nullopt;
    MemoryReading reading;
    std::string key;
    std::int64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes) {
        std::getline(meminfo, unit);
        if (key == "MemTotal:") reading.totalBytes = kilobytes * 1024;
        if (key == "MemAvailable:") reading.availableBytes = kilobytes * 1024;
    }
    if (reading.totalBytes <= 0) return std::nullopt;
    // "some avg10=1.23 avg60=... avg300=... total=..."
    std::ifstream pressure("/proc/pressure/memory");
    std::string line;
    if (pressure && std::getline(pressure, line) && line.rfind("some ", 0) == 0) {
        const auto at = line.find("avg10=");
        if (at != std::string::npos) {
            try {
                reading.stalledShare = std::stod(line.substr(at + 6)) / 100.0;
            } catch (...) {
            }
        }
    }
    return reading;
}

MemoryPressureSource::MemoryPressureSource(std::function<void()> handler, Reader reader, int interval)
    : m_handler(std::move(handler)), m_reader(std::move(reader)) {
    m_timer.setInterval(interval);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
}

void MemoryPressureSource::poll() {
    const auto reading = m_reader ? m_reader() : std::nullopt;
    const bool isShortNow = reading && memoryIsShort(*reading);
    const bool rose = isShortNow && !m_short;
    m_short = isShortNow;
    if (rose && m_handler) m_handler();
}

}  // namespace pivora
