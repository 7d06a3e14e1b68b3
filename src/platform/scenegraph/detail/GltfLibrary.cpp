// The one place where the glTF reader and writer library is compiled. Image decoding and PNG
// encoding come from the system's stb library.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
