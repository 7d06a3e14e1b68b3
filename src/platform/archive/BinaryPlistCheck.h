// A structural check of a binary property list run before the bytes reach libplist. The parser
// there recurses once per nesting level and expands every reference to a shared entry into a copy,
// so a small hostile file could exhaust the stack or memory. This check walks the container without
// recursion and rejects what could do either, with a whole-sentence pivora::Error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pivora::archive_detail {

struct BinaryPlistLimits {
    uint64_t maxDepth = 64;              // container nesting inside the property list itself
    uint64_t maxExpandedNodes = 4000000; // nodes after every reference is expanded
};

// Throws pivora::Error unless `data` is a well-formed `bplist00` within the limits.
void checkBinaryPlist(const uint8_t* data, size_t size, const BinaryPlistLimits& limits = {});

}  // namespace pivora::archive_detail
