#include "util/SystemInformation.h"

// Before any Qt header: Qt defines a macro named emit.
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QString>
#include <QSysInfo>

namespace pivora {

namespace {

std::string errorSentence(Sysctl::Error::Kind kind, int code) {
    switch (kind) {
    case Sysctl::Error::Kind::posixError:
        return "The system information could not be read (" + std::string(std::strerror(code)) + ").";
    case Sysctl::Error::Kind::unknown:
        return "The system information could not be read.";
    case Sysctl::Error::Kind::malformedUTF8:
        return "The system information is not valid UTF-8 text.";
    case Sysctl::Error::Kind::invalidSize:
        return "The system information does not have the expected size.";
    }
    return "The system information could not be read.";
}

[[noreturn]] void throwForErrno(int code) {
    if (code > 0) throw Sysctl::Error(Sysctl::Error::Kind::posixError, code);
    throw Sysctl::Error(Sysctl::Error::Kind::unknown);
}

// Reads a whole file; nullopt with errno kept when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& path, int& openErrno) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        openErrno = errno;
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) {
        openErrno = errno ? errno : EIO;
        return std::nullopt;
    }
    return out.str();
}

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    int ignored = 0;
    auto text = readFile(path, ignored);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\0' || text->back() == ' ')) text->pop_back();
    return text;
}

bool isValidUtf8(std::string_view text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size())) &&
           !decoded.contains(QChar::ReplacementCharacter);
}

std::string trimmed(std::string text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

Sysctl::Error::Error(Kind kind, int code) : pivora::Error(errorSentence(kind, code)), kind_(kind), code_(code) {}

Sysctl::Sysctl(std::filesystem::path root) : root_(std::move(root)) {}

const Sysctl& Sysctl::system() {
    static const Sysctl instance;
    return instance;
}

std::string Sysctl::queryData(const KeyPath& keyPath) const {
    if (keyPath.empty() || keyPath.size() > maximumKeyPathLength) throw Error(Error::Kind::posixError, EINVAL);
    std::filesystem::path path = root_;
    for (const std::string& component : keyPath) {
        // A component is one name in the tree; nothing may lead outside it.
        if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos ||
            component.find('\0') != std::string::npos)
            throw Error(Error::Kind::posixError, ENOENT);
        path /= component;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code > 0) logDebug(code);
        throwForErrno(code);
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            throwForErrno(code);
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (bytes.empty()) throw Error(Error::Kind::unknown);
    return bytes;
}

Sysctl::KeyPath Sysctl::keyPath(std::string_view name) const {
    KeyPath path;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t dot = name.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? name.size() : dot;
        path.emplace_back(name.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (path.size() > maximumKeyPathLength) throw Error(Error::Kind::posixError, ENOENT);
    std::filesystem::path fsPath = root_;
    for (const std::string& component : path) {
        if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos)
            throw Error(Error::Kind::posixError, ENOENT);
        fsPath /= component;
    }
    std::error_code error;
    if (!std::filesystem::exists(fsPath, error)) throw Error(Error::Kind::posixError, error ? error.value() : ENOENT);
    return path;
}

std::int64_t Sysctl::queryInteger(const KeyPath& keyPath, std::int64_t minimum, std::int64_t maximum) const {
    const std::string text = trimmed(queryData(keyPath));
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < minimum || value > maximum)
        throw Error(Error::Kind::invalidSize);
    return value;
}

std::string Sysctl::queryString(const KeyPath& keyPath) const {
    std::string bytes = queryData(keyPath);
    if (const auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    if (!isValidUtf8(bytes)) throw Error(Error::Kind::malformedUTF8);
    return bytes;
}

std::string Sysctl::kernelHostName() const { return queryString({"kernel", "hostname"}); }
std::string Sysctl::hardwareMachine() const { return queryString({"kernel", "arch"}); }
std::string Sysctl::kernelRelease() const { return queryString({"kernel", "osrelease"}); }
std::string Sysctl::kernelType() const { return queryString({"kernel", "ostype"}); }
std::string Sysctl::kernelBuildVersion() const { return queryString({"kernel", "version"}); }

std::string Sysctl::kernelVersionText() const {
    int code = 0;
    auto text = readFile("/proc/version", code);
    if (!text) throwForErrno(code);
    if (!text->empty() && text->back() == '\n') text->pop_back();
    return *text;
}

std::string Sysctl::hardwareModel() const {
    for (const char* path : {"/sys/devices/virtual/dmi/id/product_name", "/proc/device-tree/model"}) {
        if (auto text = readTextFile(path); text && !text->empty()) return *text;
    }
    throw Error(Error::Kind::posixError, ENOENT);
}

std::int32_t Sysctl::activeProcessorCount() const {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1) throwForErrno(errno);
    return static_cast<std::int32_t>(count);
}

std::int64_t Sysctl::processorFrequency() const {
    if (auto khz = readTextFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(khz->data(), khz->data() + khz->size(), value);
        if (ec == std::errc() && value > 0) return value * 1000;
    }
    if (auto cpuinfo = readTextFile("/proc/cpuinfo")) {
        std::istringstream lines(*cpuinfo);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("cpu MHz", 0) != 0) continue;
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            const double mhz = std::strtod(line.c_str() + colon + 1, nullptr);
            if (mhz > 0) return static_cast<std::int64_t>(mhz * 1e6);
        }
    }
    throw Error(Error::Kind::posixError, ENOENT);
}

std::int64_t Sysctl::physicalMemorySize() const {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 1 || pageSize < 1) throwForErrno(errno);
    return static_cast<std::int64_t>(pages) * pageSize;
}

