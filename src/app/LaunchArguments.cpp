#include "app/LaunchArguments.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace pivora {

namespace fs = std::filesystem;

namespace {

// "pivora:…" and "file:…" (any case) are links; a name like "Plan: draft.pivora" is a file.
bool isLink(const std::string& argument) {
    const size_t colon = argument.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = argument.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "pivora" || scheme == "file";
}

}  // namespace

std::optional<std::string> launchUsage(const std::vector<std::string>& arguments) {
    const bool asked = std::any_of(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                                   [](const std::string& each) { return each == "--help" || each == "-h"; });
    if (!asked) return std::nullopt;
    return "Usage: pivora [options] [documents, templates, folders or pivora: links]\n"
           "\n"
           "Opens Pivora documents and templates in the running Pivora, starting it when it is not running.\n"
           "Relative paths are read from the current folder.\n"
           "\n"
           "Options:\n"
           "  -h, --help          Show this help and exit.\n"
           "  --version           Show the version and exit.\n"
           "  --agent-status      Print the agent connection's status as JSON and exit.\n"
           "  --agent-setup       Set up the agent connection, print its status as JSON and exit.\n"
           "  --wait              With --agent-setup: wait until the connection is ready.\n"
           "  --mcp-stdio         Serve the agent connection on standard input and output.\n"
           "  --show-agent-setup  Start Pivora with the agent consent window open.\n";
}

std::vector<std::string> launchURLs(const std::vector<std::string>& arguments, const std::string& workingFolder) {
    std::vector<std::string> urls;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty() || argument.rfind("--", 0) == 0 || argument == "-h") continue;
        if (isLink(argument) || argument.front() == '/') {
            urls.push_back(argument);
            continue;
        }
        urls.push_back((fs::path(workingFolder) / argument).lexically_normal().string());
    }
    return urls;
}

}  // namespace pivora
