// vlview: a viewer for medical image series, and its command-line modes.

#include "VLCommandTable.h"
#include "VLLog.h"
#include "VLNodeArguments.h"
#include "AppDelegate.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// The windowed application: the main window on the sample volume, or on the
// paths given (a file manager passes every selected file): one path opens as
// if chosen in the menu, several as one study.
int runViewer(int argc, char **argv, const std::vector<std::string> &paths)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("vlview");
    QApplication::setApplicationName("vlview");
    QApplication::setApplicationVersion(QStringLiteral(VLVIEW_VERSION));
    // Lets the desktop match the window with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vlview.vlview"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vlview.vlview")));
    AppDelegate delegate;
    WindowController2D window;
    window.show();
    delegate.applicationDidFinishLaunching();
    QStringList opened;
    for (const std::string &path : paths)
        opened.append(QString::fromLocal8Bit(path.c_str()));
    if (!opened.isEmpty())
        window.viewController()->openPaths(opened);
    const int status = application.exec();
    delegate.applicationWillTerminate();
    return status;
}

// The command-line modes catch running out of memory where they load; this
// is the last word for the rest of their work (hashing, writing).
template <typename Mode>
int runCommand(const char *name, Mode mode)
{
    try {
        return mode();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "vlview: not enough memory to finish %s\n", name);
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<VLGlobalOption> globals;
    std::string error;
    if (!VLCommandTable::takeGlobalOptions(args, globals, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    for (const VLGlobalOption &global : globals)
        if (global.name == "--trace")
            vlSetTraceEnabled(true);
    // The command-line modes read the user's presets too, from the folder
    // named after the application, before any application object exists.
    QCoreApplication::setOrganizationName("vlview");
    QCoreApplication::setApplicationName("vlview");
    // A NODE with --study in place of PATH: the study is fetched into the
    // cache (or found complete there) and the mode runs on its folder.
    if (!args.empty() && args[0].rfind("--", 0) == 0 && args[0].rfind("--pacs-", 0) != 0 &&
        VLNodeArguments::hasNode(args)) {
        const VLResult<std::vector<std::string>> resolved = VLNodeArguments::resolve(argc, argv, args);
        if (!resolved.ok()) {
            std::fprintf(stderr, "vlview: %s\n", resolved.failure().reason.c_str());
            return 1;
        }
        args = resolved.value();
    }
    const VLCommandChoice choice = VLCommandTable::choose(args);
    if (!choice.mode) {
        std::fprintf(stderr, "%s\n", choice.error.c_str());
        return 2;
    }
    if (!choice.mode->run)
        return runViewer(argc, argv, choice.args);
    const VLCommandCall call{argc, argv, choice.args};
    return runCommand(choice.mode->name.c_str(), [&] { return choice.mode->run(call); });
}
