// The application-wide connection that AI agents reach the application through, as the window sees
// it: whether connections are on, the name of the connected client and the last connection error.
// The agent server sets these fields; the document window's assistant badge follows them. Main
// thread only.
#pragma once

#include "platform/foundation/Published.h"

#include <optional>
#include <string>

namespace pivora {

class PivoraAgentConnection : public ObservableObject {
public:
    static PivoraAgentConnection& shared();

    Published<bool> enabled{this, false};
    Published<std::optional<std::string>> clientName{this};
    Published<std::optional<std::string>> connectionError{this};

    // Connections are on, a client is connected and no error stands.
    bool isAgentConnected() const { return enabled.get() && clientName.get() && !connectionError.get(); }
};

}  // namespace pivora
