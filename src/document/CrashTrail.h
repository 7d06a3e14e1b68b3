// The crash trail: each lifecycle step (launch, opening, document reading, saving, closing) leaves a
// breadcrumb and becomes the "pivora_crash_trail" context, so that a later crash report shows how far
// the application got. Without a crash-reporting client the steps still go to the log and the last
// context is kept in memory; a client plugs in through `CrashTrail::sink`.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace pivora {

enum class CrashTrailLevel { info, error };

struct CrashTrail {
    // Receives every step: level, category, message and the attributes as given.
    using Sink = std::function<void(CrashTrailLevel, const std::string& category, const std::string& message,
                                    const nlohmann::json& attributes)>;
    static Sink& sink();
    // Leaves one step. Attributes default to an empty object.
    static void step(const std::string& category, const std::string& message,
                     const nlohmann::json& attributes = nlohmann::json::object(),
                     CrashTrailLevel level = CrashTrailLevel::info);
    // The context the last step set: {"phase", "category", "attributes"}.
    static nlohmann::json context();
};

}  // namespace pivora
