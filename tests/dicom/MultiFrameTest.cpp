#include "J2KFixture.h"
#include "LogCapture.h"
#include "MultiFrameFixture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLHeaderScanner.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <array>

namespace {

const std::string seriesUID = "1.2.826.0.1.3680043.2.1125.9.1";

using Position = std::optional<std::array<double, 3>>;

// An enhanced CT of frames in the given z positions (2.5 mm apart, stored
// out of order); frame k holds the stored value k + 1, rescaled 2 x + 10.
MultiFrameFixture enhancedCt(const std::vector<double> &z)
{
    std::vector<uint16_t> values;
    for (size_t k = 0; k < z.size(); ++k)
        values.push_back(static_cast<uint16_t>(k + 1));
    MultiFrameFixture fixture = MultiFrameFixture::constant(6, 4, values);
    fixture.enhanced = true;
    for (const double position : z)
        fixture.positions.push_back(std::array<double, 3>{-10.0, -20.0, position});
    fixture.rescale = std::array<std::string, 2>{"2", "10"};
    fixture.image.texts[DCM_SeriesInstanceUID] = seriesUID;
    fixture.image.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.2.1125.9";
    return fixture;
}

// z = 2.5 * order[k] for frame k: the file stores the planes shuffled.
std::vector<double> shuffledPlanes(size_t count)
{
    std::vector<double> z;
    for (size_t k = 0; k < count; ++k)
        z.push_back(2.5 * static_cast<double>((k * 7) % count));
    return z;
}

std::vector<int16_t> sliceValues(const VLData &volume)
{
    const size_t sliceBytes = volume.width() * volume.height() * 2;
    std::vector<int16_t> values;
    for (size_t z = 0; z < volume.depth(); ++z) {
        const std::vector<uint16_t> words = wordsOf(volume.data()->data() + z * sliceBytes, sliceBytes);
        for (const uint16_t word : words)
            if (word != words.front())
                return {}; // a frame must fill its slice, not spill over a neighbour
        values.push_back(static_cast<int16_t>(words.front()));
    }
    return values;
}

// The rescaled value of each frame in spatial order.
std::vector<int16_t> expectedInSpace(const std::vector<double> &z)
{
    std::vector<std::pair<double, int16_t>> planes;
    for (size_t k = 0; k < z.size(); ++k)
        planes.emplace_back(z[k], static_cast<int16_t>(2 * (k + 1) + 10));
    std::sort(planes.begin(), planes.end());
    std::vector<int16_t> values;
    for (const auto &plane : planes)
        values.push_back(plane.second);
    return values;
}

std::vector<VLStack> scanOne(const MultiFrameFixture &fixture, const TempDir &dir)
{
    fixture.save(dir / "object.dcm");
    return VLSeriesScan::scan(dir / "object.dcm");
}

} // namespace

// Uncompressed and compressed (one fragment per frame) enhanced objects open
// as one volume in spatial order, with the groups' spacing and rescale, each
// frame decoded into its own slice.
TEST(MultiFrame, EnhancedObjectOpensAsAVolumeInSpatialOrder)
{
    for (const E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_RLELossless, EXS_JPEGLSLossless}) {
        SCOPED_TRACE(DcmXfer(xfer).getXferName());
        TempDir dir;
        const std::vector<double> z = shuffledPlanes(23);
        MultiFrameFixture fixture = enhancedCt(z);
        fixture.xfer = xfer;
        const std::vector<VLStack> stacks = scanOne(fixture, dir);
        ASSERT_EQ(stacks.size(), 1u);
        const VLStack &stack = stacks[0];
        EXPECT_EQ(stack.order, VLStack::Order::Position);
        ASSERT_EQ(stack.slices.size(), 23u);
        EXPECT_DOUBLE_EQ(stack.spacing[0], 0.5);
        EXPECT_DOUBLE_EQ(stack.spacing[2], 2.5);
        EXPECT_EQ(stack.origin, (std::array<double, 3>{-10.0, -20.0, 0.0}));

        const VLStackLoad::Loaded loaded = VLStackLoad::load(stack);
        ASSERT_NE(loaded.volume, nullptr);
        EXPECT_EQ(loaded.volume->width(), 4u);
        EXPECT_EQ(loaded.volume->height(), 6u);
        EXPECT_EQ(sliceValues(*loaded.volume), expectedInSpace(z));
        EXPECT_EQ(loaded.dictionary->objectForNumber(1)->data()->data(), loaded.volume->data()->data());
        EXPECT_FLOAT_EQ(loaded.dictionary->objectForNumber(1)->cellSpaceX(), 0.5f);
    }
}

