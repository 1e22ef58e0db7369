// Big-endian IFF pieces for hand-made objects in tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace engine::test {

// Appends big-endian fields to bytes and returns itself, so calls chain. A chunk body is built in
// its own Iff and passed to Chunk, and Form wraps the finished chunks.
struct Iff {
    std::vector<std::uint8_t> bytes;
    Iff& Id(const char* s) {
        bytes.insert(bytes.end(), s, s + 4);
        return *this;
    }
    Iff& U16(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Iff& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    Iff& F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Iff& Chunk(const char* id, const Iff& body) {
        Id(id).U32(static_cast<std::uint32_t>(body.bytes.size()));
        bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
        // The pad byte is not counted in the size written above: a 3-byte body has size 3 but
        // takes up 4.
        if (body.bytes.size() % 2) bytes.push_back(0);
        return *this;
    }
    std::vector<std::uint8_t> Form(const char* type) const {
        Iff out;
        // The FORM size covers the four type bytes and the chunks, but not its own 8-byte header.
        out.Id("FORM").U32(static_cast<std::uint32_t>(bytes.size() + 4)).Id(type);
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
        return out.bytes;
    }
};

}  // namespace engine::test
