// The pre-launch handler: the command-line flags that answer before any window exists. The agent
// connection they serve arrives with the automation area; until then each of them prints one JSON status
// saying so and the process exits without a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct PivoraAgentBootstrap {
    // The exit status when the arguments were handled here; nothing when the application should start.
    static std::optional<int> handleLaunchArguments(const std::vector<std::string>& arguments, std::string& output);
    static bool wantsAgentSetupWindow(const std::vector<std::string>& arguments);
};

}  // namespace pivora
