/*
 * Exercises the snapshot command in two halves that meet at its Options struct. The parsing tests
 * hand it argument lists and check either the filled Options or the refusal. The drawing tests
 * skip parsing: they set Options by hand, mostly after writing a small raw volume and its NRRD
 * header into a temporary folder. They check the exit status of draw first and then, where a
 * picture is due, load the PNG back and probe a few pixels. Status 0 means drawn, 2 answers a
 * slice past the end, and 1 an unknown series or a volume too thin for 3D.
 */
#include "TempDir.h"
#include "VLSnapshotCommand.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

// Drops the error text, so a refusal shows just as an empty optional. Tests that check the message
// call VLSnapshotCommand::parse themselves.
std::optional<VLSnapshotCommand::Options> parse(std::vector<std::string> args)
{
    std::string error;
    return VLSnapshotCommand::parse(args, error);
}

} // namespace

TEST(SnapshotCommand, ParsesEveryOption)
{
    // The two bare arguments are told apart by order: the first is the 2D output, the later one
    // the volume to open. The -1 inside the --rot list must be read as a number, not as an option.
    const auto options = parse({"out.png", "--snapshot-3d", "out3d.png", "--size", "320x200", "--slice", "7",
                                "--wl", "40", "--ww", "400", "--rot", "0.5,-1,2", "--zoom", "0.25", "--cut",
                                "0,1,0.25,0.75,0,0.5", "--clut", "1", "--data", "v.raw", "--series", "1.2.3:1", "head.nrrd"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->out, "out.png");
    EXPECT_EQ(options->out3D, "out3d.png");
    EXPECT_EQ(options->width, 320);
    EXPECT_EQ(options->height, 200);
    EXPECT_EQ(options->slice, 7);
    EXPECT_EQ(options->wl, 40);
    EXPECT_EQ(options->ww, 400);
    EXPECT_EQ((*options->rot)[1], -1.0f);
    EXPECT_EQ(options->zoom, 0.25f);
    EXPECT_EQ((*options->cut)[3], 0.75f);
    EXPECT_EQ(options->clut, 1);
    EXPECT_EQ(options->data, "v.raw");
    EXPECT_EQ(options->series, "1.2.3:1");
    EXPECT_EQ(options->path, "head.nrrd");
}

TEST(SnapshotCommand, DefaultsTo800By600OfTheSample)
{
    const auto options = parse({"out.png"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->width, 800);
    EXPECT_EQ(options->height, 600);
    EXPECT_FALSE(options->path);
    EXPECT_FALSE(options->out3D);
}

TEST(SnapshotCommand, RefusesMisuse)
{
    // Covers missing output, a zero or incomplete size, lists one number short or long, a value
    // out of range, an option without its value, an unknown option and a second input path. A
    // --series value needs text before the colon and a number after it.
    EXPECT_FALSE(parse({}));
    EXPECT_FALSE(parse({"out.png", "--size", "0x10"}));
    EXPECT_FALSE(parse({"out.png", "--size", "10"}));
    EXPECT_FALSE(parse({"out.png", "--rot", "1,2"}));
    EXPECT_FALSE(parse({"out.png", "--rot", "1,2,3,4"}));
    EXPECT_FALSE(parse({"out.png", "--cut", "0,1,0,1,0"}));
    EXPECT_FALSE(parse({"out.png", "--clut", "2"}));
    EXPECT_FALSE(parse({"out.png", "--zoom"}));
    EXPECT_FALSE(parse({"out.png", "--wl", "x"}));
    EXPECT_FALSE(parse({"out.png", "--data", "v.raw", "series"}));
    EXPECT_FALSE(parse({"out.png", "--frobnicate"}));
    EXPECT_FALSE(parse({"out.png", "a", "b"}));
    EXPECT_FALSE(parse({"out.png", "--series", ":1", "folder"}));
    EXPECT_FALSE(parse({"out.png", "--series", "1.2.3:x", "folder"}));
}

// A series the folder does not hold draws nothing: exit status 1.
TEST(SnapshotCommand, AnUnknownSeriesIsRefused)
{
    // The folder exists but is empty, so the refusal comes from the series lookup and not from a
    // bad path.
    TempDir dir;
    VLSnapshotCommand::Options options;
    options.out = (dir / "2d.png").string();
    options.width = 32;
    options.height = 32;
    options.series = "1.2.3";
    options.path = dir.path().string();
    EXPECT_EQ(VLSnapshotCommand::draw(options), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "2d.png"));
}

// Every numeric option refuses values that are not finite numbers, however
// they are spelt, wherever they stand in a list.
TEST(SnapshotCommand, RefusesNonFiniteNumbers)
{
    // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so it would turn
    // infinite on narrowing. "-infinity" also checks that a value may begin with a dash.
    const std::vector<std::string> cases[] = {
        {"--zoom", "nan"},          {"--zoom", "inf"},          {"--zoom", "-infinity"},
        {"--zoom", "NAN(1)"},       {"--zoom", "1e39"},         {"--rot", "nan,0,0"},
        {"--rot", "0,0,-inf"},      {"--cut", "0,1,0,1,0,nan"}, {"--cut", "inf,1,0,1,0,1"},
        {"--wl", "nan"},            {"--ww", "inf"},            {"--slice", "nan"},
        {"--size", "nanx10"},       {"--size", "10xinf"},       {"--clut", "nan"},
    };
    for (const std::vector<std::string> &c : cases) {
        std::string error;
        EXPECT_FALSE(VLSnapshotCommand::parse({"out.png", c[0], c[1]}, error)) << c[0] << " " << c[1];
        // The message quotes the whole argument even when one element of a list is bad, as in "bad
        // value for --rot: 0,0,-inf".
        EXPECT_EQ(error, "bad value for " + c[0] + ": " + c[1]);
    }
}

TEST(SnapshotCommand, DrawsAnNrrdVolumeIn2DAnd3D)
{
    TempDir dir;
    std::vector<int16_t> samples(16 * 16 * 8, 0);
    // Voxels 4 to 11 in x and y and 2 to 5 in z are bright. With the header's spacing of 2 along
    // z, the 8 × 8 × 4 voxels measure 8 on every side. x runs fastest: voxel (4, 4, 2) is sample
    // (2 * 16 + 4) * 16 + 4 = 580.
    for (int z = 2; z < 6; ++z)
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x)
                samples[(z * 16 + y) * 16 + x] = 2000;
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before draw reads it. The header below is written the same way.
    std::ofstream(dir / "cube.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "cube.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 16 16 8\n"
                                        "space directions: (1,0,0) (0,1,0) (0,0,2)\nencoding: raw\n"
                                        "data file: cube.raw\n";
    VLSnapshotCommand::Options options;
    options.out = (dir / "2d.png").string();
    options.out3D = (dir / "3d.png").string();
    options.width = 64;
    options.height = 48;
    options.slice = 3;
    // The window spans 0 to 2000, which puts the background at black and the cube exactly at
    // white.
    options.wl = 1000;
    options.ww = 2000;
    options.path = (dir / "cube.nrrd").string();
    ASSERT_EQ(VLSnapshotCommand::draw(options), 0);
    const QImage image2D(QString::fromStdString(options.out));
    ASSERT_EQ(image2D.size(), QSize(64, 48));
    EXPECT_EQ(qRed(image2D.pixel(32, 24)), 255);
    EXPECT_EQ(qRed(image2D.pixel(32, 2)), 0);
    const QImage image3D(QString::fromStdString(*options.out3D));
    ASSERT_EQ(image3D.size(), QSize(64, 48));
    // The 3D checks are loose, since shading and opacity decide the exact grey: a lit centre and a
    // black corner are enough.
    EXPECT_GT(qRed(image3D.pixel(32, 24)), 100);
    EXPECT_EQ(qRed(image3D.pixel(2, 2)), 0);

    options.slice = 8; // beyond the 8 slices
    // Slices count from 0, so 7 is the last and 8 the first refused. The pictures of the first
    // draw still exist here, which leaves the status as the thing to check.
    EXPECT_EQ(VLSnapshotCommand::draw(options), 2);
}

TEST(SnapshotCommand, ParsesThe3DPresetOptions)
{
    const auto options = parse({"out.png", "--snapshot-3d", "3d.png", "--preset", "ct-bone", "--blend", "max",
                                "--shade", "0"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->preset, "ct-bone");
    EXPECT_EQ(options->blend, VLBlendMode::maximum);
    EXPECT_EQ(options->shade, false);
    const auto plain = parse({"out.png"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->preset || plain->blend || plain->shade);
    // Blend names are case-sensitive: "max" passes above, "MAX" does not.
    const std::vector<std::string> refused[] = {
        {"--preset", "no-such-preset"}, {"--blend", "average"}, {"--blend", "MAX"}, {"--shade", "2"},
        {"--shade", "yes"},
    };
    for (const std::vector<std::string> &c : refused) {
        std::string error;
        EXPECT_FALSE(VLSnapshotCommand::parse({"out.png", c[0], c[1]}, error)) << c[0] << " " << c[1];
        EXPECT_EQ(error, "bad value for " + c[0] + ": " + c[1]);
    }
}

// The 3D picture follows the blend mode: the maximum of the bright cube shows
// it white at a window whose top it passes.
TEST(SnapshotCommand, DrawsThe3DViewWithABlendMode)
{
    TempDir dir;
    std::vector<int16_t> samples(16 * 16 * 8, 0);
    // i / 16 % 16 is y and i % 16 is x: for i = 580 both are 4, so the sample is bright. z is not
    // tested, so the bar runs through all 8 slices.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 16) % 16 >= 4 && (i / 16) % 16 < 12 && i % 16 >= 4 && i % 16 < 12 ? 2000 : 0;
    std::ofstream(dir / "bar.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "bar.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 16 16 8\nencoding: raw\n"
                                       "data file: bar.raw\n";
    VLSnapshotCommand::Options options;
    options.out = (dir / "2d.png").string();
    options.out3D = (dir / "3d.png").string();
    options.width = 64;
    options.height = 48;
    options.path = (dir / "bar.nrrd").string();
    options.preset = "mip";
    options.blend = VLBlendMode::maximum;
    // The window ends at 500 + 1000 / 2 = 1000, half the bar's 2000, so the maximum along a ray
    // through it clamps to pure white and can be compared exactly.
    options.wl = 500;
    options.ww = 1000;
    ASSERT_EQ(VLSnapshotCommand::draw(options), 0);
    const QImage image3D(QString::fromStdString(*options.out3D));
    EXPECT_EQ(image3D.pixel(32, 24), qRgb(255, 255, 255));
    EXPECT_EQ(qRed(image3D.pixel(1, 1)), 0);
}

TEST(SnapshotCommand, ThinVolumeHasNo3DView)
{
    TempDir dir;
    std::vector<int16_t> samples(4 * 4 * 2, 100);
    std::ofstream(dir / "thin.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "thin.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 4 2\nencoding: raw\n"
                                        "data file: thin.raw\n";
    VLSnapshotCommand::Options options;
    options.out = (dir / "2d.png").string();
    options.out3D = (dir / "3d.png").string();
    options.width = 16;
    options.height = 16;
    options.path = (dir / "thin.nrrd").string();
    EXPECT_EQ(VLSnapshotCommand::draw(options), 1);
    // The 2D picture is written although the command fails over the 3D one. A QImage that could
    // not be loaded has width 0, so this also proves the file is readable.
    EXPECT_TRUE(QImage(QString::fromStdString(options.out)).width() == 16);
}
