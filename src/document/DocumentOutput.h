// Lines that the document lifecycle and the design bridge print to standard output whatever the
// log level is: the scripts and the bridge that drive the application read them there.
#pragma once

#include <cstdio>
#include <string>

namespace pivora {

inline void printDocumentLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace pivora
