#include "state/neighbours/DocumentHelpers.h"

#include "state/DesktopCommandProgress.h"

#include "model/scene/SceneFadeSettings.h"

#include <filesystem>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

struct UsageRegistry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<ExportUsage>> usages;
};

UsageRegistry& usageRegistry() {
    static UsageRegistry registry;
    return registry;
}

}  // namespace

void ExportUsage::recordCall(const std::string& source) {
    std::lock_guard guard(lock_);
    ++calls_[source];
}

std::map<std::string, int> ExportUsage::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::string ExportUsage::registryKey(const std::string& url) {
    std::string path = url;
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    auto resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : resolved).string();
}

void ExportUsage::bindToProjectURL(const std::shared_ptr<ExportUsage>& usage, const std::optional<std::string>& previous,
                                   const std::string& url) {
    const std::string key = registryKey(url);
    auto& registry = usageRegistry();
    std::lock_guard guard(registry.lock);
    if (previous) {
        const std::string previousKey = registryKey(*previous);
        auto it = registry.usages.find(previousKey);
        if (previousKey != key && it != registry.usages.end() && it->second == usage) registry.usages.erase(it);
    }
    registry.usages[key] = usage;
}

std::shared_ptr<ExportUsage> ExportUsage::registered(const std::shared_ptr<ExportUsage>& own, const std::string& url) {
    const std::string key = registryKey(url);
    auto& registry = usageRegistry();
    std::lock_guard guard(registry.lock);
    auto [it, inserted] = registry.usages.emplace(key, own);
    return it->second;
}

void ExportUsage::unregister(const std::shared_ptr<ExportUsage>& usage, const std::string& url) {
    const std::string key = registryKey(url);
    auto& registry = usageRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.usages.find(key);
    if (it != registry.usages.end() && it->second == usage) registry.usages.erase(it);
}

void CameraPreviewStream::submit(const VisibleCameraPose& pose) {
    {
        std::lock_guard guard(lock_);
        pending_ = pose;
        if (deliveryScheduled_) return;
        deliveryScheduled_ = true;
    }
    std::weak_ptr<CameraPreviewStream> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) self->deliver();
    });
}

void CameraPreviewStream::deliver() {
    std::optional<VisibleCameraPose> pose;
    {
        std::lock_guard guard(lock_);
        pose = std::exchange(pending_, std::nullopt);
        deliveryScheduled_ = false;
    }
    if (pose) values.send(pose);
}

DefaultsController::DefaultsController(UserDefaults& defaults)
    : defaults_(defaults), observation_(defaults.observeAll([this](const std::string&) { objectWillChange.send(); })) {}

void makeDocumentHelpers(PivoraStateValues& values) {
    values.exportUsage = std::make_shared<ExportUsage>();
    values.cameraPreview = std::make_shared<CameraPreviewStream>();
    values.desktopCommandProgress = std::make_shared<DesktopCommandProgress>();
    values.sceneFadePreview = std::make_shared<SceneFadePreviewState>();
    values.screenVideoSourceMetadata = std::make_shared<ScreenVideoSourceMetadata>();
}

}  // namespace pivora
