#include "platform/foundation/Date.h"

#include <chrono>

namespace pivora {

Date Date::now() {
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(unix);
}

}  // namespace pivora
