// StillRenderError: why an export cannot be made as asked. `unsupported` carries a whole sentence for
// the user ("Movie size … exceeds …", "Screens lighting requires a Cinema image or movie export.");
// the export checks throw it before anything is rendered.
#pragma once

#include "platform/foundation/Error.h"

namespace pivora {

class StillRenderError : public Error {
public:
    enum class Kind { unsupported };
    static StillRenderError unsupported(const std::string& message) { return StillRenderError(Kind::unsupported, message); }
    Kind kind() const { return kind_; }

private:
    StillRenderError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    Kind kind_;
};

}  // namespace pivora
