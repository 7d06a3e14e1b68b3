// LZFSE compression of document data. Documents are stored as LZFSE streams (a sequence of raw, LZVN
// and LZFSE blocks closed by an end-of-stream marker); these two functions turn bytes into such a
// stream and back. Both are pure functions of their input, keep no state between calls and may be
// called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace pivora {

// An allocator that leaves bytes uninitialised when a vector is sized: the decoder writes every
// byte of its output itself, and zero-filling hundreds of megabytes first would cost a third of the
// decoding time.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    using value_type = T;
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Decoded bytes: a vector whose storage is written by the decoder alone.
using LzfseBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// The largest amount of data lzfseDecode produces unless told otherwise. Documents are at most a
// few hundred megabytes (a 2,000-device document archives to about 30 MB), so 512 MiB leaves room
// while a small hostile stream still cannot make us allocate without bound.
inline constexpr std::size_t kLzfseDefaultMaxDecodedBytes = std::size_t{1} << 29;

// Decodes a whole LZFSE stream. Throws pivora::Error when the stream is truncated, damaged or would
// expand to more than maxDecodedBytes; the size is added up from the block headers and checked
// before the output is allocated, once. Bytes after the end-of-stream marker are ignored.
LzfseBytes lzfseDecode(std::span<const std::uint8_t> stream, std::size_t maxDecodedBytes = kLzfseDefaultMaxDecodedBytes);

// Encodes data as a standard LZFSE stream that any conforming decoder reads: a raw block for tiny
// inputs, one LZVN block below 4 KiB, LZFSE blocks with packed headers above (a block that would not
// shrink is stored raw instead). Throws pivora::Error only for inputs of 4 GiB or more.
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> data);

}  // namespace pivora
