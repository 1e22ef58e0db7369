/*
 * Finds a module's texts and pictures among the Qt resources by paths built from the module's
 * name. String reads and parses the module's string table once and then answers from a map, so
 * texts already read stay available after the module is unloaded. LoadBitmap keeps nothing and
 * goes back to the resources on each call, so its answer follows the module's loading and
 * unloading. ParseStringTable rejects a whole table for one bad line rather than returning part of
 * it.
 */
#include "module_resources.h"

#include "bitmap.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <charconv>

namespace platform {

namespace {

QString ResourcePath(const std::string& moduleName, const std::string& file) {
    return QString::fromStdString(":/plexa/" + moduleName + "/" + file);
}

std::string_view Trim(std::string_view s) {
    // Stripping '\r' as well lets tables with CRLF line ends parse like those with plain LF.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// `<id> "<text>"`; nullopt when the line is not of that form.
std::optional<std::pair<std::uint32_t, std::string>> ParseEntry(std::string_view line) {
    std::uint32_t id = 0;
    // from_chars takes no leading blank or sign for an unsigned type and fails above 4294967295,
    // so such lines are refused rather than wrapped round to another id.
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), id);
    if (ec != std::errc{} || end == line.data()) return std::nullopt;
    std::string_view rest = line.substr(static_cast<std::size_t>(end - line.data()));
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) return std::nullopt;
    rest = Trim(rest);
    // The size check keeps a lone quote from serving as both the opening and the closing one; `""`
    // passes and gives an empty text.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
    rest = rest.substr(1, rest.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') return std::nullopt;  // an unescaped quote inside the text
        if (c != '\\') {
            text += c;
            continue;
        }
        // Steps on to the escaped character. In `1 "a\"` the last quote was already taken as the
        // closing one, so nothing follows the backslash and the line is refused.
        if (++i == rest.size()) return std::nullopt;
        switch (rest[i]) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            default: return std::nullopt;
        }
    }
    return std::pair{id, std::move(text)};
}

}  // namespace

std::optional<std::map<std::uint32_t, std::string>> ParseStringTable(std::string_view text,
                                                                     int* badLine) {
    std::map<std::uint32_t, std::string> table;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view raw = text.substr(0, newline);
        // The last line may lack its newline, and a newline at the very end adds no further line.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        ++lineNumber;
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        auto entry = ParseEntry(line);
        // emplace does not replace an existing id, so a false second marks a repeated id.
        if (!entry || !table.emplace(entry->first, std::move(entry->second)).second) {
            if (badLine != nullptr) *badLine = lineNumber;
            return std::nullopt;
        }
    }
    return table;
}

std::string TruncateUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[cut] is the first byte left out, and in range because text is longer than maxBytes. For
    // the bytes 61 C3 A9 7A and a limit of 2, text[2] is A9, a continuation byte, so cut drops to
    // 1 and only "a" remains.
    std::size_t cut = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to a character's start.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

ModuleResources::ModuleResources(std::string moduleName) : moduleName_(std::move(moduleName)) {}

std::optional<std::string> ModuleResources::String(std::uint32_t id) const {
    if (!strings_) {
        QFile file(ResourcePath(moduleName_, "strings.txt"));
        // A failed open is not remembered, so a later call tries again; a malformed table, by
        // contrast, is stored as an empty map.
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray bytes = file.readAll();
        auto table = ParseStringTable(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // A malformed table is a build mistake; the module then has no strings.
        strings_ = table ? std::move(*table) : std::map<std::uint32_t, std::string>{};
    }
    const auto found = strings_->find(id);
    if (found == strings_->end()) return std::nullopt;
    return found->second;
}

Bitmap ModuleResources::LoadBitmap(std::uint32_t id) const {
    // The first suffix that exists decides: if that file does not decode, the later ones are not
    // tried.
    for (const char* suffix : {".bmp", ".png", ".xpm"}) {
        const QString path = ResourcePath(moduleName_, "bitmap" + std::to_string(id) + suffix);
        if (!QFile::exists(path)) continue;
        const QImage image(path);
        return Bitmap::FromImage(image);
    }
    return {};
}

}  // namespace platform
