// vlview installed as a Linux application: `cmake --install` into a scratch
// prefix and the Debian package unpacked with `dpkg -x`, each run from where
// it landed with no environment pointing at the build.

#include "DicomFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>

namespace {

// The status stays -1 when the program did not start or crashed, which no expected exit code
// equals.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

QString q(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

// Runs a program to its end and collects both output streams. The child inherits the environment
// of the test, and an empty working directory means the current one.
Outcome run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start();
    Outcome result;
    // The -1 removes the time limit on finishing, since installing and packaging can take long.
    // QProcess keeps reading both pipes while it waits, so a talkative child does not block.
    if (!process.waitForStarted() || !process.waitForFinished(-1)) {
        result.err = program + QStringLiteral(" did not run");
        return result;
    }
    // The exit code means nothing after a crash, so it is used only for a normal exit.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// The checks every installed tree passes, whichever way it was installed.
void checkInstalledVlview(const std::filesystem::path &vlview, const std::filesystem::path &scratch)
{
    const Outcome version = run(q(vlview), {"--version"});
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    // The newline belongs to the match: without it, version 1.2 would also accept 1.20.
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("vlview " VLVIEW_VERSION "\n"))) << version.out.toStdString();
    for (const char *library : {"DCMTK ", "OpenJPEG ", "Qt "})
        EXPECT_TRUE(version.out.contains(QString::fromUtf8(library))) << library;

    // Opening a real file goes further than --version: the installed program has to load its
    // libraries and decode DICOM away from the build folder.
    DicomFixture slice = DicomFixture::ramp(8, 8);
    slice.save(scratch / "slice.dcm");
    const Outcome info = run(q(vlview), {"--info", q(scratch / "slice.dcm")});
    EXPECT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("\"dataSha256\""))) << info.out.toStdString();
}

// Installs once for the whole suite, because the tree is large and the tests only read it. The
// state is static since the suite's setup runs before any test object exists.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = std::make_unique<TempDir>();
        installed = run(QStringLiteral(VLVIEW_CMAKE),
                        {"--install", QStringLiteral(VLVIEW_BUILD_DIR), "--prefix", q(*scratch / "prefix")});
    }
    static void TearDownTestSuite() { scratch.reset(); }

    // Repeated before each test, so a failed installation is reported with the installer's own
    // message instead of as missing files.
    void SetUp() override { ASSERT_EQ(installed.status, 0) << installed.err.toStdString(); }

    std::filesystem::path prefix() const { return *scratch / "prefix"; }

    static std::unique_ptr<TempDir> scratch;
    static Outcome installed;
};

std::unique_ptr<TempDir> InstalledTree::scratch;
Outcome InstalledTree::installed;

} // namespace

TEST_F(InstalledTree, PutsEveryFileInItsPlace)
{
    const char *const files[] = {
        "bin/vlview",
        "share/vlview/512x512x463-16U.raw",
        "share/vlview/shaders/fragmentShader3D.frag",
        "share/vlview/presets/ct-bone.json",
        "share/vlview/icons/CLUTdefault.png",
        "share/applications/org.vlview.vlview.desktop",
        "share/metainfo/org.vlview.vlview.metainfo.xml",
        "share/mime/packages/org.vlview.vlview.xml",
        "share/icons/hicolor/scalable/apps/org.vlview.vlview.svg",
        "share/icons/hicolor/256x256/apps/org.vlview.vlview.png",
    };
    for (const char *file : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix() / file)) << file;
    // 512 × 512 × 463 samples of 2 bytes make 242745344 bytes, so a truncated copy is noticed.
    EXPECT_EQ(std::filesystem::file_size(prefix() / "share/vlview/512x512x463-16U.raw"), 242745344u);
}

TEST_F(InstalledTree, RunsFromItsPrefix)
{
    checkInstalledVlview(prefix() / "bin/vlview", scratch->path());
}

