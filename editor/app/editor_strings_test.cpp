#include "app/editor_strings.h"

#include "app/commands.h"
#include "app/help_window.h"

#include <platform/module_resources.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace editor {
namespace {

QString ResourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The editor runs on Linux: "Windows" in a text the user reads means the
// editor's own windows ("Cascade Windows"), never the operating system, and
// the application title is the program's name alone.
TEST(EditorStrings, NameTheProgramAndNoOtherSystem) {
    const QRegularExpression otherSystem(QStringLiteral("(?<!Cascade )(?<!Tile )\\bWindows\\b"));
    const QString table = ResourceText(QStringLiteral(":/plexa/%1/strings.txt").arg(kModuleName));
    const auto strings = platform::ParseStringTable(table.toStdString());
    ASSERT_TRUE(strings.has_value());
    ASSERT_FALSE(strings->empty());
    for (const auto& [id, text] : *strings) {
        EXPECT_FALSE(QString::fromStdString(text).contains(otherSystem)) << id << " " << text;
    }
    EXPECT_EQ(EditorString(kStrAppTitle), "Plexa");

    const QString help = ResourceText(QLatin1Char(':') + CHelpWindow::ContentsUrl().path());
    ASSERT_FALSE(help.isEmpty());
    EXPECT_FALSE(help.contains(otherSystem));
    EXPECT_TRUE(help.contains(QLatin1String("<title>Plexa Help</title>")));
}

}  // namespace
}  // namespace editor
