#include "ui/shell/ShellAnalytics.h"

#include "platform/foundation/Log.h"

namespace pivora {

ShellAnalytics::Sink& ShellAnalytics::sink() {
    static Sink sink;
    return sink;
}

void ShellAnalytics::track(const std::string& event, const nlohmann::json& properties) {
    if (sink()) {
        sink()(event, properties);
        return;
    }
    logDebug("analytics:", event, properties.dump());
}

}  // namespace pivora
