/*
 * Turns a surface type into one line of text and back. FormatPaletteRecord writes the fields in a
 * fixed order and ParsePaletteRecord walks the same order by index, so a change to one needs the
 * matching change in the other. Parsing draws its fields from a FieldReader, converts them with
 * ReadWhole or ReadReal and gives up at the first that fails. References to other surface types
 * come back in `positions`, not in the surface type itself.
 */
#include "surfaces/palette_record.h"

#include <maths/maths.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace editor {

namespace {

constexpr std::size_t kFieldCount = 14;
// One byte of fileName is kept back for the terminating zero.
constexpr std::size_t kNameCapacity = sizeof(SurfTypetag::fileName) - 1;

// The largest float takes 39 digits before the point; with sign, point, six decimals and
// terminator that is 48 characters, which fits.
std::string Real(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the record's fields from the front of the line, one at a time.
class FieldReader {
   public:
    explicit FieldReader(std::string_view line) : rest_(line) {}

    // The next field's text, up to the comma, without the blanks around it;
    // the comma is consumed. The last field ends at the line's end.
    std::string_view Next() {
        SkipBlanks();
        // Without a comma, npos makes substr take the whole remainder, and hadComma_ is then the
        // only sign that the line ended here rather than at a separator.
        const std::size_t comma = rest_.find(',');
        std::string_view field = rest_.substr(0, comma);
        rest_ = comma == std::string_view::npos ? std::string_view{} : rest_.substr(comma + 1);
        hadComma_ = comma != std::string_view::npos;
        while (!field.empty() && IsBlank(field.back())) field.remove_suffix(1);
        return field;
    }
    // Whether the field Next() gave last ended at a comma.
    bool HadComma() const { return hadComma_; }
    // Everything after the last comma consumed, its leading blanks dropped.
    std::string_view Rest() {
        SkipBlanks();
        return rest_;
    }

   private:
    void SkipBlanks() {
        while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
    }

    std::string_view rest_;
    bool hadComma_ = false;
};

// Parses in 64 bits and then compares with T's maximum, so 256 for an 8-bit field is refused
// instead of wrapping to 0. from_chars takes no sign for an unsigned value, which rules out "-1",
// and `stop` must reach the end, which rules out trailing text. `out` is written only on success.
template <typename T>
bool ReadWhole(std::string_view text, T& out) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || stop != end || value > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(value);
    return true;
}

bool ReadReal(std::string_view text, float& out) {
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    // from_chars accepts "inf" and "nan" as numbers, so finiteness needs its own check.
    return ec == std::errc{} && stop == end && std::isfinite(out);
}

}  // namespace

std::string FormatPaletteRecord(const SurfTypetag& def, const PalettePositionOf& positionOf) {
    // The whole matrix is applied, so a translation counts too: scale 2 with a shift of 10 gives
    // 12.
    const Vec scale = Vec(1, 1, 0) * static_cast<Mat>(def.texMatrix);
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%hu, %hu, %hu, %hu, %hu, ",
                  static_cast<unsigned short>(def.red), static_cast<unsigned short>(def.green),
                  static_cast<unsigned short>(def.blue), static_cast<unsigned short>(def.flags),
                  static_cast<unsigned short>(def.reflection));
    std::string record = numbers;
    for (const float real : {def.shine, def.transmission, scale.X(), scale.Y()}) {
        record += Real(real) + ", ";
    }
    for (const std::uint32_t surface : def.indexSurf) {
        std::optional<std::size_t> position;
        // The lookup is asked only about real handles, and an empty function counts as "not
        // saved".
        if (surface != 0 && surface != kIndexSurfHole && positionOf) position = positionOf(surface);
        if (surface == 0 || surface == kIndexSurfHole) {
            record += std::to_string(surface);
        } else if (position) {
            record += 'p' + std::to_string(*position);
        } else {
            record += '0';
        }
        record += ", ";
    }
    record += Real(def.bumpHeight);
    if ((def.flags & SURF_TEXTURED) != 0) {
        record += ", ";
        // strnlen stops at the array's end, so a name filling it without a terminator is still
        // read within bounds.
        record += std::string_view(def.fileName, strnlen(def.fileName, sizeof def.fileName));
    }
    return record;
}

std::optional<ParsedPaletteRecord> ParsePaletteRecord(std::string_view line, std::string* problem) {
    // Takes a field index from 0 and reports it from 1; `problem` may be null.
    const auto fail = [problem](std::size_t field, const char* why) {
        if (problem != nullptr) {
            *problem = "field " + std::to_string(field + 1) + " " + why;
        }
        return std::nullopt;
    };
    ParsedPaletteRecord parsed;
    SurfTypetag& def = parsed.def;
    FieldReader reader(line);
    float scaleX = 1, scaleY = 1;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const std::string_view text = reader.Next();
        if (text.empty()) return fail(i, "is missing");
        bool read = false;
        switch (i) {
            case 0: read = ReadWhole(text, def.red); break;
            case 1: read = ReadWhole(text, def.green); break;
            case 2: read = ReadWhole(text, def.blue); break;
            case 3: read = ReadWhole(text, def.flags); break;
            case 4: read = ReadWhole(text, def.reflection); break;
            case 5: read = ReadReal(text, def.shine); break;
            case 6: read = ReadReal(text, def.transmission); break;
            case 7: read = ReadReal(text, scaleX); break;
            case 8: read = ReadReal(text, scaleY); break;
            case 13: read = ReadReal(text, def.bumpHeight); break;
            default: {
                // Fields 9 to 12 are index surfaces 0 to 3.
                const std::size_t k = i - 9;
                std::uint32_t value = 0;
                // front() needs the test for an empty field above. A lone "p" leaves ReadWhole an
                // empty text, which it refuses.
                if (text.front() == 'p') {
                    std::size_t position = 0;
                    read = ReadWhole(text.substr(1), position);
                    parsed.positions[k] = position;
                } else if ((read = ReadWhole(text, value))) {
                    if (value != 0 && value != kIndexSurfHole) {
                        ++parsed.staleHandles;
                        value = 0;
                    }
                    def.indexSurf[k] = value;
                }
            }
        }
        if (!read) return fail(i, "is not a number of its range");
        // The field reported is the one after the line's end: a line stopping after index 6 gives
        // "field 8 is missing".
        if (i + 1 < kFieldCount && !reader.HadComma()) return fail(i + 1, "is missing");
    }
    // The name is taken whatever the flags say, and with Rest() rather than Next(), so that its
    // own commas and trailing blanks survive.
    if (reader.HadComma()) {
        const std::string_view name = reader.Rest();
        if (name.size() > kNameCapacity) {
            return fail(kFieldCount, "(the texture name) is longer than 127 characters");
        }
        // `def` starts zeroed and the length is capped, so a zero byte follows the copied name.
        std::memcpy(def.fileName, name.data(), name.size());
    }
    def.texMatrix = Mat(MatScale, scaleX, scaleY, 1);
    return parsed;
}

}  // namespace editor
