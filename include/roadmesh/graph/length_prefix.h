// Texts kept one after another in an arena, each after its length: seven
// bits a byte, low bits first, so that a short text takes one byte more.
#pragma once

#include <cstddef>
#include <string_view>

namespace roadmesh {

inline std::size_t length_prefix_bytes(std::size_t length) {
    std::size_t bytes = 1;
    for (; length >= 0x80; length >>= 7) ++bytes;
    return bytes;
}

// Writes the prefix of length at out; gives where the characters go.
inline char* write_length_prefix(char* out, std::size_t length) {
    for (; length >= 0x80; length >>= 7) *out++ = static_cast<char>(0x80 | (length & 0x7f));
    *out++ = static_cast<char>(length);
    return out;
}

// The text whose prefix starts at entry.
inline std::string_view read_length_prefixed(const char* entry) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(entry);
    std::size_t length = *p++;
    if (length >= 0x80) {
        length &= 0x7f;
        for (int shift = 7;; shift += 7) {
            const std::size_t byte = *p++;
            length |= (byte & 0x7f) << shift;
            if (byte < 0x80) break;
        }
    }
    return std::string_view(reinterpret_cast<const char*>(p), length);
}

}  // namespace roadmesh
