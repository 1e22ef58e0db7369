#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

// One QApplication for the whole run, on the offscreen platform unless the
// environment names another: text, message boxes, printing and widgets need
// it; everything else ignores it.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