// The sample volume is found beside the installed executable: exported
// without a PATH, it is the phantom, not the all-zero stand-in.
TEST_F(InstalledTree, FindsTheSampleVolumeFromItsOwnLocation)
{
    const std::filesystem::path out = *scratch / "sample.raw";
    // Running in the scratch folder keeps a path relative to the source tree from finding the
    // volume by chance.
    const Outcome exported = run(q(prefix() / "bin/vlview"), {"--export-raw", q(out)}, q(scratch->path()));
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_FALSE(exported.err.contains(QStringLiteral("was not found"))) << exported.err.toStdString();
    EXPECT_FALSE(exported.out.contains(QStringLiteral("e3b0c442")));
    EXPECT_EQ(std::filesystem::file_size(out), 242745344u);
    // The export is over 240 MB, so it is removed at once and not kept until the suite ends.
    std::filesystem::remove(out);
}

TEST_F(InstalledTree, CommandLineConventions)
{
    const std::filesystem::path vlview = prefix() / "bin/vlview";
    const Outcome help = run(q(vlview), {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *mode : {"--info", "--dump", "--series", "--export-raw", "--export-nifti", "--export-plane",
                             "--snapshot", "--movie", "--render-bench", "--deidentify", "--version", "--trace"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(mode))) << mode;
    // --colour is no option of --snapshot. A usage error exits with 2, and the whole of stderr is
    // compared, so nothing else may be printed there.
    const Outcome unknown = run(q(vlview), {"--snapshot", "out.png", "--colour", "red"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, QStringLiteral("vlview: unknown option --colour for --snapshot; see vlview --help\n"));
}

TEST_F(InstalledTree, DesktopEntryAndMetainfoValidate)
{
    const QString desktopValidate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    // Both validators are optional tools. If either is missing, the test is skipped rather than
    // failed.
    if (desktopValidate.isEmpty() || appstream.isEmpty())
        GTEST_SKIP() << "desktop-file-validate or appstreamcli is not installed (scripts/install-deps.sh)";
    const Outcome desktop = run(desktopValidate, {q(prefix() / "share/applications/org.vlview.vlview.desktop")});
    EXPECT_EQ(desktop.status, 0) << desktop.out.toStdString() << desktop.err.toStdString();
    // --no-net keeps the validator from fetching the links in the metainfo, so the result does not
    // depend on a connection.
    const Outcome metainfo =
        run(appstream, {"validate", "--no-net", q(prefix() / "share/metainfo/org.vlview.vlview.metainfo.xml")});
    EXPECT_EQ(metainfo.status, 0) << metainfo.out.toStdString() << metainfo.err.toStdString();
}

// The package is built as `cmake --build build --target package` builds it
// (the same CPack configuration), into a scratch folder, and unpacked there.
TEST(DebianPackage, UnpacksAndRuns)
{
    // CPack needs dpkg-shlibdeps to work out which packages the binaries depend on.
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        GTEST_SKIP() << "dpkg-shlibdeps is not installed (dpkg-dev, scripts/install-deps.sh)";
    TempDir scratch;
    // -B sends the package to the scratch folder, so an earlier package in the build folder cannot
    // be mistaken for this one.
    const Outcome packed = run(QStringLiteral(VLVIEW_CPACK),
                           {"--config", QStringLiteral(VLVIEW_BUILD_DIR "/CPackConfig.cmake"), "-B", q(scratch / "out")},
                           QStringLiteral(VLVIEW_BUILD_DIR));
    ASSERT_EQ(packed.status, 0) << packed.out.toStdString() << packed.err.toStdString();
    std::filesystem::path deb;
    for (const auto &entry : std::filesystem::directory_iterator(scratch / "out"))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    // The path stays empty if CPack succeeded without leaving a .deb.
    ASSERT_FALSE(deb.empty());

    const Outcome depends = run(QStringLiteral("dpkg-deb"), {"-f", q(deb), "Depends"});
    EXPECT_EQ(depends.status, 0);
    // The Qt platform plugins are loaded at run time and not linked, so dpkg-shlibdeps cannot
    // discover them and the package has to name them itself.
    for (const char *library : {"libdcmtk", "libopenjp2", "libqt6core6", "qt6-qpa-plugins"})
        EXPECT_TRUE(depends.out.contains(QString::fromUtf8(library))) << depends.out.toStdString();

    // -x only extracts the files: it needs no root rights, runs no package scripts and leaves the
    // system's package database alone.
    const Outcome unpacked = run(QStringLiteral("dpkg"), {"-x", q(deb), q(scratch / "root")});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err.toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch / "root/usr/share/vlview/512x512x463-16U.raw"));
    checkInstalledVlview(scratch / "root/usr/bin/vlview", scratch.path());
}
