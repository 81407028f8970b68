/*
 * Checks the command that writes a volume as a movie: which arguments it accepts, what the
 * finished file holds, what is left on disk after success or refusal, and whether the frames match
 * the snapshot command's pictures. Small NRRD volumes are written to a temporary folder and their
 * paths handed to the command through its options. The movie file is inspected with ffprobe, and
 * that test is skipped where the tool is not installed. The picture comparison takes its frames
 * directly from VLMovieFrames, before any encoding could change them.
 */
#include "TempDir.h"
#include "VLReadingDocument.h"
#include "VLCommandVolume.h"
#include "VLData.h"
#include "VLMovieCommand.h"
#include "VLRenderer2D.h"
#include "VLSnapshotCommand.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Empty when the arguments are refused; the message that comes with a refusal is dropped.
std::optional<VLMovieCommand::Options> parse(std::vector<std::string> args)
{
    std::string error;
    return VLMovieCommand::parse(args, error);
}

// A 16 x 16 x 8 NRRD volume with a bright cube inside; its name.
std::string writeCube(const TempDir &dir)
{
    // Samples run x fastest, then y, then z. The bright part is 8 × 8 × 4 voxels, which the 2 mm
    // slice step in the header makes a true cube of 8 mm.
    std::vector<int16_t> samples(16 * 16 * 8, 0);
    for (int z = 2; z < 6; ++z)
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x)
                samples[(z * 16 + y) * 16 + x] = 2000;
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the name is returned. The factor 2 is the size of a sample in bytes.
    std::ofstream(dir / "cube.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "cube.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 16 16 8\n"
                                        "space directions: (1,0,0) (0,1,0) (0,0,2)\nencoding: raw\n"
                                        "data file: cube.raw\n";
    return (dir / "cube.nrrd").string();
}

// What ffprobe finds in a movie, "codec,width,height,frames"; empty when
// ffprobe is missing or reads nothing.
std::string probe(const std::filesystem::path &file)
{
    // Counting frames makes ffprobe read the whole stream, so the number is what the file really
    // holds and not what its header claims.
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                                file.string() + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string text = read ? line : "";
    // The line ends in a newline and may carry a trailing comma; both go, so the text can be
    // compared exactly.
    while (!text.empty() && (text.back() == '\n' || text.back() == ','))
        text.pop_back();
    return text;
}

bool haveFfprobe()
{
    return std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

size_t entries(const std::filesystem::path &folder)
{
    // Counts files and folders directly inside, not those deeper down. The empty braces are the
    // end iterator.
    return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Makes the movie, returning its exit status and the JSON line it printed.
int make(const VLMovieCommand::Options &options, std::string &json)
{
    testing::internal::CaptureStdout();
    const int status = VLMovieCommand::make(options);
    // Text still in the buffer has to reach the captured stream before the capture is read.
    std::fflush(stdout);
    json = testing::internal::GetCapturedStdout();
    return status;
}

} // namespace

TEST(MovieCommand, ParsesEachKindOfMovie)
{
    // The first plain argument is the output and the second the volume's path. 120 is the highest
    // frame rate accepted, and the odd size 63x31 is kept as given: rounding is left to the making
    // of the movie.
    const auto cine = parse({"out.mp4", "--cine", "--plane", "coronal", "--fps", "120", "--size", "63x31", "--series",
                             "1.2.3:1", "folder"});
    ASSERT_TRUE(cine);
    EXPECT_EQ(cine->kind, VLMovieFrames::Kind::cine);
    EXPECT_EQ(cine->plane, VLPlane::coronal);
    EXPECT_EQ(cine->fps, 120);
    EXPECT_EQ(cine->width, 63);
    EXPECT_EQ(cine->height, 31);
    EXPECT_EQ(cine->series, "1.2.3:1");
    EXPECT_EQ(cine->path, "folder");

    const auto turn = parse({"out.mp4", "--rotate-3d", "--preset", "ct-bone", "--frames", "90"});
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->kind, VLMovieFrames::Kind::rotate3D);
    EXPECT_EQ(turn->preset, "ct-bone");
    EXPECT_EQ(turn->turnFrames, 90);
    // What follows was not given on the command line: these are the defaults, and without a second
    // plain argument there is no path.
    EXPECT_EQ(turn->fps, 25);
    EXPECT_EQ(turn->width, 800);
    EXPECT_EQ(turn->height, 600);
    EXPECT_FALSE(turn->path);
}