// Frames missing their Plane Position leave the frames in file order (with
// one line naming the file); frames all in one plane (a cine loop of one
// slice) and objects without functional groups are stacks of frames.
TEST(MultiFrame, FramesWithoutDistinctPositionsKeepTheirFileOrder)
{
    struct Case {
        const char *name;
        std::vector<Position> positions;
        bool enhanced;
        const char *logged;
    };
    const std::vector<Case> cases = {
        {"some positions missing", {Position{{0, 0, 5}}, std::nullopt, Position{{0, 0, 1}}, Position{{0, 0, 3}}}, true,
         "1 of its 4 frames have no Plane Position"},
        {"one plane", {Position{{0, 0, 2}}, Position{{0, 0, 2}}, Position{{0, 0, 2}}, Position{{0, 0, 2}}}, true,
         "all 4 frames lie in one plane"},
        {"no functional groups", {}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MultiFrameFixture fixture = MultiFrameFixture::constant(3, 3, {7, 5, 9, 1});
        fixture.enhanced = c.enhanced;
        fixture.positions = c.positions;
        fixture.image.texts[DCM_ImagePositionPatient] = "0\\0\\0"; // one position for every frame of a loop
        LogCapture log;
        const std::vector<VLStack> stacks = scanOne(fixture, dir);
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(stacks[0].order, VLStack::Order::Instance);
        if (c.logged) {
            EXPECT_EQ(log.countContaining(c.logged), 1u);
        }
        const VLStackLoad::Loaded loaded = VLStackLoad::load(stacks[0]);
        ASSERT_NE(loaded.volume, nullptr);
        EXPECT_EQ(sliceValues(*loaded.volume), (std::vector<int16_t>{7, 5, 9, 1}));
    }
}

// Loops play at the file's pace: Frame Time in ms, else Cine Rate in frames
// per second; 8-bit grey and RGB frames are read frame by frame.
TEST(MultiFrame, LoopsCarryTheirFrameTime)
{
    struct Case {
        DcmTagKey tag;
        const char *value;
        std::optional<double> frameTime;
        bool rgb;
    };
    const std::vector<Case> cases = {
        {DCM_FrameTime, "33.3", 33.3, false},
        {DCM_CineRate, "25", 40.0, true},
        {DCM_CineRate, "0", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        MultiFrameFixture fixture;
        fixture.frames = 3;
        fixture.image = c.rgb ? DicomFixture::rgb(2, 3) : DicomFixture::ramp(2, 3);
        fixture.image.words.clear();
        fixture.image.bitsAllocated = fixture.image.bitsStored = 8;
        fixture.image.highBit = 7;
        const size_t samples = size_t{6} * (c.rgb ? 3 : 1);
        for (uint8_t frame = 0; frame < 3; ++frame)
            fixture.image.bytes.insert(fixture.image.bytes.end(), samples, static_cast<uint8_t>(10 * (frame + 1)));
        fixture.image.texts[DCM_Modality] = "US";
        fixture.image.texts[c.tag] = c.value;
        const std::vector<VLStack> stacks = scanOne(fixture, dir);
        ASSERT_EQ(stacks.size(), 1u);
        ASSERT_EQ(stacks[0].slices.size(), 3u);
        EXPECT_EQ(stacks[0].first().frameTime.has_value(), c.frameTime.has_value());
        if (c.frameTime) {
            EXPECT_NEAR(*stacks[0].first().frameTime, *c.frameTime, 1e-9);
        }
        const VLStackLoad::Loaded loaded = VLStackLoad::load(stacks[0]);
        ASSERT_NE(loaded.volume, nullptr);
        const size_t sliceBytes = loaded.volume->data()->size() / 3;
        for (size_t frame = 0; frame < 3; ++frame)
            EXPECT_EQ(loaded.volume->data()->data()[frame * sliceBytes], 10 * (frame + 1))
                << "frame " << frame;
    }
}

// A frame count the pixel data cannot back is refused at the scan, before
// any record or volume is sized from it, with the reason.
TEST(MultiFrame, RefusesFrameCountsThePixelDataCannotHold)
{
    struct Case {
        const char *numberOfFrames;
        E_TransferSyntax xfer;
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"0", EXS_LittleEndianExplicit, "Number of Frames is 0"},
        {"-3", EXS_LittleEndianExplicit, "Number of Frames is -3"},
        {"4", EXS_LittleEndianExplicit, "Number of Frames is 4 but Pixel Data (216 bytes) holds only 3 frames of 6 x 6"},
        {"2000000000", EXS_LittleEndianExplicit, "Number of Frames is 2000000000 but Pixel Data (216 bytes) holds only 3"},
        {"5", EXS_RLELossless, "Number of Frames is 5 but Pixel Data holds only 3 compressed fragments"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numberOfFrames);
        TempDir dir;
        MultiFrameFixture fixture = MultiFrameFixture::constant(6, 6, {1, 2, 3});
        fixture.xfer = c.xfer;
        if (c.xfer == EXS_LittleEndianExplicit)
            fixture.numberOfFrames = c.numberOfFrames;
        fixture.save(dir / "object.dcm");
        if (c.xfer != EXS_LittleEndianExplicit) {
            // Encoded with the true count, then made to promise more.
            DcmFileFormat file;
            ASSERT_TRUE(file.loadFile((dir / "object.dcm").c_str()).good());
            file.getDataset()->putAndInsertString(DCM_NumberOfFrames, c.numberOfFrames);
            ASSERT_TRUE(file.saveFile((dir / "object.dcm").c_str(), c.xfer).good());
        }
        std::vector<VLHeaderRecord> records;
        std::string failure;
        EXPECT_FALSE(VLHeaderScanner::scanFrames({dir / "object.dcm", "", ""}, records, &failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_TRUE(records.empty());
    }
}

// Two loops of one series stay two stacks: a loop's frames follow only
// the frames of their own file.
TEST(MultiFrame, EachLoopOfASeriesIsAStackOfItsOwn)
{
    TempDir dir;
    for (const char *name : {"a.dcm", "b.dcm"}) {
        MultiFrameFixture fixture = MultiFrameFixture::constant(3, 3, {1, 2});
        fixture.image.texts[DCM_SeriesInstanceUID] = seriesUID;
        fixture.save(dir / name);
    }
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[0].slices.size(), 2u);
    EXPECT_EQ(stacks[1].slices.size(), 2u);
}

// JPEG 2000 frames, with one fragment each or split in two (with or without
// an offset table), are decoded each into its slice.
TEST(MultiFrame, Jpeg2000FramesAreDecodedIntoTheirSlices)
{
    const struct {
        size_t fragmentsPerFrame;
        bool offsetTable;
    } cases[] = {{1, false}, {2, true}, {2, false}};
    for (const auto &c : cases) {
        const size_t fragmentsPerFrame = c.fragmentsPerFrame;
        SCOPED_TRACE(std::to_string(fragmentsPerFrame) + (c.offsetTable ? " with table" : " without table"));
        TempDir dir;
        std::vector<j2k::Bytes> codestreams;
        for (const int value : {40, 10, 30, 20}) {
            j2k::Image image;
            image.width = 5;
            image.height = 3;
            image.precision = 16;
            image.planes.push_back(j2k::Image::plane(5, 3, [value](uint32_t, uint32_t) { return value; }));
            codestreams.push_back(j2k::encode(image));
        }
        j2k::Header header;
        header.rows = 3;
        header.columns = 5;
        header.numberOfFrames = "4";
        DcmFileFormat file;
        j2k::fillDataset(*file.getDataset(), header, codestreams, fragmentsPerFrame, c.offsetTable);
        file.getDataset()->putAndInsertString(DCM_SeriesInstanceUID, seriesUID.c_str());
        ASSERT_TRUE(file.saveFile((dir / "object.dcm").c_str(), EXS_JPEG2000LosslessOnly).good());

        const std::vector<VLStack> stacks = VLSeriesScan::scan(dir / "object.dcm");
        ASSERT_EQ(stacks.size(), 1u);
        const VLStackLoad::Loaded loaded = VLStackLoad::load(stacks[0]);
        ASSERT_NE(loaded.volume, nullptr);
        EXPECT_EQ(sliceValues(*loaded.volume), (std::vector<int16_t>{40, 10, 30, 20}));
    }
}
