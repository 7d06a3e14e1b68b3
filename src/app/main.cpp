// The pivora executable. The window, documents and automation entry points plug in here as they
// arrive; until then it reports its version and what it can do.
#include <cstdio>
#include <cstring>

#include "platform/foundation/Error.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Pivora 0.1.0\n");
            return 0;
        }
    }
    std::printf("Pivora 0.1.0: the document window is not available in this build yet.\n");
    return 0;
}
