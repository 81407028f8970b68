/*
 * Writes a tiny NRRD volume whose samples follow a formula, cuts planes from it with vlview
 * --export-plane and compares the raw bytes and the JSON line with values worked out by hand. The
 * expected samples are turned into bytes in the same way as the volume's own, so the two can be
 * compared directly. The other tests separate the two ways to fail: status 2 with the usage for a
 * wrong request, status 1 for a volume that gives no plane. In both, no output file may appear.
 */
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLSha256.h"
#include "VlviewProcess.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A 5 × 4 × 3 NRRD volume whose sample at (x, y, z) is 100 z + 10 y + x − 150,
// so that every plane is told apart and some samples are negative.
std::filesystem::path writeVolume(const TempDir &dir)
{
    // x runs fastest and z slowest, the order in which NRRD lists its sizes, so the loops must
    // keep this nesting.
    std::string samples;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // The values run from -150 at the origin to 200 + 30 + 4 - 150 = 84 at the far
                // corner.
                const int16_t value = static_cast<int16_t>(100 * z + 10 * y + x - 150);
                samples.append(reinterpret_cast<const char *>(&value), 2);
            }
    std::ofstream(dir / "vol.raw", std::ios::binary) << samples;
    // The data file is named relative to the header. The three spacings differ, so exchanged axes
    // show in the JSON line as well as in the samples.
    std::ofstream(dir / "vol.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 5 4 3\n"
                                       "space directions: (0.5,0,0) (0,0.7,0) (0,0,2.5)\n"
                                       "encoding: raw\ndata file: vol.raw\n";
    return dir / "vol.nrrd";
}

// Lays out the samples as writeVolume does, two bytes each in the machine's own order.
std::string words(std::initializer_list<int16_t> values)
{
    std::string bytes;
    for (int16_t value : values)
        bytes.append(reinterpret_cast<const char *>(&value), 2);
    return bytes;
}

} // namespace

TEST(ExportPlane, WritesThePlaneAndDescribesIt)
{
    TempDir dir;
    const std::filesystem::path volume = writeVolume(dir);
    // The first samples follow from the formula: axial plane 2 starts at 200 - 150 = 50, and
    // coronal plane 3 at 30 - 150 = -120 with each next row 100 higher. In the last case min:3
    // covers y -1 to 1; -1 lies outside, and of y 0 and 1 the smaller sample is at y 0, so the
    // result equals plane 0 itself.
    const struct {
        QStringList arguments;
        std::string bytes;
        std::string head; // the line up to its hash
    } cases[] = {
        {{"--plane", "axial", "--index", "2"},
         words({50, 51, 52, 53, 54, 60, 61, 62, 63, 64, 70, 71, 72, 73, 74, 80, 81, 82, 83, 84}),
         "{\"plane\":\"axial\",\"index\":2,\"width\":5,\"height\":4,\"spacing\":[0.5,0.7],\"bytes\":40,"},
        // Rows follow z in volume order.
        {{"--plane", "coronal", "--index", "3"}, words({-120, -119, -118, -117, -116, -20, -19, -18, -17, -16, 80, 81, 82, 83, 84}),
         "{\"plane\":\"coronal\",\"index\":3,\"width\":5,\"height\":3,\"spacing\":[0.5,2.5],\"bytes\":30,"},
        {{"--plane", "sagittal", "--index", "0", "--slab", "max:4"}, // x −2 … 1, clamped to 0 and 1: the larger, x = 1
         words({-149, -139, -129, -119, -49, -39, -29, -19, 51, 61, 71, 81}),
         "{\"plane\":\"sagittal\",\"index\":0,\"width\":4,\"height\":3,\"spacing\":[0.7,2.5],\"bytes\":24,"},
        {{"--plane", "axial", "--index", "0", "--slab", "mean:2"}, // planes −1 and 0: −1 is dropped, plane 0 is its own mean
         words({-150, -149, -148, -147, -146, -140, -139, -138, -137, -136, -130, -129, -128, -127, -126, -120, -119,
                -118, -117, -116}),
         "{\"plane\":\"axial\",\"index\":0,\"width\":5,\"height\":4,\"spacing\":[0.5,0.7],\"bytes\":40,"},
        {{"--plane", "coronal", "--index", "0", "--slab", "min:3"},
         words({-150, -149, -148, -147, -146, -50, -49, -48, -47, -46, 50, 51, 52, 53, 54}),
         "{\"plane\":\"coronal\",\"index\":0,\"width\":5,\"height\":3,\"spacing\":[0.5,2.5],\"bytes\":30,"},
    };
    for (const auto &c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        // Without this, a run that wrote nothing could pass on the file of the case before.
        std::filesystem::remove(dir / "out.raw");
        const VlviewRun run = runVlview(QStringList{"--export-plane", q(dir / "out.raw")} << c.arguments << q(volume));
        ASSERT_EQ(run.status, 0) << label << run.err;
        const std::string written = contents(dir / "out.raw");
        EXPECT_EQ(written, c.bytes) << label;
        // The hash is computed from the file just read, so it ties the line to what is on disk,
        // while the comparison above ties the file to the expected samples. The full line is
        // compared, so an added field fails here.
        EXPECT_EQ(run.out, c.head + "\"sha256\":\"" + vlSha256Hex(written.data(), written.size()) + "\"}\n")
            << label;
    }
}

