/*
 * Holds several lists in memory, each with its lines, their selected marks and a current index,
 * and builds the indented names of nested entries. Every method picks its list by `list` and works
 * on that one alone. An index out of range is harmless to lines: Insert appends, Text gives an
 * empty string, and the others do nothing or answer false.
 */
#include "document/scene_lists.h"

#include <algorithm>

namespace editor {

namespace {
constexpr int kMaxIndent = 10;
}

// One space per level up to kMaxIndent: depth 3 gives three spaces, depth 25 gives ten. `name` is
// taken as UTF-8.
QString IndentedName(const char* name, std::uint16_t depth) {
    return QString(std::min<int>(depth, kMaxIndent), QLatin1Char(' ')) + QString::fromUtf8(name);
}

// Assigning a default value resets the current index together with the lines.
void MemorySceneLists::Clear(Which list) { lists_[list] = {}; }

int MemorySceneLists::Insert(Which list, int index, const QString& text) {
    auto& lines = lists_[list].lines;
    // A negative index, or one past the end, means append. The position returned is where the line
    // really went.
    const int at = index < 0 || index > static_cast<int>(lines.size())
                       ? static_cast<int>(lines.size())
                       : index;
    lines.insert(lines.begin() + at, Line{text, false});
    return at;
}

void MemorySceneLists::Remove(Which list, int index) {
    auto& lines = lists_[list].lines;
    if (index < 0 || index >= static_cast<int>(lines.size())) return;
    lines.erase(lines.begin() + index);
}

// Compares the whole text, indentation included, and returns the first of equal lines.
int MemorySceneLists::Find(Which list, const QString& text) const {
    const auto& lines = lists_[list].lines;
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.text == text; });
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

int MemorySceneLists::Count(Which list) const {
    return static_cast<int>(lists_[list].lines.size());
}

QString MemorySceneLists::Text(Which list, int index) const {
    const auto& lines = lists_[list].lines;
    return index < 0 || index >= static_cast<int>(lines.size())
               ? QString{}
               : lines[static_cast<std::size_t>(index)].text;
}

// Stored as given, without a range check; Insert and Remove leave it unchanged.
void MemorySceneLists::SetCurrent(Which list, int index) { lists_[list].current = index; }

int MemorySceneLists::Current(Which list) const { return lists_[list].current; }

void MemorySceneLists::SetSelected(Which list, int index, bool selected) {
    auto& lines = lists_[list].lines;
    if (index < 0 || index >= static_cast<int>(lines.size())) return;
    lines[static_cast<std::size_t>(index)].selected = selected;
}

bool MemorySceneLists::IsSelected(Which list, int index) const {
    const auto& lines = lists_[list].lines;
    return index >= 0 && index < static_cast<int>(lines.size()) &&
           lines[static_cast<std::size_t>(index)].selected;
}

}  // namespace editor