TEST(MovieCommand, RefusesMisuse)
{
    const std::vector<std::string> cases[] = {
        {"out.mp4"},                                     // neither kind
        {"out.mp4", "--cine", "--rotate-3d"},            // both
        {"--cine"},                                      // no output
        {"out.mp4", "--cine", "--fps", "0"},             // rate out of range
        {"out.mp4", "--cine", "--fps", "121"},
        {"out.mp4", "--cine", "--fps", "-5"},
        {"out.mp4", "--rotate-3d", "--frames", "0"},     // a movie without frames
        {"out.mp4", "--cine", "--size", "0x10"},
        {"out.mp4", "--cine", "--size", "10"},
        {"out.mp4", "--cine", "--plane", "oblique"},
        {"out.mp4", "--rotate-3d", "--plane", "axial"},  // options of the other kind
        {"out.mp4", "--cine", "--preset", "ct-bone"},
        {"out.mp4", "--cine", "--frames", "10"},
        {"out.mp4", "--rotate-3d", "--preset", "no-such-preset"},
        {"out.mp4", "--cine", "a", "b"},
    };
    // Prints the arguments on failure, since the cases have no names.
    for (const std::vector<std::string> &c : cases)
        EXPECT_FALSE(parse(c)) << testing::PrintToString(c);
}

// Each kind of movie has one frame per slice, plane or step of the turn, at
// the size asked, and an odd size is rounded up to even and said so.
TEST(MovieCommand, WritesOneFramePerSlicePlaneOrStep)
{
    if (!haveFfprobe())
        GTEST_SKIP() << "ffprobe is not installed";
    TempDir dir;
    const std::string cube = writeCube(dir);
    const struct {
        VLMovieFrames::Kind kind;
        std::optional<VLPlane> plane;
        int width, height;
        const char *probed;
        bool rounded;
    } cases[] = {
        {VLMovieFrames::Kind::cine, std::nullopt, 64, 48, "h264,64,48,8", false},
        {VLMovieFrames::Kind::cine, VLPlane::coronal, 33, 47, "h264,34,48,16", true},
        {VLMovieFrames::Kind::cine, VLPlane::sagittal, 32, 32, "h264,32,32,16", false},
        {VLMovieFrames::Kind::rotate3D, std::nullopt, 48, 48, "h264,48,48,12", false},
    };
    // The cube's volume has 16 columns, 16 rows and 8 slices, hence 8 frames along the slices and
    // 16 for a coronal or sagittal run. The turn has the 12 frames asked for.
    for (const auto &c : cases) {
        VLMovieCommand::Options options;
        options.out = (dir / "movie.mp4").string();
        options.kind = c.kind;
        options.plane = c.plane;
        options.width = c.width;
        options.height = c.height;
        // Set for the cine cases too, where it must have no effect on the number of frames.
        options.turnFrames = 12;
        options.path = cube;
        std::string json;
        ASSERT_EQ(make(options, json), 0) << c.probed;
        EXPECT_EQ(probe(options.out), c.probed);
        // The requested width is reported just where the size was changed: 33 × 47 becomes 34 ×
        // 48, and the other cases must not mention it.
        EXPECT_EQ(json.find("\"requestedWidth\":33") != std::string::npos, c.rounded) << json;
        EXPECT_NE(json.find("\"fps\":25"), std::string::npos) << json;
        // Removed after each case, so a movie that was not written cannot be mistaken for the one
        // before, and so that the count at the end sees anything else left behind.
        std::filesystem::remove(options.out);
    }
    EXPECT_EQ(entries(dir.path()), 2u) << "only the fixture is left";
}

