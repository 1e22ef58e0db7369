/*
 * Fetches the editor's texts from its module resources and shapes them for menus, the status bar
 * and messages. The Qt variants all go through EditorString, so a missing id yields empty text at
 * every level.
 */
#include "app/editor_strings.h"

#include <geometry/engine.h>
#include <platform/module_resources.h>

#include <array>

namespace editor {

std::string EditorString(std::uint32_t id) {
    return platform::ModuleResources(kModuleName).String(id).value_or(std::string{});
}

QString EditorQString(std::uint32_t id) { return QString::fromStdString(EditorString(id)); }

QString PromptOf(std::uint32_t id) {
    const QString text = EditorQString(id);
    return text.section(QLatin1Char('\n'), 0, 0);
}

QString ToolTipOf(std::uint32_t id) {
    const QString text = EditorQString(id);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    return newline < 0 ? QString{} : text.mid(newline + 1);
}

std::string FormatString(std::string_view format, std::string_view argument) {
    std::string out;
    bool substituted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The argument is appended without being scanned, so a "%s" inside it stays. With "a" as
        // argument, "%s: 5%% of %s" becomes "a: 5% of %s", and a lone "%" at the end is copied.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !substituted) {
                out += argument;
                substituted = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::string EngineErrorText(std::uint32_t status) {
    // Zero-filled, so the result is empty if nothing is written.
    std::array<char, 256> buffer{};
    GetErrorText(status, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    return buffer.data();
}

}  // namespace editor
