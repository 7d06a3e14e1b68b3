#include "state/neighbours/AgentConnection.h"

namespace pivora {

PivoraAgentConnection& PivoraAgentConnection::shared() {
    static PivoraAgentConnection connection;
    return connection;
}

}  // namespace pivora
