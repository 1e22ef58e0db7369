// The Plexa editor: a QApplication around the application object.
#include "app/plexa_app.h"

#include <platform/module.h>
#include <platform/profile.h>

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: Plexa [OPTION]... [FILE]...\n"
    "\n"
    "The Plexa 3D scene editor. It starts with an empty scene and opens the\n"
    "files named: scene files (.vsp) and LightWave objects (.lw, .lwo).\n"
    "\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "Qt's own options (such as -platform NAME) are understood too.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // What follows a bare -- is a file name, so "Plexa -- --help" goes on to open a file
        // called --help.
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("Plexa " PLEXA_VERSION);
            return 0;
        }
    }
    // Qt takes argc by reference and shortens argv, so the second loop must come after this line.
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plexa"));
    // Qt has taken its own options out; what is left are ours or file names.
    bool pastOptions = false;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only the first -- is swallowed; a later one is a file name. A lone - is one as well,
        // since an option needs more than one character.
        if (!pastOptions && arg == "--") {
            pastOptions = true;
        } else if (!pastOptions && arg.size() > 1 && arg.front() == '-') {
            std::fprintf(stderr, "Plexa: unknown option %s\n(Plexa --help lists the options)\n",
                         argv[i]);
            return 1;
        } else {
            files.append(QString::fromLocal8Bit(argv[i]));
        }
    }
    editor::CPlexaApp app({platform::Profile::UserPath(), platform::Profile::InstalledDefaultPath(),
                           platform::DefaultPluginDirectory()});
    if (!app.InitInstance()) {
        // ExitInstance also runs after a failed start, so it has to cope with a half-finished
        // InitInstance.
        app.ExitInstance();
        return 1;
    }
    // The files are opened before the event loop starts, so anything queued meanwhile waits for
    // exec.
    app.OpenFiles(files);
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}
