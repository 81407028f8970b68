#include "LogCapture.h"
#include "MosaicFixture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLHeaderScanner.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace {

using Vector = std::array<double, 3>;

std::vector<VLHeaderRecord> scanned(const MosaicFixture &fixture, const TempDir &dir)
{
    fixture.save(dir / "mosaic.dcm");
    std::vector<VLHeaderRecord> records;
    std::string failure;
    EXPECT_TRUE(VLHeaderScanner::scanFrames({dir / "mosaic.dcm", {}, {}}, records, &failure)) << failure;
    return records;
}

void expectNear(const Vector &actual, const Vector &expected)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "coordinate " << i;
}

// The samples the fixture wrote into tile t.
std::vector<uint16_t> tileValues(size_t tile, const MosaicFixture &fixture)
{
    std::vector<uint16_t> values;
    for (size_t row = 0; row < fixture.tileRows; ++row)
        for (size_t column = 0; column < fixture.tileColumns; ++column)
            values.push_back(MosaicFixture::value(tile, row, column, fixture.tileColumns));
    return values;
}

} // namespace

// Each tile becomes a record of its own: the tile's size, the file and the
// tile index, placed at the mosaic's corner moved by half the difference
// between mosaic and tile along rows (3 mm pixels) and columns (2 mm), then
// 2.5 mm per slice the way the slice normal points. Without a CSA header, or
// with one that cannot be read, the orientation's normal decides; with a CSA
// normal the tiles run its way. The count is found by its creator wherever
// the block sits, in explicit and implicit VR files.
TEST(Mosaic, EachTileIsARecordPlacedAlongTheSliceNormal)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> csa;
        double direction; // along z, the orientation's normal
        const char *logged;
        E_TransferSyntax xfer = EXS_LittleEndianExplicit;
        uint16_t mrBlock = 0x11;
    };
    std::vector<uint8_t> corrupt = MosaicFixture().csa;
    corrupt.resize(corrupt.size() - 40);
    // Longer than the header scan reads at once: read from the file when asked.
    const std::vector<uint8_t> large =
        csaHeaderBytes({{"Padding", {std::string(6000, 'x')}}, {"SliceNormalVector", {"0", "0", "-1"}}});
    const std::vector<Case> cases = {
        {"CSA normal against the orientation", MosaicFixture().csa, -1.0, nullptr},
        {"CSA normal with the orientation, implicit VR",
         csaHeaderBytes({{"SliceNormalVector", {"0", "0", "1"}}}), 1.0, nullptr, EXS_LittleEndianImplicit, 0x21},
        {"no CSA header", {}, 1.0, nullptr},
        {"CSA header past the scan's read limit", large, -1.0, nullptr},
        {"truncated CSA header", corrupt, 1.0, "its CSA image header cannot be read"},
        {"CSA normal in the image plane", csaHeaderBytes({{"SliceNormalVector", {"0", "-1", "0"}}}), 1.0,
         "its CSA slice normal does not stand on the image plane"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MosaicFixture fixture;
        fixture.csa = c.csa;
        fixture.xfer = c.xfer;
        fixture.mrBlock = c.mrBlock;
        LogCapture log;
        const std::vector<VLHeaderRecord> records = scanned(fixture, dir);
        ASSERT_EQ(records.size(), 4u);
        for (uint32_t tile = 0; tile < 4; ++tile) {
            const VLHeaderRecord &record = records[tile];
            EXPECT_EQ(record.rows, 4u);
            EXPECT_EQ(record.columns, 4u);
            EXPECT_EQ(record.path, dir / "mosaic.dcm");
            EXPECT_EQ(record.mosaicTiles, 4u);
            EXPECT_EQ(record.mosaicTile, tile);
            EXPECT_EQ(record.instanceNumber, 1);
            ASSERT_TRUE(record.position);
            expectNear(*record.position, {-10.0 + 6.0, -20.0 + 4.0, 30.0 + c.direction * 2.5 * tile});
        }
        if (c.logged) {
            EXPECT_EQ(log.countContaining(c.logged), 1u);
        }
    }
}

// Without Spacing Between Slices the Slice Thickness steps.
TEST(Mosaic, SliceSpacingFallsBackToThickness)
{
    TempDir dir;
    MosaicFixture thick;
    thick.omit = {DCM_SpacingBetweenSlices};
    const std::vector<VLHeaderRecord> byThickness = scanned(thick, dir);
    ASSERT_EQ(byThickness.size(), 4u);
    expectNear(*byThickness[3].position, {-4.0, -16.0, 30.0 - 3 * 2.0});
}

