// The Plexa editor: a QApplication around the application object.
#include "app/plexa_app.h"

#include <platform/module.h>
#include <platform/profile.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plexa"));
    editor::CPlexaApp app({platform::Profile::UserPath(), platform::Profile::InstalledDefaultPath(),
                           platform::DefaultPluginDirectory()});
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}
