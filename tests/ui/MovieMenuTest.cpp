/*
 * Exports movies from the 2D and the 3D window and checks what lands on disk. The 2D test opens a
 * small volume written to a temporary folder, exports a cine, then starts a long 3D turn and
 * cancels it; the 3D test exports a short turn and checks that the view's angle is unchanged.
 * Exports end in a finished signal whose first argument is the message, so the spies are attached
 * before an export starts. Frame sizes and counts are checked where ffprobe can be run.
 */
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLMovieExport.h"
#include "VLRenderer2D.h"
#include "ViewController2D.h"
#include "WindowController2D.h"
#include "WindowController3D.h"
#include "VLRenderer3D.h"
#include "ViewController3D.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>

#include <cstdio>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A 16 x 16 x 8 NRRD volume with a bright cube inside; its name.
QString writeCube(const TempDir &dir)
{
    // Samples run x fastest, then y, then z. The loops below set z 2 to 5 and x and y 4 to 11,
    // which makes 4 x 8 x 8 = 256 voxels of 2000 among zeros.
    std::vector<int16_t> samples(16 * 16 * 8, 0);
    for (int z = 2; z < 6; ++z)
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x)
                samples[(z * 16 + y) * 16 + x] = 2000;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement:
    // 2048 samples of two bytes, 4096 bytes.
    std::ofstream(dir / "cube.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    // The header names its data file without a folder, so both files have to lie side by side.
    std::ofstream(dir / "cube.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 16 16 8\n"
                                        "space directions: (1,0,0) (0,1,0) (0,0,2)\nencoding: raw\n"
                                        "data file: cube.raw\n";
    return QString::fromStdString((dir / "cube.nrrd").string());
}

// ffprobe's "width,height,frames" of a movie; empty without ffprobe.
std::string probe(const fs::path &file)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=width,height,nb_read_frames -of csv=p=0 '" + file.string() + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    char line[128] = {};
    // Without ffprobe the shell still starts but prints nothing to the pipe; fgets then returns
    // null and the result is empty.
    const bool read = pipe && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe)
        pclose(pipe);
    std::string text = read ? line : "";
    // The line ends in a newline and may carry a trailing comma; both go, so "34,24,8,\n" compares
    // equal to "34,24,8".
    while (!text.empty() && (text.back() == '\n' || text.back() == ','))
        text.pop_back();
    return text;
}

size_t entries(const fs::path &folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), {}));
}

} // namespace

// The window's Export menu offers the movie; a cine of the open volume is
// written one frame per slice at an even size, and Cancel leaves no file.
TEST(MovieMenu, ExportsACineAndCancelLeavesNoFile)
{
    QSettings().clear();
    TempDir dir;
    WindowController2D window;
    QMenu *exportMenu = window.findChild<QMenu *>("menuExport");
    ASSERT_NE(exportMenu, nullptr);
    EXPECT_NE(exportMenu->findChild<QAction *>("actionExportMovie"), nullptr);
    EXPECT_EQ(window.findChildren<QMenu *>("menuExport").size(), 1);

    window.viewController()->openPath(writeCube(dir));
    ASSERT_TRUE(waitFor([&] { return window.viewController()->renderer()->vldata()->depth() == 8; }));
    // A folder of its own keeps cube.raw and cube.nrrd out of the count of entries at the end.
    fs::create_directory(dir / "out");
    QSignalSpy finished(window.movieExport(), &VLMovieExport::finished);

    VLMovieExport::Request request;
    // The odd width is deliberate: 33 has to become 34 in the movie, while 24 is even and stays.
    request.drawing.size = QSize(33, 24);
    request.fps = 10;
    request.path = QString::fromStdString((dir / "out" / "cine.mp4").string());
    window.exportMovie(request);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.last().at(0).toString().startsWith("Exported")) << finished.last().at(0).toString().toStdString();
    if (std::system("ffprobe -version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(probe(dir / "out" / "cine.mp4"), "34,24,8");
    }
    // The finished cine must go first, or the count after the cancelled export would find it.
    fs::remove(dir / "out" / "cine.mp4");

    // The request keeps its size, rate and path; 1000 frames leave time to cancel while the export
    // is running.
    request.drawing.kind = VLMovieFrames::Kind::rotate3D;
    request.drawing.turnFrames = 1000;
    window.exportMovie(request);
    ASSERT_TRUE(window.movieExport()->isRunning());
    // Waiting for a progress of 2 puts the cancel in the middle of the work, not before it has
    // begun.
    ASSERT_TRUE(waitFor([&] { return window.movieExport()->progressDialog()->value() >= 2; }));
    window.movieExport()->progressDialog()->cancel();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_TRUE(finished.last().at(0).toString().contains("cancelled")) << finished.last().at(0).toString().toStdString();
    EXPECT_FALSE(window.movieExport()->isRunning());
    EXPECT_EQ(entries(dir / "out"), 0u) << "no movie and no temporary file";
}

// The 3D window's File ▸ Export Movie… turns the view from how it looks now,
// with a renderer of the export's own: the window's view does not move.
TEST(MovieMenu, The3DWindowExportsATurnAndKeepsItsView)
{
    QSettings().clear();
    TempDir dir;
    WindowController3D viewer;
    EXPECT_NE(viewer.findChild<QAction *>("actionExportMovie3D"), nullptr);
    VLRenderer3D *renderer = viewer.vc()->renderer();
    // The angle is set before the export so that a view that was moved or reset would show up in
    // the comparison afterwards.
    renderer->setYrot(0.5f);
    QSignalSpy finished(viewer.movieExport(), &VLMovieExport::finished);
    const fs::path file = dir / "turn.mp4";
    viewer.exportMovie(QString::fromStdString(file.string()), QSize(40, 30), 25, 6);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    EXPECT_TRUE(finished.last().at(0).toString().startsWith("Exported")) << finished.last().at(0).toString().toStdString();
    EXPECT_EQ(renderer->yrot(), 0.5f);
    if (std::system("ffprobe -version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(probe(file), "40,30,6");
    }
}
