/*
 * Writes and reads the names section that follows the engine's data in a scene file, and tells a
 * scene file by its extension. Writing appends to a byte vector, each name through
 * AppendLengthPrefixed; reading moves a ByteCursor over the same layout, so a change to one side
 * needs the matching change on the other. The section stores no counts, so the reader depends on
 * the table sizes it is given. It fills a local SceneNames that reaches the caller only when every
 * entry was read.
 */
#include "document/scene_file_format.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace editor {

namespace {

constexpr std::uint8_t kLongLength = 0xFF;
constexpr std::uint16_t kHugeLength = 0xFFFF;
// Lengths from here up take the 32-bit form: 0xFFFF announces that form, and the reader refuses
// 0xFFFE as a 16-bit length.
constexpr std::uint16_t kFirstUnusedLength = 0xFFFE;

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads little-endian fields from the front of a span; every read checks
// the bytes left, so a lying length stops the reader instead of running on.
class ByteCursor {
   public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // `size` must be at most 4, or the shift would reach the width of `value`. A failed read
    // leaves the cursor where it was.
    std::optional<std::uint32_t> Little(int size) {
        if (bytes_.size() < static_cast<std::size_t>(size)) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) value |= std::uint32_t{bytes_[i]} << (8 * i);
        bytes_ = bytes_.subspan(static_cast<std::size_t>(size));
        return value;
    }
    bool Skip(std::size_t count) {
        if (bytes_.size() < count) return false;
        bytes_ = bytes_.subspan(count);
        return true;
    }
    std::optional<std::string> Text(std::size_t length) {
        if (bytes_.size() < length) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(bytes_.data()), length);
        bytes_ = bytes_.subspan(length);
        return text;
    }
    // The three forms: an 8-bit length below 255; 0xFF and a 16-bit length
    // below 0xFFFE; 0xFF, 0xFFFF and a 32-bit length.
    std::optional<std::string> LengthPrefixed() {
        const auto shortLength = Little(1);
        if (!shortLength) return std::nullopt;
        if (*shortLength != kLongLength) return Text(*shortLength);
        const auto longLength = Little(2);
        if (!longLength) return std::nullopt;
        if (*longLength < kFirstUnusedLength) return Text(*longLength);
        // Only 0xFFFE and 0xFFFF get this far, so this refuses exactly the unused value.
        if (*longLength != kHugeLength) return std::nullopt;
        const auto hugeLength = Little(4);
        if (!hugeLength) return std::nullopt;
        return Text(*hugeLength);
    }

   private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

bool IsSceneFilePath(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = path.substr(dot);
    constexpr std::string_view kScene = ".vsp";
    // The four-iterator form also compares lengths, so ".vspx" and ".vs" fail. Only the path's
    // side is lowered, so kScene must stay in lower case. The cast keeps negative char values away
    // from std::tolower, which is undefined for them.
    return std::equal(
        extension.begin(), extension.end(), kScene.begin(), kScene.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

void AppendLengthPrefixed(std::vector<std::uint8_t>& out, std::string_view text) {
    const std::size_t length = text.size();
    if (length < kLongLength) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else if (length < kFirstUnusedLength) {
        out.push_back(kLongLength);
        PutLittle(out, static_cast<std::uint32_t>(length), 2);
    } else {
        out.push_back(kLongLength);
        PutLittle(out, kHugeLength, 2);
        PutLittle(out, static_cast<std::uint32_t>(length), 4);
    }
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> FormatNamesSection(const SceneNames& names) {
    std::vector<std::uint8_t> out;
    PutLittle(out, kNamesMarker, 2);
    for (const std::string& name : names.coorSystems) {
        AppendLengthPrefixed(out, name);
        out.insert(out.end(), kCoorSysReservedBytes, 0);
    }
    for (const std::string& name : names.objects) AppendLengthPrefixed(out, name);
    return out;
}

NamesResult ParseNamesSection(std::span<const std::uint8_t> bytes, std::size_t coorSysCount,
                              std::size_t objectCount, SceneNames& out) {
    // Cleared before the first early return, so old names in `out` cannot survive a failed read.
    out = {};
    ByteCursor cursor(bytes);
    // An empty optional compares unequal to the marker, so fewer than two bytes also count as
    // absent, not damaged.
    if (cursor.Little(2) != kNamesMarker) return NamesResult::kAbsent;
    SceneNames names;
    for (std::size_t i = 0; i < coorSysCount; ++i) {
        std::optional<std::string> name = cursor.LengthPrefixed();
        if (!name || !cursor.Skip(kCoorSysReservedBytes)) return NamesResult::kDamaged;
        names.coorSystems.push_back(std::move(*name));
    }
    for (std::size_t i = 0; i < objectCount; ++i) {
        std::optional<std::string> name = cursor.LengthPrefixed();
        if (!name) return NamesResult::kDamaged;
        names.objects.push_back(std::move(*name));
    }
    out = std::move(names);
    return NamesResult::kRead;
}

}  // namespace editor
