// The analytics events of the application shell (menus, start window, presentation, notices). Until
// the analytics client is installed they go to the log; the client, and tests, replace the sink.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace pivora {

struct ShellAnalytics {
    using Sink = std::function<void(const std::string& event, const nlohmann::json& properties)>;
    static Sink& sink();
    static void track(const std::string& event, const nlohmann::json& properties = nlohmann::json::object());
};

}  // namespace pivora
