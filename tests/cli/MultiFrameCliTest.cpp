#include "MultiFrameFixture.h"
#include "TempDir.h"
#include "VlviewProcess.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <array>

namespace {

// An enhanced CT of five 3 x 2 frames stored out of spatial order (frame k
// lies at z = 2.5 * order[k] and holds k + 1 in every sample), and a loop of
// three ultrasound frames at 25 frames per second.
void writeObjects(const TempDir &dir)
{
    const std::array<int, 5> order{2, 0, 4, 1, 3};
    MultiFrameFixture ct = MultiFrameFixture::constant(2, 3, {1, 2, 3, 4, 5});
    ct.enhanced = true;
    for (const int place : order)
        ct.positions.push_back(std::array<double, 3>{0.0, 0.0, 2.5 * place});
    ct.image.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.7.1";
    ct.save(dir / "ct.dcm");

    MultiFrameFixture loop = MultiFrameFixture::constant(2, 3, {30, 20, 10});
    loop.image.texts[DCM_Modality] = "US";
    loop.image.texts[DCM_CineRate] = "25";
    loop.image.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.7.2";
    loop.xfer = EXS_RLELossless;
    loop.save(dir / "loop.dcm");

    MultiFrameFixture broken = MultiFrameFixture::constant(2, 3, {1, 2});
    broken.numberOfFrames = "9";
    broken.save(dir / "broken.dcm");
}

// Frames of 3 x 2 samples holding the given values, as raw 16-bit words.
std::string frames(std::initializer_list<uint16_t> values)
{
    std::string bytes;
    for (const uint16_t value : values)
        for (int sample = 0; sample < 6; ++sample)
            bytes += std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    return bytes;
}

} // namespace

// A multi-frame file given alone opens as its volume (in space) or its loop
// (in file order), not as one slice.
TEST(MultiFrameCli, ExportRawReadsEveryFrameInItsPlace)
{
    TempDir dir;
    writeObjects(dir);
    const struct {
        const char *file;
        std::string bytes;
        const char *json;
    } cases[] = {
        {"ct.dcm", frames({2, 4, 1, 5, 3}), "\"width\":3,\"height\":2,\"depth\":5,\"cellspaceX\":0.5,\"cellspaceY\":0.5,\"cellspaceZ\":2.5"},
        {"loop.dcm", frames({30, 20, 10}), "\"width\":3,\"height\":2,\"depth\":3,"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const VlviewRun run = runVlview({"--export-raw", q(dir / "out.raw"), q(dir / c.file)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(contents(dir / "out.raw"), c.bytes);
        EXPECT_NE(run.out.find(c.json), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"files\":1,"), std::string::npos) << run.out;
    }
}

// --series lists a multi-frame object's stack like any other: one file,
// its frames as the depth; the other modes take the file too.
TEST(MultiFrameCli, OtherModesTakeMultiFrameFiles)
{
    TempDir dir;
    writeObjects(dir);
    const VlviewRun series = runVlview({"--series", q(dir / "ct.dcm")});
    ASSERT_EQ(series.status, 0) << series.err;
    EXPECT_NE(series.out.find("\"files\":1,\"width\":3,\"height\":2,\"depth\":5,\"spacing\":[0.5,0.5,2.5]"),
              std::string::npos)
        << series.out;
    EXPECT_NE(series.out.find("\"order\":\"position\""), std::string::npos);

    const VlviewRun plane =
        runVlview({"--export-plane", q(dir / "plane.raw"), "--plane", "coronal", "--index", "0", q(dir / "ct.dcm")});
    ASSERT_EQ(plane.status, 0) << plane.err;
    EXPECT_EQ(contents(dir / "plane.raw"), std::string("\x02\0\x02\0\x02\0\x04\0\x04\0\x04\0\x01\0\x01\0\x01\0\x05\0\x05\0\x05\0\x03\0\x03\0\x03\0", 30));

    const VlviewRun info = runVlview({"--info", q(dir / "loop.dcm")});
    EXPECT_EQ(info.status, 0) << info.err;
}

// A frame count the pixel data cannot hold is refused with the reason.
TEST(MultiFrameCli, RefusesAFrameCountThePixelDataCannotHold)
{
    TempDir dir;
    writeObjects(dir);
    const VlviewRun run = runVlview({"--export-raw", q(dir / "out.raw"), q(dir / "broken.dcm")});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Number of Frames is 9 but Pixel Data (24 bytes) holds only 2 frames"), std::string::npos)
        << run.err;
}
