// Local sockets accept only peers that run as the same user as this process.
#pragma once

namespace pivora {

// True when the peer at the other end of the connected Unix-domain socket runs as this user.
bool peerIsSameUser(int socketDescriptor);

}  // namespace pivora
