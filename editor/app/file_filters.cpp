/*
 * Converts a "|"-separated filter text into file dialog entries, taking its parts in pairs.
 */
#include "app/file_filters.h"

namespace editor {

QStringList NameFilters(std::string_view filterText) {
    const QStringList parts =
        QString::fromUtf8(filterText.data(), static_cast<qsizetype>(filterText.size()))
            .split(QLatin1Char('|'));
    QStringList filters;
    // The bound drops a trailing name that has no patterns after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        if (name.isEmpty()) break;  // the "||" that ends the list
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        // Patterns already in the name are cut before they are added again: "Scenes (*.vsp)" with
        // "*.vsp" stays "Scenes (*.vsp)".
        if (open > 0 && name.endsWith(QLatin1Char(')'))) name = name.left(open).trimmed();
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            patterns.append(p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        }
        filters.append(QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' '))));
    }
    return filters;
}

}  // namespace editor
