// The drawing modes give the same pictures with no window system at all (the
// EGL platform vlview picks when no Qt platform is set) as on an X display.
// Runs on the X display of the view tests: each command runs twice as a child
// process, once on X and once with the display taken away.

#include "StudyFixture.h"
#include "TempDir.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

enum class Display { X, None };

struct ChildRun {
    int status = -1;
    QString err;
};

ChildRun runVlview(const QStringList &arguments, Display display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    if (display == Display::X) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VLVIEW_EXECUTABLE), arguments);
    process.waitForFinished(300000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// The largest difference of any channel of any pixel; -1 when the pictures
// cannot be compared at all.
int largestDifference(const QString &first, const QString &second)
{
    const QImage a = QImage(first).convertToFormat(QImage::Format_RGBA8888);
    const QImage b = QImage(second).convertToFormat(QImage::Format_RGBA8888);
    if (a.isNull() || a.size() != b.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *rowA = a.constScanLine(y);
        const uchar *rowB = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x)
            largest = std::max(largest, std::abs(int(rowA[x]) - int(rowB[x])));
    }
    return largest;
}

// A small axial series whose slices grow brighter, with a window that shows it.
QString writeSeries(const TempDir &dir, size_t count)
{
    const std::filesystem::path folder = dir / "series";
    std::filesystem::create_directories(folder);
    for (StudySlice slice : axialSeries("IM", "1.2.826.0.1.3680043.2.1125.9.1", count, 2.0)) {
        slice.rows = 24;
        slice.columns = 32;
        slice.texts = {{DCM_PixelSpacing, "0.8\\0.8"}, {DCM_SliceThickness, "2"},
                       {DCM_WindowCenter, "4"},        {DCM_WindowWidth, "8"}};
        slice.save(folder);
    }
    return QString::fromStdString(folder.string());
}

struct Case {
    const char *name;
    size_t slices; // 0: the built-in sample volume
    std::vector<const char *> options;
};

const Case cases[] = {
    {"sample, 2D and 3D", 0, {"--snapshot-3d", "OUT3D"}},
    {"series, 2D and 3D", 6, {"--snapshot-3d", "OUT3D", "--size", "320x240", "--rot", "0.4,0.3,0"}},
    {"series, MPR with crosshair", 6, {"--layout", "mpr", "--crosshair", "--size", "480x160"}},
    // One slice has no coronal or sagittal plane; those panes say so in text,
    // so the fonts must match too.
    {"one slice, MPR notes", 1, {"--layout", "mpr", "--size", "480x160"}},
};

} // namespace

TEST(HeadlessDrawing, SnapshotsMatchTheXDisplay)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display to compare with";
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const QString path = test.slices ? writeSeries(dir, test.slices) : QString();
        for (Display display : {Display::X, Display::None}) {
            const QString tag = display == Display::X ? QStringLiteral("x") : QStringLiteral("egl");
            const QString out = QString::fromStdString((dir / "2d-").string()) + tag + ".png";
            QStringList arguments{QStringLiteral("--snapshot"), out};
            for (const char *option : test.options)
                arguments << (QString::fromLatin1(option) == QLatin1String("OUT3D")
                                  ? QString::fromStdString((dir / "3d-").string()) + tag + ".png"
                                  : QString::fromLatin1(option));
            if (!path.isEmpty())
                arguments << path;
            const ChildRun run = runVlview(arguments, display);
            ASSERT_EQ(run.status, 0) << tag.toStdString() << ": " << run.err.toStdString();
        }
        for (const char *picture : {"2d", "3d"}) {
            const std::filesystem::path x = dir / (std::string(picture) + "-x.png");
            if (!std::filesystem::exists(x))
                continue;
            const int difference =
                largestDifference(QString::fromStdString(x.string()),
                                  QString::fromStdString((dir / (std::string(picture) + "-egl.png")).string()));
            EXPECT_GE(difference, 0) << picture << ": missing, unreadable or of another size";
            EXPECT_LE(difference, 1) << picture;
        }
    }
}
