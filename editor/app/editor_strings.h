#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

// The editor's own string table, carried as its module resources under the
// name "Plexa".
namespace editor {

inline constexpr const char* kModuleName = "Plexa";

// Empty when the table has no such string.
std::string EditorString(std::uint32_t id);
QString EditorQString(std::uint32_t id);

// A command's status-bar prompt: the text up to its first line break.
QString PromptOf(std::uint32_t id);
// A command's tool tip: the text after that line break, empty when none.
QString ToolTipOf(std::uint32_t id);

// `format` with its first "%s" replaced by `argument` and "%%" by "%";
// other characters stand as they are. Texts come from our string table,
// arguments from anywhere, so no printf-style parsing touches them.
std::string FormatString(std::string_view format, std::string_view argument);

// The engine's text for a status, at most 255 characters.
std::string EngineErrorText(std::uint32_t status);

}  // namespace editor