// A count that does not fit the image leaves the file one plain image of its
// full size, with the reason in the log; so does a file whose count has no
// SIEMENS MR HEADER creator (the other creator's 99 is not taken for it), and
// one whose tiles cannot be placed.
TEST(Mosaic, ACountThatDoesNotFitOrTilesWithoutAPlaceLeaveAPlainImage)
{
    struct Case {
        const char *name;
        std::optional<uint16_t> stated;
        bool leaveOut;
        uint16_t mrBlock;
        std::set<DcmTagKey> omit;
        const char *reason;
    };
    const Case cases[] = {
        {"count 0", 0, false, 0x11, {}, "the number of images in the mosaic is missing or 0"},
        {"count missing", std::nullopt, true, 0x11, {}, "the number of images in the mosaic is missing or 0"},
        {"no creator", std::nullopt, false, 0, {}, "the number of images in the mosaic is missing or 0"},
        {"tiles do not divide", 5, false, 0x11, {}, "its 8 x 8 pixels do not divide into 3 x 3 tiles for 5 images"},
        {"more tiles than pixels", 65, false, 0x11, {}, "65 images cannot fit in 8 x 8 pixels"},
        {"no slice spacing", std::nullopt, false, 0x11, {DCM_SpacingBetweenSlices, DCM_SliceThickness},
         "its slices cannot be placed (neither Spacing Between Slices nor Slice Thickness)"},
        {"no position", std::nullopt, false, 0x11, {DCM_ImagePositionPatient},
         "its slices cannot be placed (no usable Image Position)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MosaicFixture fixture;
        fixture.statedImages = c.stated;
        fixture.leaveOutImages = c.leaveOut;
        fixture.mrBlock = c.mrBlock;
        fixture.omit = c.omit;
        LogCapture log;
        const std::vector<VLHeaderRecord> records = scanned(fixture, dir);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].rows, 8u);
        EXPECT_EQ(records[0].columns, 8u);
        EXPECT_EQ(records[0].mosaicTiles, 0u);
        if (records[0].position) {
            expectNear(*records[0].position, {-10.0, -20.0, 30.0});
        }
        EXPECT_EQ(log.count((dir / "mosaic.dcm").string() + " is typed MOSAIC but shown as one image: " + c.reason +
                            "."),
                  1u);

        // Opened alone it is the one image it always was.
        EXPECT_FALSE(VLSeriesScan::scanMultiFrame(dir / "mosaic.dcm"));
    }
}

// A folder scan gives a stack of the tiles in space, marked as a mosaic and
// counted as one file; the load cuts every tile into its place. 36 slices of
// a 6 x 6 mosaic are read in the load's blocks, yet the mosaic is decoded
// once for the first slice and then once at most by each reading thread (one
// "width:" line per decode).
TEST(Mosaic, TilesLoadIntoTheirSlicesFromOneDecodePerThread)
{
    struct Case {
        uint16_t tiles;
        uint16_t side;
        uint16_t tileSize;
    };
    for (const Case &c : {Case{4, 2, 4}, Case{3, 2, 4}, Case{36, 6, 3}}) {
        SCOPED_TRACE(c.tiles);
        TempDir dir;
        MosaicFixture fixture;
        fixture.tiles = c.tiles;
        fixture.side = c.side;
        fixture.tileRows = fixture.tileColumns = c.tileSize;
        fixture.save(dir / "mosaic.dcm");
        const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
        ASSERT_EQ(stacks.size(), 1u);
        const VLStack &stack = stacks[0];
        EXPECT_TRUE(stack.mosaic);
        EXPECT_EQ(stack.fileCount(), 1u);
        EXPECT_EQ(stack.order, VLStack::Order::Position);
        ASSERT_EQ(stack.slices.size(), c.tiles);
        EXPECT_DOUBLE_EQ(stack.spacing[2], 2.5);
        // The CSA normal runs against z: the last tile lies lowest.
        EXPECT_EQ(stack.first().mosaicTile, c.tiles - 1u);

        TraceOn trace; // each decode's size is a trace line
        LogCapture log;
        const VLStackLoad::Loaded loaded = VLStackLoad::load(stack);
        ASSERT_NE(loaded.volume, nullptr);
        EXPECT_EQ(loaded.volume->width(), c.tileSize);
        EXPECT_EQ(loaded.volume->height(), c.tileSize);
        ASSERT_EQ(loaded.volume->depth(), c.tiles);
        const size_t sliceBytes = size_t(c.tileSize) * c.tileSize * 2;
        for (size_t z = 0; z < c.tiles; ++z)
            EXPECT_EQ(wordsOf(loaded.volume->data()->data() + z * sliceBytes, sliceBytes),
                      tileValues(c.tiles - 1 - z, fixture))
                << "slice " << z;
        const size_t width = size_t(c.tileSize) * c.side;
        const size_t decodes =
            log.count("width: " + std::to_string(width) + " height: " + std::to_string(width));
        EXPECT_GE(decodes, 1u);
        const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, c.tiles});
        EXPECT_LE(decodes, 1 + threads);
    }
}

// Two mosaics of one series give the same positions, each tile keeping its
// file's instance number: the two volumes of the run.
TEST(Mosaic, TwoMosaicsOfASeriesRepeatTheirPositions)
{
    TempDir dir;
    MosaicFixture first;
    MosaicFixture second;
    second.instance = "2";
    first.save(dir / "1.dcm");
    second.save(dir / "2.dcm");
    const std::vector<VLHeaderRecord> records =
        VLHeaderScanner::scan({{dir / "1.dcm", {}, {}}, {dir / "2.dcm", {}, {}}});
    ASSERT_EQ(records.size(), 8u);
    for (size_t tile = 0; tile < 4; ++tile) {
        EXPECT_EQ(records[tile].instanceNumber, 1);
        EXPECT_EQ(records[tile + 4].instanceNumber, 2);
        EXPECT_EQ(records[tile + 4].fileIndex, 1u);
        expectNear(*records[tile + 4].position, *records[tile].position);
    }
}

// One mosaic opened alone is cut like the files of a folder.
TEST(Mosaic, ALoneMosaicFileOpensAsItsSlices)
{
    TempDir dir;
    MosaicFixture fixture;
    fixture.save(dir / "mosaic.dcm");
    const auto stacks = VLSeriesScan::scanMultiFrame(dir / "mosaic.dcm");
    ASSERT_TRUE(stacks);
    ASSERT_TRUE(stacks->ok());
    ASSERT_EQ(stacks->value().size(), 1u);
    EXPECT_TRUE(stacks->value()[0].mosaic);
    EXPECT_EQ(stacks->value()[0].slices.size(), 4u);
}
