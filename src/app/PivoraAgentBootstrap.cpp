#include "app/PivoraAgentBootstrap.h"

#include <algorithm>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace pivora {

std::optional<int> PivoraAgentBootstrap::handleLaunchArguments(const std::vector<std::string>& arguments,
                                                               std::string& output) {
    auto has = [&](const char* flag) { return std::find(arguments.begin(), arguments.end(), flag) != arguments.end(); };
    const bool stdio = has("--mcp-stdio");
    const bool status = has("--agent-status");
    const bool setup = has("--agent-setup");
    if (!stdio && !status && !setup) {
        if (has("--wait")) {
            output = nlohmann::json{{"schemaVersion", 1},
                                    {"running", false},
                                    {"state", "failed"},
                                    {"message", "--wait is only used with --agent-setup."}}
                         .dump();
            return 2;
        }
        return std::nullopt;
    }
    output = nlohmann::json{{"schemaVersion", 1},
                            {"running", false},
                            {"enabled", false},
                            {"state", "unavailable"},
                            {"pid", int(::getpid())},
                            {"message", "Agent connections are not available yet in this version of Pivora."}}
                 .dump();
    return 1;
}

bool PivoraAgentBootstrap::wantsAgentSetupWindow(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--show-agent-setup") != arguments.end();
}

}  // namespace pivora