std::int32_t processCPUType(int pid) {
    if (pid <= 0) return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/exe", std::ios::binary);
    unsigned char header[20] = {};
    if (!in || !in.read(reinterpret_cast<char*>(header), sizeof header)) return -1;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return -1;
    const bool bigEndian = header[5] == 2;
    const unsigned machine = bigEndian ? (header[18] << 8 | header[19]) : (header[19] << 8 | header[18]);
    return static_cast<std::int32_t>(machine);
}

const std::string& cachedHardwareModel() {
    static const std::string model = [] {
        try {
            return Sysctl::system().hardwareModel();
        } catch (const Sysctl::Error&) {
            return std::string();
        }
    }();
    return model;
}

std::int64_t installedMemoryGigabytes() {
    static const std::int64_t gigabytes = [] {
        try {
            return Sysctl::system().physicalMemorySize() >> 30;
        } catch (const Sysctl::Error&) {
            return std::int64_t{0};
        }
    }();
    return gigabytes;
}

namespace {

std::map<std::string, std::string> readUevent(const std::filesystem::path& path) {
    std::map<std::string, std::string> values;
    if (auto text = readTextFile(path)) {
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

// "Vendor name Device name" from a PCI ID database file, or nothing.
std::optional<std::string> pciName(const std::filesystem::path& database, std::string vendor, std::string device) {
    std::ifstream in(database);
    if (!in) return std::nullopt;
    vendor = lowercased(vendor);
    device = lowercased(device);
    std::string vendorName;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] != '\t') {
            if (!vendorName.empty()) break;  // the vendor's devices have ended
            if (lowercased(line.substr(0, 4)) == vendor && line.size() > 6) vendorName = trimmed(line.substr(4));
            continue;
        }
        if (vendorName.empty() || line.size() < 2 || line[1] == '\t') continue;
        if (lowercased(line.substr(1, 4)) == device && line.size() > 6) return vendorName + " " + trimmed(line.substr(5));
    }
    return std::nullopt;
}

}  // namespace

std::string metalDeviceNames(const std::filesystem::path& drmClassDirectory,
                             const std::vector<std::filesystem::path>& pciIdsFiles) {
    std::vector<std::pair<int, std::filesystem::path>> cards;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(drmClassDirectory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) != 0 || name.size() == 4) continue;
        int number = 0;
        const auto [ptr, ec] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
        if (ec != std::errc() || ptr != name.data() + name.size()) continue;  // connectors such as card0-HDMI-A-1
        cards.emplace_back(number, entry.path());
    }
    std::sort(cards.begin(), cards.end());

    std::string joined;
    for (const auto& [number, path] : cards) {
        const auto uevent = readUevent(path / "device" / "uevent");
        const auto driver = uevent.find("DRIVER");
        const auto pciId = uevent.find("PCI_ID");
        std::string name;
        if (pciId != uevent.end() && pciId->second.size() == 9 && pciId->second[4] == ':') {
            for (const auto& database : pciIdsFiles) {
                if (auto found = pciName(database, pciId->second.substr(0, 4), pciId->second.substr(5))) {
                    name = *found;
                    break;
                }
            }
        }
        if (name.empty() && driver != uevent.end()) name = driver->second;
        if (name.empty()) name = path.filename().string();
        if (pciId != uevent.end() && name == (driver != uevent.end() ? driver->second : std::string()))
            name += " (" + pciId->second + ")";
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined;
}

std::string metalDeviceNames() {
    return metalDeviceNames("/sys/class/drm", {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"});
}

std::string operatingSystemVersionString(std::string_view versionText) {
    long parts[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 3 && start <= versionText.size(); ++i) {
        const std::size_t dot = versionText.find('.', start);
        const std::string_view field = versionText.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        long value = 0;
        const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (ec != std::errc() || value < 0) break;  // the rest stays 0
        parts[i] = value;
        if (ptr != field.data() + field.size() || dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string operatingSystemVersionString() {
    return operatingSystemVersionString(QSysInfo::productVersion().toStdString());
}

std::optional<std::string> machineHardwareName() {
    struct utsname name {};
    if (uname(&name) != 0) return std::nullopt;
    std::string machine(name.machine, sizeof name.machine);
    for (unsigned char c : machine)
        if (c > 0x7F) return std::nullopt;
    const auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    machine.erase(machine.begin(), std::find_if_not(machine.begin(), machine.end(), isControl));
    machine.erase(std::find_if_not(machine.rbegin(), machine.rend(), isControl).base(), machine.end());
    return machine;
}

std::string formatSystemHardwareSummary(const std::string& model, std::int64_t memoryGigabytes,
                                        const std::string& graphicsDeviceNames, int logicalProcessors,
                                        const std::string& machine) {
    const std::string lowerMachine = lowercased(machine);
    const bool arm = lowerMachine == "arm64" || lowerMachine == "aarch64";
    return model + ", " + std::to_string(memoryGigabytes) + "GB, " + graphicsDeviceNames + ", " +
           (lowercased(graphicsDeviceNames).find("iris") != std::string::npos ? "iris" : "no iris") + ", " +
           std::to_string(logicalProcessors) + " cores, " + (arm ? "ARM" : "x86");
}

std::string systemHardwareSummary() {
    std::string machine;
    try {
        machine = Sysctl::system().hardwareMachine();
    } catch (const Sysctl::Error&) {
        machine = machineHardwareName().value_or(std::string());
    }
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    return formatSystemHardwareSummary(cachedHardwareModel(), installedMemoryGigabytes(), metalDeviceNames(),
                                       static_cast<int>(std::max(processors, 1L)), machine);
}

}  // namespace pivora
