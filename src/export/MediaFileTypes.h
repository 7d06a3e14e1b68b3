// The process-wide lists of media file types: what counts as audiovisual media (movies and sound
// the media layer can open) and as an image (what the image readers can open). The open panel that
// asks where a missing file went allows them; a file dropped on the canvas is compared with them.
// Each list is made once, on its first read from any thread, and never changes afterwards.
#pragma once

#include <string>
#include <vector>

namespace pivora {

class Util {
public:
    // The one instance, the same on every read.
    static Util& shared();
    // File name extensions of movie and sound files, lower case, in a fixed order.
    static const std::vector<std::string>& audiovisualTypes();
    // The image formats the image readers support.
    static const std::vector<std::string>& imageTypes();
    // The same entries as `audiovisualTypes`.
    static const std::vector<std::string>& audioFileTypes();

private:
    Util() = default;
};

}  // namespace pivora
