#include "util/ReflectionProbe.h"

#include <string_view>

#include "platform/foundation/Log.h"

namespace pivora {

bool applyReflectionProbeIntensity(double intensity, double* probeLightIntensity) {
    if (!probeLightIntensity) return false;
    logDebug(std::string_view("rp: intensity"), intensity);
    *probeLightIntensity = intensity;
    return true;
}

}  // namespace pivora
