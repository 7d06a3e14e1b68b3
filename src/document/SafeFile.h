// Reading and replacing files without losing them. `replaceFileContents` writes the new bytes into a
// fresh temporary file beside the target, checks every write, flushes the data to the disk and only
// then moves the temporary file over the target, so a full disk or any other failure leaves the
// previous file as it was. `readRegularFile` reads a file that must be a plain file (not a folder, a
// device, a pipe or a socket) of at most a given size, without ever waiting on a pipe. Both throw
// pivora::Error with a sentence that names the file; both are safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pivora {

// Replaces path with bytes. With followLink a link at path is followed, so the file it names is
// replaced (a user's document); without it the link itself is replaced by the new file. A new file gets
// the usual permissions; an existing one keeps its own.
void replaceFileContents(const std::string& path, const void* bytes, size_t size, bool followLink = true);
inline void replaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes) {
    replaceFileContents(path, bytes.data(), bytes.size());
}

// Reads the whole plain file at path, refusing anything else and anything larger than maximumBytes.
std::vector<uint8_t> readRegularFile(const std::string& path, uint64_t maximumBytes);

}  // namespace pivora
