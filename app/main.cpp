// vlview: a viewer for medical image series, and its command-line modes.

#include "VLDumpCommand.h"
#include "VLExportNiftiCommand.h"
#include "VLDeidentifyCommand.h"
#include "VLExportPlaneCommand.h"
#include "VLExportRawCommand.h"
#include "VLInfoCommand.h"
#include "VLLog.h"
#include "VLMovieCommand.h"
#include "VLNodeArguments.h"
#include "VLPacsCommand.h"
#include "VLSeriesCommand.h"
#include "VLRenderBenchCommand.h"
#include "VLSnapshotCommand.h"
#include "AppDelegate.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The windowed application: the main window on the sample volume, or on the
// DICOM file, folder or NRRD header given.
int runViewer(int argc, char **argv, const QString &path)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("vlview");
    QApplication::setApplicationName("vlview");
    QApplication::setApplicationVersion(QStringLiteral(VLVIEW_VERSION));
    AppDelegate delegate;
    WindowController2D window;
    window.show();
    delegate.applicationDidFinishLaunching();
    if (!path.isEmpty())
        window.viewController()->openPath(path);
    const int status = application.exec();
    delegate.applicationWillTerminate();
    return status;
}

void printUsage()
{
    std::fputs("usage: vlview [--trace] [PATH]\n"
               "       vlview [--trace] --info FILE...\n"
               "       vlview [--trace] --dump FILE...\n"
               "       vlview [--trace] --series PATH\n"
               "       vlview [--trace] --export-raw OUT [--data RAW] [PATH]\n"
               "       vlview [--trace] --export-nifti OUT.nii[.gz] [--series UID[:STACK]] [PATH]\n"
               "       vlview [--trace] --export-plane OUT --plane axial|coronal|sagittal --index N\n"
               "                        [--slab max|min|mean:COUNT] [--series UID[:STACK]] [PATH]\n"
               "       vlview [--trace] --snapshot OUT.png [--snapshot-3d OUT3D.png] [options] [PATH]\n"
               "       vlview [--trace] --render-bench [--size WxH] [--frames N] [--preset NAME]\n"
               "                        [--blend composite|max|min|mean] [--interactive] [--series UID[:STACK]] [PATH]\n"
               "       vlview [--trace] --movie OUT.mp4 (--cine [--plane P] | --rotate-3d [--preset NAME] [--frames N])\n"
               "                        [--fps N] [--size WxH] [--series UID[:STACK]] [PATH]\n"
               "       vlview [--trace] --deidentify OUTDIR [--allow-burned-in] PATH\n"
               "       vlview [--trace] --pacs-echo NODE [--aet AET]\n"
               "       vlview [--trace] --pacs-find NODE [--level study|series] [--study UID] [-k KEYWORD=VALUE]...\n"
               "       vlview [--trace] --pacs-get NODE --study UID [--series UID] [--move-to AET:PORT] [--to DIR]\n"
               "       vlview [--trace] --pacs-clear-cache\n"
               "       (NODE dicom://CALLED_AE@HOST:PORT or an http(s):// URL; with --study UID [--series UID]\n"
               "        it also stands in for PATH in --series, --export-raw and --snapshot)\n",
               stderr);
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
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0)
            vlSetTraceEnabled(true);
        else
            args.emplace_back(argv[i]);
    }
    // The command-line modes read the user's presets too, from the folder
    // named after the application, before any application object exists.
    QCoreApplication::setOrganizationName("vlview");
    QCoreApplication::setApplicationName("vlview");
    if (!args.empty() && args[0].rfind("--pacs-", 0) == 0)
        return runCommand("--pacs", [&] { return VLPacsCommand::run(argc, argv, args); });
    if (!args.empty() && args[0].rfind("--", 0) == 0 && VLNodeArguments::hasNode(args)) {
        const VLResult<std::vector<std::string>> resolved = VLNodeArguments::resolve(argc, argv, args);
        if (!resolved.ok()) {
            std::fprintf(stderr, "vlview: %s\n", resolved.failure().reason.c_str());
            return 1;
        }
        args = resolved.value();
    }
    if (!args.empty() && args[0] == "--info") {
        if (args.size() < 2) {
            printUsage();
            return 2;
        }
        return runCommand("--info", [&] { return VLInfoCommand::run({args.begin() + 1, args.end()}); });
    }
    if (!args.empty() && args[0] == "--dump") {
        if (args.size() < 2) {
            printUsage();
            return 2;
        }
        return runCommand("--dump", [&] { return VLDumpCommand::run({args.begin() + 1, args.end()}); });
    }
    if (!args.empty() && args[0] == "--series") {
        if (args.size() != 2) {
            printUsage();
            return 2;
        }
        return VLSeriesCommand::run(args[1]);
    }
    if (!args.empty() && args[0] == "--export-raw")
        return runCommand("--export-raw",
                          [&] { return VLExportRawCommand::run(argc, argv, {args.begin() + 1, args.end()}); });
    if (!args.empty() && args[0] == "--export-nifti")
        return runCommand("--export-nifti",
                          [&] { return VLExportNiftiCommand::run(argc, argv, {args.begin() + 1, args.end()}); });
    if (!args.empty() && args[0] == "--export-plane")
        return runCommand("--export-plane",
                          [&] { return VLExportPlaneCommand::run(argc, argv, {args.begin() + 1, args.end()}); });
    if (!args.empty() && args[0] == "--render-bench")
        return runCommand("--render-bench",
                          [&] { return VLRenderBenchCommand::run(argc, argv, {args.begin() + 1, args.end()}); });
    if (!args.empty() && args[0] == "--snapshot")
        return runCommand("--snapshot",
                          [&] { return VLSnapshotCommand::run(argc, argv, {args.begin() + 1, args.end()}); });
    if (!args.empty() && args[0] == "--movie")
        return runCommand("--movie", [&] { return VLMovieCommand::run(argc, argv, {args.begin() + 1, args.end()}); });
    if (!args.empty() && args[0] == "--deidentify")
        return runCommand("--deidentify", [&] { return VLDeidentifyCommand::run({args.begin() + 1, args.end()}); });
    if (args.size() > 1 || (!args.empty() && args[0].rfind("--", 0) == 0)) {
        printUsage();
        return 2;
    }
    return runViewer(argc, argv, args.empty() ? QString() : QString::fromLocal8Bit(args[0].c_str()));
}
