// Shared libraries loaded on their first call rather than when the program starts.
//
// Programs do not link video, image-codec, colour-profile, ray-tracing and property-list libraries
// directly: the build gives them a small static library per shared library (see
// cmake/DeferredLoading.cmake) whose functions jump through slots that start at a resolver. The
// first call of a function loads its library by name, looks the function up and fills the slot;
// each library is loaded once, whichever thread calls first. A library that cannot be loaded ends
// the program with a message naming it, as a missing library at start-up would.
#pragma once

#include <string>
#include <vector>

namespace pivora {

// The shared libraries (by SONAME) that this program loads on first use.
std::vector<std::string> deferredLibraries();

// Whether the shared library `soname` is loaded into this process.
bool isLibraryLoaded(const std::string& soname);

}  // namespace pivora
