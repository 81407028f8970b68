/*
 * Exercises the render benchmark from its argument list to its printed result. Argument lists go
 * through a small wrapper that yields options or nothing, and the percentile rule is checked on
 * literal lists. The last case writes a tiny NRRD volume into a temporary folder, runs the
 * measurement on it with standard output captured, and parses the captured text as JSON. Timings
 * differ from run to run, so they are checked by bounds, while the echoed settings must match
 * exactly.
 */
#include "VLRenderBenchCommand.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"

namespace {

// Drops the error text, so callers see a refusal as an empty optional and cannot tell one reason
// from another.
std::optional<VLRenderBenchCommand::Options> parse(const std::vector<std::string> &args)
{
    std::string error;
    return VLRenderBenchCommand::parse(args, error);
}

} // namespace

TEST(RenderBenchCommand, ParsesItsOptions)
{
    const auto options = parse({"--size", "320x200", "--frames", "7", "--preset", "ct-bone", "--blend", "mean",
                                "--interactive", "--series", "1.2.3:2", "folder"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->width, 320);
    EXPECT_EQ(options->height, 200);
    EXPECT_EQ(options->frames, 7);
    EXPECT_EQ(options->preset, "ct-bone");
    EXPECT_EQ(options->blend, VLBlendMode::mean);
    EXPECT_TRUE(options->interactive);
    EXPECT_EQ(options->series, "1.2.3:2");
    EXPECT_EQ(options->path, "folder");

    // An empty argument list is accepted: the path stays unset instead of making the parse fail.
    const auto defaults = parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->width, 800);
    EXPECT_EQ(defaults->height, 600);
    EXPECT_EQ(defaults->frames, 30);
    EXPECT_EQ(defaults->preset, "default");
    EXPECT_FALSE(defaults->blend || defaults->interactive || defaults->path);
}

TEST(RenderBenchCommand, RefusesMisuse)
{
    // Each row breaks one rule: an unknown preset, an unknown blend name, a count of zero, a count
    // that is no number, a zero width, a size without its height, an option without its value, an
    // unknown option, and two folders.
    const std::vector<std::string> cases[] = {
        {"--preset", "no-such-preset"}, {"--blend", "average"}, {"--frames", "0"}, {"--frames", "x"},
        {"--size", "0x10"},             {"--size", "10"},       {"--frames"},      {"--frobnicate"},
        {"a", "b"},
    };
    for (const std::vector<std::string> &c : cases)
        EXPECT_FALSE(parse(c)) << c[0];
}

TEST(RenderBenchCommand, PercentilesAreNearestRank)
{
    // The inputs are unsorted on purpose. The rank is the fraction times the count, rounded up:
    // 0.5 of 5 values gives 2.5, so the third smallest, 3; 0.9 of 10 gives the ninth. An empty
    // list reads 0.
    EXPECT_EQ(VLRenderBenchCommand::percentile({5, 1, 4, 2, 3}, 0.5), 3.0);
    EXPECT_EQ(VLRenderBenchCommand::percentile({5, 1, 4, 2, 3, 6, 7, 8, 9, 10}, 0.9), 9.0);
    EXPECT_EQ(VLRenderBenchCommand::percentile({4.0}, 0.9), 4.0);
    EXPECT_EQ(VLRenderBenchCommand::percentile({}, 0.5), 0.0);
}

TEST(RenderBenchCommand, PrintsOneJsonLine)
{
    TempDir dir;
    std::vector<int16_t> samples(16 * 16 * 8, 1500);
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before the measurement opens them. The 2048 samples of two bytes must agree with
    // the sizes and type in the header.
    std::ofstream(dir / "v.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "v.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 16 16 8\n"
                                     "space directions: (0.5,0,0) (0,0.5,0) (0,0,2)\nencoding: raw\n"
                                     "data file: v.raw\n";
    const struct {
        bool interactive;
        const char *blend;
    } cases[] = {{false, "composite"}, {true, "max"}};
    for (const auto &c : cases) {
        VLRenderBenchCommand::Options options;
        options.width = 64;
        options.height = 48;
        options.frames = 3;
        options.preset = "ct-bone";
        options.blend = VLTransferFunction::blendNamed(c.blend);
        options.interactive = c.interactive;
        options.path = (dir / "v.nrrd").string();
        testing::internal::CaptureStdout();
        ASSERT_EQ(VLRenderBenchCommand::measure(options), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        EXPECT_EQ(line["width"].toInt(), 64);
        EXPECT_EQ(line["height"].toInt(), 48);
        EXPECT_EQ(line["frames"].toInt(), 3);
        EXPECT_GT(line["medianMs"].toDouble(), 0.0);
        EXPECT_GE(line["p90Ms"].toDouble(), line["medianMs"].toDouble());
        // Half the smallest spacing of the header, 0.5 mm, and the same for the interactive run.
        EXPECT_DOUBLE_EQ(line["stepMm"].toDouble(), 0.25);
        EXPECT_EQ(line["preset"].toString(), "ct-bone");
        EXPECT_EQ(line["blend"].toString(), c.blend);
        EXPECT_EQ(line["interactive"].toBool(), c.interactive);
    }
}
