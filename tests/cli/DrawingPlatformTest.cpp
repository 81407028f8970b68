// The drawing modes under whatever Qt platform the environment names: Qt's
// offscreen and minimal platforms give way to EGL with a one-line notice, and
// a mode fails (exit 1, the reason on standard error) only when EGL cannot
// draw either. A path that cannot be opened fails every mode that loads one.

#include "CliFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The three drawing modes on PATH, each writing into dir.
QList<QStringList> drawingRuns(const std::filesystem::path &dir, const QString &path)
{
    // The path comes last in each run. The third run is given no output name, so only its exit
    // status and streams can be checked. The names out.png and out.mp4 are repeated in the last
    // test's list of files that must not exist; a rename here without one there would leave that
    // check passing for nothing.
    return {
        {"--snapshot", q(dir / "out.png"), "--size", "32x32", path},
        {"--movie", q(dir / "out.mp4"), "--cine", "--size", "32x32", path},
        {"--render-bench", "--frames", "1", "--size", "32x32", path},
    };
}

// Probes with a single 16x16 frame and takes exit status 0 as proof that EGL works. No platform is
// named here, so the probe does not depend on the fallback that the first test examines.
bool eglDrawsHere(const QString &series)
{
    return runVlviewIn(withoutDisplay(), {"--render-bench", "--frames", "1", "--size", "16x16", series}).status == 0;
}

} // namespace

TEST(DrawingPlatform, OffscreenAndMinimalGiveWayToEgl)
{
    TempDir dir;
    const QString series = q(writePlainSeries(dir / "series"));
    // The runs below demand status 0, which a machine without working EGL cannot give, so a failed
    // probe skips the test instead of failing it.
    if (!eglDrawsHere(series))
        GTEST_SKIP() << "EGL cannot draw on this machine";
    for (const QString platform : {"offscreen", "minimal"}) {
        QProcessEnvironment environment = withoutDisplay();
        environment.insert("QT_QPA_PLATFORM", platform);
        for (const QStringList &arguments : drawingRuns(dir.path(), series)) {
            const std::string label = (platform + " " + arguments.join(' ')).toStdString();
            const VlviewRun run = runVlviewIn(environment, arguments);
            EXPECT_EQ(run.status, 0) << label << "\n" << run.err;
            // The whole of standard error is compared, so the notice must appear exactly once and
            // any further message, from Qt or a driver, fails the test too.
            EXPECT_EQ(run.err, "vlview: the Qt platform " + platform.toStdString() +
                                   " draws no OpenGL; drawing through EGL instead\n")
                << label;
            // Only an opening brace is looked for: this shows that a mode printed its JSON, not
            // what the JSON holds.
            EXPECT_NE(run.out.find('{'), std::string::npos) << label;
        }
    }
}

TEST(DrawingPlatform, WithoutEglTheModeSaysWhyAndExitsOne)
{
    TempDir dir;
    const QString series = q(writePlainSeries(dir / "series"));
    QProcessEnvironment environment = withoutDisplay();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // This variable tells the GLVND loader which vendor files to read. Naming one that does not
    // exist leaves EGL without a driver, so the failure can be provoked even where EGL works.
    environment.insert("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent");
    const VlviewRun run = runVlviewIn(environment, {"--snapshot", q(dir / "out.png"), series});
    EXPECT_EQ(run.status, 1);
    // Both messages are required: the first tells why the platform cannot draw, the second what
    // the mode was missing as a result.
    EXPECT_NE(run.err.find("no OpenGL without a window system"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("OpenGL 3.3 is not available"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
}

TEST(DrawingModes, APathThatCannotBeOpenedExitsOneWithItsReason)
{
    TempDir dir;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a run reads it.
    std::ofstream(dir / "notdicom.txt") << "just some notes\n";
    const struct {
        const char *label;
        std::filesystem::path path;
    } paths[] = {
        {"not an image", dir / "notdicom.txt"},
        {"missing", dir / "missing.dcm"},
    };
    for (const auto &p : paths) {
        // Three export modes join the three drawing modes, so each path is tried six times.
        QList<QStringList> runs = drawingRuns(dir.path(), q(p.path));
        runs.append({"--export-raw", q(dir / "out.raw"), q(p.path)});
        runs.append({"--export-nifti", q(dir / "out.nii"), q(p.path)});
        runs.append({"--export-plane", q(dir / "out.plane"), "--plane", "axial", "--index", "0", q(p.path)});
        for (const QStringList &arguments : runs) {
            const std::string label = std::string(p.label) + ": " + arguments.join(' ').toStdString();
            const VlviewRun run = runVlviewIn(withoutDisplay(), arguments);
            EXPECT_EQ(run.status, 1) << label << "\n" << run.err;
            EXPECT_TRUE(run.out.empty()) << label << "\n" << run.out;
            EXPECT_NE(run.err.find("vlview: "), std::string::npos) << label << "\n" << run.err;
        }
        // Looking once after all six runs is enough, because the test removes nothing between
        // them.
        for (const char *written : {"out.png", "out.mp4", "out.raw", "out.nii", "out.plane"})
            EXPECT_FALSE(std::filesystem::exists(dir / written)) << p.label << " " << written;
    }
}
