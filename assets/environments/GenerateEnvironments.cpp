// Writes the built-in lighting environments into the folder given as the only argument, one
// Radiance file per catalogue id, named exactly like the id.
#include "platform/scenegraph/ImageData.h"
#include "scene/lighting/EnvironmentMaps.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& id : pivora::builtInEnvironmentMapIds()) {
        const auto image = pivora::drawBuiltInEnvironmentMap(id, 1024);
        const auto bytes = image ? pivora::encodeRadianceHDR(*image) : std::vector<std::uint8_t>{};
        std::ofstream out(folder / id, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "could not write the environment %s\n", id.c_str());
            return 1;
        }
    }
    return 0;
}
