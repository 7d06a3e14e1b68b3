// pivora::Error is the one exception type of the code base. Its message is a whole sentence that
// tells the user what happened and what to do next; whoever reports it (an alert, a status JSON,
// a JSON-RPC reply) shows the message as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace pivora {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    const std::string message() const { return what(); }
};

}  // namespace pivora
