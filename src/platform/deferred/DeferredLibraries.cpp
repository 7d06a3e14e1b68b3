#include "platform/deferred/DeferredLibraries.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Laid out as the generated assembly writes it.
struct DeferredLibrary {
    const char* soname;
    const char* const* names;
    void** slots;
    uint64_t count;
    void* handle;
};

std::mutex& loadingMutex() {
    static std::mutex mutex;
    return mutex;
}

[[noreturn]] void fail(const char* what, const char* name, const DeferredLibrary& library) {
    const char* reason = dlerror();
    std::fprintf(stderr, "pivora: %s %s from %s: %s\n", what, name, library.soname, reason ? reason : "unknown error");
    std::abort();
}

}  // namespace

// Bounds of the list of every deferred library linked into the program (the linker names them
// after the section); weak, so a program without any is still linked.
extern "C" {
extern DeferredLibrary* const __start_pivora_deferred_libraries[] __attribute__((weak));
extern DeferredLibrary* const __stop_pivora_deferred_libraries[] __attribute__((weak));

// Called by the trampolines on the first call of function `index` of `library`.
__attribute__((visibility("hidden"))) void* pivora_resolve_deferred_function(DeferredLibrary* library,
                                                                              uint64_t index) {
    std::lock_guard lock(loadingMutex());
    if (!library->handle) {
        library->handle = dlopen(library->soname, RTLD_LAZY | RTLD_LOCAL);
        if (!library->handle) fail("could not load", "the library", *library);
    }
    void* function = dlsym(library->handle, library->names[index]);
    if (!function) fail("could not find", library->names[index], *library);
    // Threads that read the slot without the lock see either the first-call code or the function.
    __atomic_store_n(&library->slots[index], function, __ATOMIC_RELEASE);
    return function;
}
}

namespace pivora {

std::vector<std::string> deferredLibraries() {
    std::vector<std::string> out;
    if (!__start_pivora_deferred_libraries) return out;
    for (auto* entry = __start_pivora_deferred_libraries; entry != __stop_pivora_deferred_libraries; ++entry)
        out.emplace_back((*entry)->soname);
    return out;
}

bool isLibraryLoaded(const std::string& soname) {
    void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

}  // namespace pivora