// A volume without a 3D view makes no movie and leaves no file.
TEST(MovieCommand, ARefusedMovieLeavesNoFile)
{
    TempDir dir;
    // Two slices are too few for a 3D view, though the file itself is a valid volume.
    std::vector<int16_t> samples(16 * 16 * 2, 100);
    std::ofstream(dir / "thin.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "thin.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 16 16 2\n"
                                        "encoding: raw\ndata file: thin.raw\n";
    VLMovieCommand::Options options;
    options.out = (dir / "movie.mp4").string();
    options.kind = VLMovieFrames::Kind::rotate3D;
    options.width = options.height = 32;
    options.path = (dir / "thin.nrrd").string();
    std::string json;
    // A refusal shows in the status alone on this side: nothing is printed to standard output, and
    // the folder still holds just the header and its raw data.
    EXPECT_EQ(make(options, json), 1);
    EXPECT_TRUE(json.empty());
    EXPECT_EQ(entries(dir.path()), 2u);
}

// A movie's frame is the picture the snapshot draws of that slice or plane.
TEST(MovieCommand, FramesAreTheSnapshotsPictures)
{
    TempDir dir;
    const std::string cube = writeCube(dir);
    const struct {
        std::optional<VLPlane> plane;
        int index;
    } cases[] = {
        // Planes through the cube and beside it, so a frame of the wrong index differs.
        {std::nullopt, 3},       {std::nullopt, 7},       {VLPlane::coronal, 2}, {VLPlane::coronal, 6},
        {VLPlane::sagittal, 13}, {VLPlane::sagittal, 5}, {VLPlane::axial, 1},
    };
    // The bright cube covers slices 2 to 5 and rows and columns 4 to 11. Slice 3, coronal 6 and
    // sagittal 5 therefore cut it, while slice 7, coronal 2, sagittal 13 and axial 1 pass beside
    // it.
    for (const auto &c : cases) {
        VLSnapshotCommand::Options snapshot;
        snapshot.out = (dir / "snapshot.png").string();
        snapshot.width = 40;
        snapshot.height = 32;
        snapshot.path = cube;
        snapshot.plane = c.plane;
        // The snapshot has separate options for a position along a plane and for a stored slice,
        // whereas the movie frames take the same index for both.
        if (c.plane)
            snapshot.index = c.index;
        else
            snapshot.slice = c.index;
        testing::internal::CaptureStdout();
        const int drawn = VLSnapshotCommand::draw(snapshot);
        // Ends the capture before the assertion below can leave the test; the printed text itself
        // is not needed.
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(drawn, 0);
        // PNG keeps the pixels exactly. The format is converted because images of different
        // formats do not compare as equal, even with the same colours.
        const QImage expected = QImage(QString::fromStdString(snapshot.out)).convertToFormat(QImage::Format_RGB888);

        VLReadingDocument document;
        ASSERT_EQ(VLCommandVolume::load({cube, std::nullopt, std::nullopt}, document), 0);
        VLRenderer2D source(nullptr, document.volume());
        // The renderer gets the window of the loaded document, as a different one would change the
        // grey levels and so the pixels.
        source.show(document.volume(), document.window());
        VLMovieFrames::Settings settings;
        settings.plane = c.plane;
        settings.size = QSize(40, 32);
        QImage image;
        {
            // prepare has to succeed before a frame is asked for. The block ends the life of the
            // frames while the source they were prepared from still exists; the image is held
            // outside it for the comparison.
            VLMovieFrames frames;
            QString problem;
            ASSERT_TRUE(frames.prepare(source, settings, &problem)) << problem.toStdString();
            image = frames.frame(c.index, &problem);
        }
        EXPECT_EQ(image, expected) << "index " << c.index;
    }
}
