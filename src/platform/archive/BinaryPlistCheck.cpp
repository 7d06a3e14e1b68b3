#include "platform/archive/BinaryPlistCheck.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace pivora::archive_detail {
namespace {

[[noreturn]] void damaged(const std::string& detail) {
    throw Error("The archive can't be read because it is damaged (" + detail + ").");
}

uint64_t readBigEndian(const uint8_t* p, unsigned width) {
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

struct Node {
    std::vector<uint64_t> children;
};

}  // namespace

void checkBinaryPlist(const uint8_t* data, size_t size, const BinaryPlistLimits& limits) {
    constexpr size_t headerSize = 8;
    constexpr size_t trailerSize = 32;
    if (size < headerSize + trailerSize + 1) damaged("the data is too short to be a binary property list");
    if (std::memcmp(data, "bplist00", headerSize) != 0) damaged("the data is not a binary property list");
    if (size > 0xFFFFFFFFu) damaged("the data is larger than an archive can be");

    const uint8_t* trailer = data + size - trailerSize;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const uint64_t topObject = readBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const uint64_t dataEnd = size - trailerSize;

    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) damaged("its trailer is invalid");
    if (objectCount == 0 || objectCount > size) damaged("its object count is invalid");
    if (topObject >= objectCount) damaged("its top object is out of range");
    if (tableOffset < headerSize || tableOffset > dataEnd || (dataEnd - tableOffset) / offsetSize < objectCount)
        damaged("its offset table is out of range");

    // Children of every object, found from the markers; bounds are checked against the object area
    // (between the header and the offset table).
    std::vector<Node> nodes(objectCount);
    for (uint64_t i = 0; i < objectCount; ++i) {
        const uint64_t offset = readBigEndian(data + tableOffset + i * offsetSize, offsetSize);
        if (offset < headerSize || offset >= tableOffset) damaged("an object offset is out of range");
        const uint8_t marker = data[offset];
        const unsigned type = marker >> 4;
        const unsigned info = marker & 0x0F;
        uint64_t pos = offset + 1;

        auto needBytes = [&](uint64_t n) {
            if (n > tableOffset || pos > tableOffset - n) damaged("an object runs past the end of the data");
        };
        auto readCount = [&]() -> uint64_t {
            if (info != 0x0F) return info;
            needBytes(1);
            const uint8_t intMarker = data[pos++];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) damaged("an object has an invalid length");
            const unsigned width = 1u << (intMarker & 0x0F);
            needBytes(width);
            const uint64_t count = readBigEndian(data + pos, width);
            pos += width;
            if (count > size) damaged("an object has an invalid length");
            return count;
        };

        switch (type) {
        case 0x0:
            if (info != 0x0 && info != 0x8 && info != 0x9 && info != 0xF) damaged("an object has an unknown type");
            break;
        case 0x1:
        case 0x2:
            if (info > 4) damaged("a number has an invalid width");
            needBytes(1ull << info);
            break;
        case 0x3:
            needBytes(8);
            break;
        case 0x4:
            needBytes(readCount());
            break;
        // Text with a NUL inside trips assertions in libplist's getters (they compare the stored
        // length with strlen), and no archive we write holds such text.
        case 0x5: {
            const uint64_t n = readCount();
            needBytes(n);
            if (std::memchr(data + pos, 0, n)) damaged("a text holds a NUL character");
            break;
        }
        case 0x6: {
            const uint64_t n = readCount();
            needBytes(n * 2);
            for (uint64_t c = 0; c < n; ++c)
                if (data[pos + 2 * c] == 0 && data[pos + 2 * c + 1] == 0) damaged("a text holds a NUL character");
            break;
        }
        case 0x8:
            needBytes(info + 1);
            break;
        case 0xA:
        case 0xC:
        case 0xD: {
            uint64_t count = readCount();
            if (type == 0xD) count *= 2;
            needBytes(count * refSize);
            auto& children = nodes[i].children;
            children.reserve(count);
            for (uint64_t c = 0; c < count; ++c) {
                const uint64_t ref = readBigEndian(data + pos + c * refSize, refSize);
                if (ref >= objectCount) damaged("an object reference is out of range");
                children.push_back(ref);
            }
            break;
        }
        default: damaged("an object has an unknown type");
        }
    }

    // Depth-first walk from the top object with an explicit stack: a reference back to an object on
    // the current path is a cycle; expanded sizes and depths are memoised per object.
    enum : uint8_t { unseen, onPath, done };
    std::vector<uint8_t> state(objectCount, unseen);
    std::vector<uint64_t> expanded(objectCount, 0);
    std::vector<uint64_t> depth(objectCount, 0);
    struct Frame {
        uint64_t node;
        size_t next;
    };
    std::vector<Frame> stack{{topObject, 0}};
    state[topObject] = onPath;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& children = nodes[frame.node].children;
        if (frame.next < children.size()) {
            const uint64_t child = children[frame.next++];
            if (state[child] == onPath) damaged("a container contains itself");
            if (state[child] == unseen) {
                if (stack.size() >= limits.maxDepth) damaged("its containers are nested too deeply");
                state[child] = onPath;
                stack.push_back({child, 0});
            }
            continue;
        }
        uint64_t total = 1;
        uint64_t deepest = 0;
        for (uint64_t child : children) {
            total += expanded[child];
            if (total > limits.maxExpandedNodes) damaged("it holds too many objects");
            if (depth[child] > deepest) deepest = depth[child];
        }
        expanded[frame.node] = total;
        depth[frame.node] = deepest + 1;
        if (depth[frame.node] > limits.maxDepth) damaged("its containers are nested too deeply");
        state[frame.node] = done;
        stack.pop_back();
    }
}

}  // namespace pivora::archive_detail