TEST(ExportPlane, MisuseExitsWithTwoAndTheUsage)
{
    TempDir dir;
    const QString volume = q(writeVolume(dir));
    const QString out = q(dir / "out.raw");
    // The indices 3, 4 and 5 equal the depth, height and width, the first values past the end of
    // each axis. They can be judged only against the volume's size, yet still count as misuse. The
    // others are an unknown or missing plane, a missing, negative or half-numeric index, and slabs
    // with a zero, absent or non-numeric thickness or an unknown operation.
    const QStringList cases[] = {
        {"--plane", "oblique", "--index", "0"},
        {"--index", "0"},
        {"--plane", "axial"},
        {"--plane", "axial", "--index", "3"}, // depth 3
        {"--plane", "coronal", "--index", "4"},
        {"--plane", "sagittal", "--index", "5"},
        {"--plane", "axial", "--index", "-1"},
        {"--plane", "axial", "--index", "1x"},
        {"--plane", "axial", "--index", "1", "--slab", "max:0"},
        {"--plane", "axial", "--index", "1", "--slab", "max"},
        {"--plane", "axial", "--index", "1", "--slab", "median:3"},
        {"--plane", "axial", "--index", "1", "--slab", "mean:two"},
    };
    for (const QStringList &arguments : cases) {
        const VlviewRun run = runVlview(QStringList{"--export-plane", out} << arguments << volume);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << arguments.join(' ').toStdString();
        EXPECT_FALSE(std::filesystem::exists(dir / "out.raw")) << arguments.join(' ').toStdString();
    }
}

TEST(ExportPlane, RefusesColourAndUnreadableVolumesWithOne)
{
    TempDir dir;
    // Two RGB slices form a volume that --export-raw accepts, so it is the plane export that
    // refuses colour, and it does so with status 1 because the command line is well formed.
    SliceFile{"colour/c1.dcm", "1", 2, 2, 9, "RGB"}.save(dir.path());
    SliceFile{"colour/c2.dcm", "2", 2, 2, 8, "RGB"}.save(dir.path());
    for (const std::filesystem::path &path : {dir / "colour", dir / "missing"}) {
        const VlviewRun run =
            runVlview({"--export-plane", q(dir / "out.raw"), "--plane", "axial", "--index", "0", q(path)});
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_TRUE(run.out.empty()) << path;
        EXPECT_FALSE(run.err.empty()) << path;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.raw")) << path;
    }
}
