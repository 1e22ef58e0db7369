/*
 * Reads big- and little-endian numbers and sub-spans from a borrowed block of bytes, and packs
 * four-character ids into words to compare with them. The cursor moves only after a length check
 * passes, so a failed read leaves the position and the caller's output as they were, and a parser
 * can test the result and stop. Spans from Take view the same memory, which must outlive both them
 * and the reader.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace engine {

// A cursor over untrusted bytes. Every read checks the remaining length
// first and fails without moving, so parsers never index past the end.
class ByteReader {
   public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t Pos() const { return pos_; }
    std::size_t Size() const { return data_.size(); }
    std::size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ == data_.size(); }

    bool Skip(std::size_t n) {
        // Comparing n with what is left, rather than pos_ + n with the size, keeps a huge n from
        // wrapping round and passing.
        if (n > Remaining()) return false;
        pos_ += n;
        return true;
    }
    bool Seek(std::size_t pos) {
        if (pos > data_.size()) return false;
        pos_ = pos;
        return true;
    }
    std::optional<std::span<const std::uint8_t>> Take(std::size_t n) {
        if (n > Remaining()) return std::nullopt;
        const auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

    bool U8(std::uint8_t& out) {
        if (Remaining() < 1) return false;
        out = data_[pos_++];
        return true;
    }
    bool U16Be(std::uint16_t& out) {
        if (Remaining() < 2) return false;
        out = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool U32Be(std::uint32_t& out) {
        if (Remaining() < 4) return false;
        // Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 places
        // would not fit a signed int.
        out = (std::uint32_t{data_[pos_]} << 24) | (std::uint32_t{data_[pos_ + 1]} << 16) |
              (std::uint32_t{data_[pos_ + 2]} << 8) | std::uint32_t{data_[pos_ + 3]};
        pos_ += 4;
        return true;
    }
    bool F32Be(float& out) {
        std::uint32_t bits = 0;
        if (!U32Be(bits)) return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool U16Le(std::uint16_t& out) {
        if (Remaining() < 2) return false;
        out = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool U32Le(std::uint32_t& out) {
        if (Remaining() < 4) return false;
        out = std::uint32_t{data_[pos_]} | (std::uint32_t{data_[pos_ + 1]} << 8) |
              (std::uint32_t{data_[pos_ + 2]} << 16) | (std::uint32_t{data_[pos_ + 3]} << 24);
        pos_ += 4;
        return true;
    }

   private:
    std::span<const std::uint8_t> data_;
    // Stays at or below data_.size(), which keeps the subtraction in Remaining from wrapping.
    std::size_t pos_ = 0;
};

// IFF chunk identifiers are four ASCII characters read as one big-endian word.
constexpr std::uint32_t FourCc(const char (&id)[5]) {
    // Going through uint8_t stops a negative char from sign-extending over the other bytes. "FORM"
    // gives 0x464F524D.
    return (std::uint32_t(std::uint8_t(id[0])) << 24) | (std::uint32_t(std::uint8_t(id[1])) << 16) |
           (std::uint32_t(std::uint8_t(id[2])) << 8) | std::uint32_t(std::uint8_t(id[3]));
}

}  // namespace engine
