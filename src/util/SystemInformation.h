// What the application tells about the machine it runs on: the one-line hardware summary and the
// system version that analytics and problem reports send, the graphics device names of the About
// window and render telemetry, the machine architecture, and the CPU type of a process.
//
// `Sysctl` is a small typed reader of the kernel's parameter tree (/proc/sys): a key path is the
// list of name components below the tree's root ("kernel.hostname" is {"kernel", "hostname"}), and
// values are the kernel's text. All queries may run on any thread; the cached values are made once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Error.h"

namespace pivora {

class Sysctl {
public:
    class Error : public pivora::Error {
    public:
        enum class Kind {
            posixError,     // the query failed with the POSIX error code()
            unknown,        // it failed without a known code, or the value had no bytes
            malformedUTF8,  // a string value is not valid UTF-8
            invalidSize,    // the value is not one integer that fits the requested type
        };
        Error(Kind kind, int code = 0);
        Kind kind() const { return kind_; }
        int code() const { return code_; }

    private:
        Kind kind_;
        int code_;
    };

    using KeyPath = std::vector<std::string>;
    static constexpr std::size_t maximumKeyPathLength = 12;

    // The tree under root; the default is the running kernel's.
    explicit Sysctl(std::filesystem::path root = "/proc/sys");
    static const Sysctl& system();

    // The value's bytes. A failed open is logged (its error number alone, at debug level).
    std::string queryData(const KeyPath& keyPath) const;
    // "kernel.hostname" -> {"kernel", "hostname"}; fails with posixError when no such entry exists.
    KeyPath keyPath(std::string_view name) const;
    std::int32_t queryInt32(const KeyPath& keyPath) const { return queryValue<std::int32_t>(keyPath); }
    std::int64_t queryInt64(const KeyPath& keyPath) const { return queryValue<std::int64_t>(keyPath); }
    // An integer value of type T (any integral type); invalidSize when the text is not one integer
    // or the number does not fit T.
    template <class T>
    T queryValue(const KeyPath& keyPath) const {
        static_assert(std::is_integral_v<T> && (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)),
                      "Sysctl::queryValue reads integers up to 64-bit signed");
        const std::int64_t wide = queryInteger(keyPath, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                                               static_cast<std::int64_t>(std::numeric_limits<T>::max()));
        return static_cast<T>(wide);
    }
    // The text before the first zero byte, without the kernel's trailing newline.
    std::string queryString(const KeyPath& keyPath) const;
    template <class T>
    T queryValueForName(std::string_view name) const {
        return queryValue<T>(keyPath(name));
    }
    std::string queryStringForName(std::string_view name) const { return queryString(keyPath(name)); }

    // Named values of the running system.
    std::string kernelHostName() const;      // kernel.hostname
    std::string hardwareMachine() const;     // kernel.arch, e.g. "x86_64"
    std::string kernelRelease() const;       // kernel.osrelease
    std::string kernelType() const;          // kernel.ostype
    std::string kernelBuildVersion() const;  // kernel.version
    std::string kernelVersionText() const;   // the kernel's whole version line
    // The firmware's product name (or the device tree's model); posixError when there is none.
    std::string hardwareModel() const;
    std::int32_t activeProcessorCount() const;
    // Hertz; the CPU's maximum frequency where the kernel reports one, else its current one.
    // Fails with posixError when neither is available.
    std::int64_t processorFrequency() const;
    std::int64_t physicalMemorySize() const;  // bytes

private:
    std::int64_t queryInteger(const KeyPath& keyPath, std::int64_t minimum, std::int64_t maximum) const;
    std::filesystem::path root_;
};

// One running process, as the process list fills it.
struct SKProcessInfo {
    int pid = 0;
    int ppid = 0;
    int pgid = 0;
    int uid = 0;
    std::string command;      // the kernel's command name (at most 16 characters)
    std::int32_t arch = -1;   // processCPUType of the process
    std::int32_t status = 0;  // the kernel's run-state code
};

// The CPU type of a process: the ELF machine number of its executable (62 for x86-64, 183 for
// 64-bit ARM), or -1 when it cannot be read.
std::int32_t processCPUType(int pid);

// The firmware's model name, read once; empty when the machine reports none.
const std::string& cachedHardwareModel();
// Installed memory in whole gibibytes (fraction dropped), read once.
std::int64_t installedMemoryGigabytes();

// The names of the system's graphics devices, in the kernel's card order, joined with ", ";
// empty when there is none. A device is named from the PCI ID database when it is installed,
// else by its driver and PCI ID.
std::string metalDeviceNames();
// The same over other locations (tests).
std::string metalDeviceNames(const std::filesystem::path& drmClassDirectory,
                             const std::vector<std::filesystem::path>& pciIdsFiles);

// The system version as major.minor.patch in decimal (Debian 12 gives "12.0.0").
std::string operatingSystemVersionString();
// Turns a version text ("12", "22.04", "3.19.1") into major.minor.patch.
std::string operatingSystemVersionString(std::string_view versionText);

// The machine field of uname (such as x86_64 or aarch64), or nothing when uname fails.
std::optional<std::string> machineHardwareName();

// One line: "<model>, <memory>GB, <graphics devices>, iris|no iris, <n> cores, ARM|x86".
std::string systemHardwareSummary();
std::string formatSystemHardwareSummary(const std::string& model, std::int64_t memoryGigabytes,
                                        const std::string& graphicsDeviceNames, int logicalProcessors,
                                        const std::string& machine);

}  // namespace pivora
