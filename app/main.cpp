// vlview: a viewer for medical image series, and its command-line modes.

#include "VLCommandTable.h"
#include "AppDelegate.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

namespace {

// The windowed application: the main window on the sample volume, or on the
// paths given (a file manager passes every selected file): one path opens as
// if chosen in the menu, several as one study. Paths that cannot open leave
// the window empty with their reason, never on the sample.
int runViewer(const std::vector<std::string> &paths)
{
    QApplication::setApplicationVersion(QStringLiteral(VLVIEW_VERSION));
    // Lets the desktop match the window with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vlview.vlview"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vlview.vlview")));
    AppDelegate delegate;
    WindowController2D window;
    window.show();
    delegate.applicationDidFinishLaunching();
    // The arguments were checked against the viewer's options: each
    // --overlay has its file after it, and the rest are paths.
    QStringList opened;
    QStringList overlays;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == "--overlay" && i + 1 < paths.size())
            overlays.append(QString::fromLocal8Bit(paths[++i].c_str()));
        else
            opened.append(QString::fromLocal8Bit(paths[i].c_str()));
    }
    window.viewController()->openOnStart(opened);
    window.openOverlaysOnStart(overlays);
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}

} // namespace

// The viewer when no mode is given; the command table runs everything else.
int main(int argc, char **argv)
{
    return VLCommandTable::run(argc, argv, runViewer);
}
