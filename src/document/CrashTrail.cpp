#include "document/CrashTrail.h"

#include <mutex>

#include "platform/foundation/Log.h"

namespace pivora {

namespace {
std::mutex& contextLock() {
    static std::mutex lock;
    return lock;
}
nlohmann::json& lastContext() {
    static nlohmann::json context = nlohmann::json::object();
    return context;
}
}  // namespace

CrashTrail::Sink& CrashTrail::sink() {
    static Sink sink;
    return sink;
}

void CrashTrail::step(const std::string& category, const std::string& message, const nlohmann::json& attributes,
                      CrashTrailLevel level) {
    const nlohmann::json attrs = attributes.is_object() ? attributes : nlohmann::json::object();
    logDebug("trail:", category, message, attrs.dump());
    {
        std::lock_guard guard(contextLock());
        lastContext() = {{"phase", message}, {"category", category}, {"attributes", attrs}};
    }
    if (sink()) sink()(level, category, message, attrs);
}

nlohmann::json CrashTrail::context() {
    std::lock_guard guard(contextLock());
    return lastContext();
}

}  // namespace pivora
