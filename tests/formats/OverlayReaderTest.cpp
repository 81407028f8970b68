// Label maps, DICOM Segmentations and RT Structure Sets read as overlays:
// what they mark, where it lies, how it is coloured, and the files refused.

#include "DicomFixture.h"
#include "LogCapture.h"
#include "NiftiFixture.h"
#include "OverlayFixture.h"
#include "TempDir.h"
#include "VLOverlayReader.h"
#include "VLSegmentPalette.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using Point = std::array<double, 3>;

// The label at an LPS point, over every label volume of the overlay.
std::vector<uint16_t> labelsAt(const VLOverlay &overlay, const Point &lps)
{
    // At most one label per volume, in volume order. Label 0 marks nothing and is left out, so a
    // point outside every marked voxel gives an empty vector, and a point where two segments
    // overlap gives two entries.
    std::vector<uint16_t> found;
    for (const auto &volume : overlay.labels)
        if (uint16_t label = volume->labelAt(lps))
            found.push_back(label);
    return found;
}

// Names come in volume order, then in segment order within each volume, so comparing against a
// literal list also checks the order and that no segment is listed twice.
std::vector<std::string> segmentNames(const VLOverlay &overlay)
{
    std::vector<std::string> names;
    for (const auto &volume : overlay.labels)
        for (const VLSegment &segment : volume->segments())
            names.push_back(segment.name);
    return names;
}

// ---- label maps

// A 4 × 3 × 2 label map holding 1 at voxel (0,0,0), 7 at (2,1,0) and 65535 at (3,2,1).
std::vector<uint16_t> labelValues()
{
    // x runs fastest, then y, then z: the index is x + 4y + 12z. Voxel (2,1,0) is therefore entry
    // 6, and (3,2,1) is entry 23, the last of the 24.
    std::vector<uint16_t> values(24, 0);
    values[0] = 1;
    values[1 * 4 + 2] = 7;
    values[12 + 2 * 4 + 3] = 65535;
    return values;
}

// Writes the label map as NIfTI, plain or gzipped. Its geometry must match writeNrrdLabels, since
// one set of expected points serves both formats.
void writeNiftiLabels(const std::filesystem::path &path, bool gzip)
{
    nifti_1_header header = NiftiFixture::header1(4, 3, 2);
    header.datatype = NIFTI_TYPE_UINT16;
    header.srow_x[3] = 10.0f; // RAS (10, 0, 0) is LPS (-10, 0, 0)
    const auto bytes = NiftiFixture::fileBytes(header, NiftiFixture::bytesOf(labelValues()));
    gzip ? NiftiFixture::writeGzip(path, bytes) : NiftiFixture::write(path, bytes);
}

// The same voxels and geometry as writeNiftiLabels, stated in LPS: x and y step by -1 because
// NIfTI's RAS axes point the opposite way, while z keeps its sign.
void writeNrrdLabels(const std::filesystem::path &path)
{
    const std::vector<uint16_t> values = labelValues();
    std::ofstream file(path, std::ios::binary);
    // The empty line ends the header, and the samples must follow it at once. They are written as
    // they lie in memory, so "endian: little" holds on a little-endian host.
    file << "NRRD0004\ntype: unsigned short\ndimension: 3\nsizes: 4 3 2\nspace: left-posterior-superior\n"
            "space directions: (-1,0,0) (0,-1,0) (0,0,1)\nspace origin: (-10,0,0)\nendian: little\nencoding: raw\n\n";
    file.write(reinterpret_cast<const char *>(values.data()), std::streamsize(values.size() * 2));
}

// The parameter is the file name to write. Its extension selects the writer, and the name itself
// is later expected as the overlay's name.
class LabelMapFiles : public testing::TestWithParam<const char *> {};

TEST_P(LabelMapFiles, GiveOneSegmentPerValuePlacedByTheFileGeometry)
{
    TempDir dir;
    const std::filesystem::path path = dir / GetParam();
    const std::string name = GetParam();
    if (name.ends_with(".nrrd"))
        writeNrrdLabels(path);
    else
        writeNiftiLabels(path, name.ends_with(".gz"));
    const VLResult<VLOverlay> read = VLOverlayReader::read(path);
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    const VLOverlay &overlay = read.value();
    EXPECT_EQ(overlay.modality, "LABELS");
    EXPECT_EQ(overlay.name, name);
    ASSERT_EQ(overlay.labels.size(), 1u);
    // Segments come in ascending order of value, and the background value 0 gets none although
    // most voxels hold it. 65535 shows that the whole unsigned 16-bit range is kept, without a
    // wrap to -1.
    EXPECT_EQ(segmentNames(overlay), (std::vector<std::string>{"1", "7", "65535"}));
    // A label map carries neither names nor colours, so the name is the value in digits, the
    // number is the value and the colour comes from the palette.
    for (const VLSegment &segment : overlay.labels.front()->segments()) {
        EXPECT_EQ(segment.value, segment.number);
        EXPECT_EQ(segment.colour, VLSegmentPalette::colour(segment.value));
        EXPECT_FALSE(segment.colourFromFile);
    }
    // Voxel (i, j, k) lies at LPS (-10 - i, -j, k) in both files.
    EXPECT_EQ(overlay.labels.front()->labelAt({-10, 0, 0}), 1);
    // Voxel (2,1,0) gives -10 - 2 = -12 and -1. Its three indices differ, so swapped axes would
    // miss it.
    EXPECT_EQ(overlay.labels.front()->labelAt({-12, -1, 0}), 7);
    EXPECT_EQ(overlay.labels.front()->labelAt({-13, -2, 1}), 65535);
    // Voxel (1,0,0) lies inside the volume but holds 0.
    EXPECT_EQ(overlay.labels.front()->labelAt({-11, 0, 0}), 0);
    // The mirror image of the first point: label 1 would turn up here if the RAS offset of 10 were
    // taken as LPS without changing its sign.
    EXPECT_EQ(overlay.labels.front()->labelAt({10, 0, 0}), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, LabelMapFiles, testing::Values("labels.nii", "labels.nii.gz", "labels.nrrd"));

// One label map of two samples that must be refused. `samples` holds the raw bytes in the type
// that `datatype` names, and `reason` is a part of the message expected.
struct RefusedLabels {
    const char *name;
    int datatype;
    std::vector<uint8_t> samples;
    const char *reason;
    float slope = 0.0f; // scl_slope; 0: not scaled
};

class RefusedLabelMaps : public testing::TestWithParam<RefusedLabels> {};

TEST_P(RefusedLabelMaps, SayWhy)
{
    TempDir dir;
    const RefusedLabels &c = GetParam();
    nifti_1_header header = NiftiFixture::header1(2, 1, 1);
    header.datatype = short(c.datatype);
    // Each case holds two samples, so half the byte count is the size of one: 8 bytes of float
    // give 4 × 8 = 32 bits, 4 bytes of int16 give 16. A case with another number of samples would
    // get a wrong bitpix.
    header.bitpix = short(c.samples.size() / 2 * 8);
    header.scl_slope = c.slope;
    NiftiFixture::write(dir / "map.nii", NiftiFixture::fileBytes(header, c.samples));
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "map.nii");
    ASSERT_FALSE(read.ok());
    // Only a part of the message is compared, so the reader may put other words around the reason.
    EXPECT_NE(read.failure().reason.find(c.reason), std::string::npos) << read.failure().reason;
}

// The range is tested just beyond both ends, at -1 and 65536. In the two scaled cases the stored
// samples would be valid labels, so the check has to follow the scaling: 2 × 1e19 = 2e19, which is
// too large even for an unsigned 64-bit integer, and 1 × 0.5 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedLabelMaps,
    testing::Values(RefusedLabels{"float", NIFTI_TYPE_FLOAT32, NiftiFixture::bytesOf(std::vector<float>{0.0f, 1.0f}),
                                  "its samples are float, not whole numbers"},
                    RefusedLabels{"negative", NIFTI_TYPE_INT32, NiftiFixture::bytesOf(std::vector<int32_t>{-1, 2}),
                                  "it holds the value -1, outside 0 to 65535"},
                    RefusedLabels{"too large", NIFTI_TYPE_INT32,
                                  NiftiFixture::bytesOf(std::vector<int32_t>{0, 65536}),
                                  "it holds the value 65536, outside 0 to 65535"},
                    RefusedLabels{"scaled far", NIFTI_TYPE_INT16, NiftiFixture::bytesOf(std::vector<int16_t>{0, 2}),
                                  "it holds the value 2e+19, outside 0 to 65535", 1e19f},
                    RefusedLabels{"scaled to fractions", NIFTI_TYPE_INT16,
                                  NiftiFixture::bytesOf(std::vector<int16_t>{0, 1}),
                                  "it holds the value 0.5, which is not a whole number", 0.5f}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterised
        // test, so the spaces are replaced.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// ---- segmentations

// Frames of 4 × 4 at z = 0, 1, 2 mm, 0.5 mm pixels, origin (100, 50, z).
SegFixture twoSegments()
{
    // Four frames: segment 1 marks pixel (0,0) on each of the three planes, and segment 2 marks
    // pixel (3,1) at z = 2 only. The spleen frame must stay last, because other tests change it
    // through frames.back().
    SegFixture seg;
    seg.pixelSpacing = {0.5, 0.5};
    // White in DICOM's scaled CIELab.
    seg.segments = {{1, "Liver", std::array<uint16_t, 3>{65535, 32896, 32896}}, {2, "Spleen", std::nullopt}};
    for (int z = 0; z < 3; ++z) {
        SegFixture::Frame frame{1, Point{100, 50, double(z)}, {}, std::vector<uint8_t>(16, 0)};
        frame.pixels[0] = 1; // (0, 0)
        seg.frames.push_back(frame);
    }
    SegFixture::Frame spleen{2, Point{100, 50, 2}, {}, std::vector<uint8_t>(16, 0)};
    // Pixel (3,1) lies at LPS (100 + 3 × 0.5, 50 + 1 × 0.5, 2) = (101.5, 50.5, 2), the point the
    // tests below ask for.
    spleen.pixels[1 * 4 + 3] = 1; // (3, 1)
    seg.frames.push_back(spleen);
    return seg;
}

// Two of the four frames share the plane z = 2. Their segments mark different pixels, so both fit
// into a single label volume.
TEST(SegmentationReader, ReadsSegmentsColoursAndPlacesFramesByTheirPositions)
{
    TempDir dir;
    twoSegments().save(dir / "seg.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "seg.dcm");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    const VLOverlay &overlay = read.value();
    EXPECT_EQ(overlay.modality, "SEG");
    EXPECT_EQ(overlay.name, "Organs");
    // twoSegments() leaves both UIDs at the fixture's defaults, so a default-constructed fixture
    // supplies the expected values.
    EXPECT_EQ(overlay.referencedSeriesUID, SegFixture().referencedSeriesUID);
    EXPECT_EQ(overlay.frameOfReferenceUID, SegFixture().frameOfReferenceUID);
    ASSERT_EQ(overlay.labels.size(), 1u);
    const auto &segments = overlay.labels.front()->segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].name, "Liver");
    EXPECT_EQ(segments[0].number, 1u);
    EXPECT_TRUE(segments[0].colourFromFile);
    // DICOM scales L* from 0 to 100 and a*, b* from -128 to 127 onto 0 to 65535. 65535 is L* =
    // 100, and 32896 / 257 - 128 = 0 for a* and b*, which is pure white.
    EXPECT_EQ(segments[0].colour, (VLSegmentPalette::Rgb{255, 255, 255}));
    EXPECT_EQ(segments[1].name, "Spleen");
    EXPECT_FALSE(segments[1].colourFromFile);
    // The file gives the spleen no colour, so the palette supplies one, chosen by the segment's
    // number and not by its place in the list.
    EXPECT_EQ(segments[1].colour, VLSegmentPalette::colour(2));
    for (double z : {0.0, 1.0, 2.0})
        EXPECT_EQ(labelsAt(overlay, {100, 50, z}), std::vector<uint16_t>{1}) << z;
    EXPECT_EQ(labelsAt(overlay, {101.5, 50.5, 2}), std::vector<uint16_t>{2});
    // The spleen has no frame at z = 1, and z = 3 lies beyond the last plane. A frame placed by
    // its order in the file instead of its position would show up at one of these points.
    EXPECT_EQ(labelsAt(overlay, {101.5, 50.5, 1}), std::vector<uint16_t>{});
    EXPECT_EQ(labelsAt(overlay, {100, 50, 3}), std::vector<uint16_t>{});
}

// A voxel of a label volume holds one number, so two segments that share a voxel need two volumes.
// Merging them would lose one of the labels.
TEST(SegmentationReader, KeepsEveryVoxelOfOverlappingSegmentsInSeparateVolumes)
{
    TempDir dir;
    SegFixture seg = twoSegments();
    seg.frames.back().pixels[0] = 1; // the spleen also takes (0, 0) at z = 2, the liver's
    seg.save(dir / "seg.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "seg.dcm");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    ASSERT_EQ(read.value().labels.size(), 2u);
    EXPECT_EQ(labelsAt(read.value(), {100, 50, 2}), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(labelsAt(read.value(), {101.5, 50.5, 2}), std::vector<uint16_t>{2});
    // Splitting the overlay must not repeat segments: each name appears once over both volumes.
    EXPECT_EQ(segmentNames(read.value()), (std::vector<std::string>{"Liver", "Spleen"}));
}

TEST(SegmentationReader, DrawsSegmentNumbersUpTo65535WithTheirOwnValue)
{
    TempDir dir;
    SegFixture seg = twoSegments();
    // The description and the frame must both carry the new number, because a frame naming a
    // segment that is not described makes the reader refuse the file.
    seg.segments[1].number = 65535;
    seg.frames.back().segment = 65535;
    seg.save(dir / "seg.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "seg.dcm");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    EXPECT_EQ(labelsAt(read.value(), {101.5, 50.5, 2}), std::vector<uint16_t>{65535});
    // The lookup goes by label value. It returns a pointer, which is checked before the fields are
    // read.
    const VLSegment *segment = read.value().labels.front()->segment(65535);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->number, 65535u);
    EXPECT_EQ(segment->name, "Spleen");
}

// With a maximum of 200 the threshold is 100: the samples 100, 150 and 200 are inside the segment,
// and 99 is outside.
TEST(SegmentationReader, TakesFractionalVoxelsAtHalfTheMaximumOrMore)
{
    TempDir dir;
    SegFixture seg;
    seg.fractional = true;
    seg.maximumFraction = 200;
    seg.segments = {{3, "Tumour", std::nullopt}};
    // Pixels run along x first, so the first three values lie at x = 0, 1 and 2 of the top row,
    // and the sixteenth, 150, lies at (3,3).
    seg.frames = {{3, Point{0, 0, 0}, {}, {100, 99, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 150}}};
    seg.save(dir / "fractional.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "fractional.dcm");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    const VLLabelVolume &labels = *read.value().labels.front();
    EXPECT_EQ(labels.labelAt({0, 0, 0}), 3);
    EXPECT_EQ(labels.labelAt({1, 0, 0}), 0);
    EXPECT_EQ(labels.labelAt({2, 0, 0}), 3);
    EXPECT_EQ(labels.labelAt({3, 3, 0}), 3);
    EXPECT_EQ(labels.labelAt({3, 0, 0}), 0);
}

// The second frame gives no position, only the UID of the image it was derived from. The reader
// finds that image in the segmentation's folder and takes the position from it.
TEST(SegmentationReader, PlacesAFrameWithoutPositionWhereItsSourceImageLies)
{
    TempDir dir;
    const std::string source = "1.2.826.0.1.3680043.2.1125.7.99";
    DicomFixture image = DicomFixture::ramp(4, 4);
    image.texts[DCM_SOPInstanceUID] = source;
    // The in-plane origin and spacing equal those of the segmentation, so both frames fall on one
    // grid and differ in z alone.
    image.texts[DCM_ImagePositionPatient] = "100\\50\\7";
    image.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    image.texts[DCM_PixelSpacing] = "0.5\\0.5";
    image.save(dir / "ct.dcm");
    SegFixture seg = twoSegments();
    // The planes lie at z = 5 and z = 7. With 1 mm between slices the grid has an empty slice at z
    // = 6, and neither frame may spill into it.
    seg.spacingBetweenSlices = 1.0;
    seg.frames = {{1, Point{100, 50, 5}, {}, std::vector<uint8_t>(16, 1)},
                  {2, std::nullopt, source, std::vector<uint8_t>(16, 1)}};
    seg.save(dir / "seg.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "seg.dcm");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    EXPECT_EQ(labelsAt(read.value(), {100, 50, 7}), std::vector<uint16_t>{2});
    EXPECT_EQ(labelsAt(read.value(), {100, 50, 5}), std::vector<uint16_t>{1});
    EXPECT_EQ(labelsAt(read.value(), {100, 50, 6}), std::vector<uint16_t>{});

    // Without its source image the frame cannot be placed.
    std::filesystem::remove(dir / "ct.dcm");
    // Reading the same segmentation again shows that the position came from the image file. The
    // message counts frames from 1, so the second entry is frame 2.
    const VLResult<VLOverlay> alone = VLOverlayReader::read(dir / "seg.dcm");
    ASSERT_FALSE(alone.ok());
    EXPECT_NE(alone.failure().reason.find("frame 2 gives no position, and the image it was derived from (" + source +
                                          ") is not in"),
              std::string::npos)
        << alone.failure().reason;
}

// Binary segmentations pack eight pixels into a byte: 4 × 64 × 64 = 16384 bits, or 2048 bytes. The
// reader has to compare this with the length of Pixel Data before it unpacks a frame, or it would
// read past the end.
TEST(SegmentationReader, RefusesFramesLargerThanItsPixelData)
{
    TempDir dir;
    SegFixture seg = twoSegments();
    seg.rows = seg.columns = 64; // 4 frames of 64 × 64 bits: 2048 bytes
    // The frames were made for 4 × 4 pixels and must grow with rows and columns.
    for (auto &frame : seg.frames)
        frame.pixels.assign(64 * 64, 0);
    seg.pixelDataBytes = 1000;
    seg.save(dir / "short.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "short.dcm");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.failure().reason.find("4 frames of 64 × 64 need 2048 bytes of Pixel Data; it holds 1000"),
              std::string::npos)
        << read.failure().reason;
}

// Segments 1 and 2 are described, and the fourth frame names 9. Without a description there is no
// name or colour to show, so the whole file is refused rather than the one frame dropped.
TEST(SegmentationReader, RefusesFramesThatNameNoDescribedSegment)
{
    TempDir dir;
    SegFixture seg = twoSegments();
    seg.frames.back().segment = 9;
    seg.save(dir / "seg.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "seg.dcm");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.failure().reason.find("frame 4 names segment 9, which it does not describe"), std::string::npos)
        << read.failure().reason;
}

// ---- structure sets

RtStructFixture twoRois(std::optional<int> statedPoints = std::nullopt)
{
    // `statedPoints` is the point count that the first contour of "Body" claims, whatever it
    // really holds. The other contours state none of their own.
    RtStructFixture rt;
    RtStructFixture::Roi body{4, "Body", std::array<int, 3>{0, 255, 0}, {}};
    body.contours.push_back({"CLOSED_PLANAR", {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}}, statedPoints});
    body.contours.push_back({"OPEN_PLANAR", {{0, 0, 6}, {10, 0, 6}, {10, 10, 6}}, std::nullopt});
    RtStructFixture::Roi skewed{9, "Skewed", std::nullopt, {}};
    // Three corners lie at z = 0 and the fourth at z = 3, so no plane holds all four points.
    skewed.contours.push_back({"CLOSED_PLANAR", {{0, 0, 0}, {10, 0, 0}, {10, 10, 3}, {0, 10, 0}}, std::nullopt});
    rt.rois = {body, skewed};
    return rt;
}

TEST(StructureSetReader, ReadsRegionsColoursAndContours)
{
    TempDir dir;
    twoRois().save(dir / "rt.dcm");
    // The capture must exist before the read, since the warnings checked at the end are logged
    // during it.
    LogCapture log;
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "rt.dcm");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    const VLOverlay &overlay = read.value();
    EXPECT_EQ(overlay.modality, "RTSTRUCT");
    EXPECT_EQ(overlay.name, "Plan");
    EXPECT_EQ(overlay.referencedSeriesUID, RtStructFixture().referencedSeriesUID);
    EXPECT_EQ(overlay.frameOfReferenceUID, RtStructFixture().frameOfReferenceUID);
    // A structure set yields contours and no label volumes, the reverse of a segmentation.
    EXPECT_TRUE(overlay.labels.empty());
    ASSERT_TRUE(overlay.contours);
    ASSERT_EQ(overlay.contours->rois.size(), 2u);
    const VLContourRoi &body = overlay.contours->rois[0];
    EXPECT_EQ(body.segment.name, "Body");
    EXPECT_EQ(body.segment.number, 4u);
    EXPECT_TRUE(body.segment.colourFromFile);
    EXPECT_EQ(body.segment.colour, (VLSegmentPalette::Rgb{0, 255, 0}));
    ASSERT_EQ(body.contours.size(), 2u);
    EXPECT_TRUE(body.contours[0].closed);
    EXPECT_EQ(body.contours[0].points.size(), 4u);
    EXPECT_EQ(body.contours[0].points[2], (Point{10, 10, 5}));
    EXPECT_FALSE(body.contours[1].closed);
    const VLContourRoi &skewed = overlay.contours->rois[1];
    EXPECT_EQ(skewed.segment.name, "Skewed");
    EXPECT_FALSE(skewed.segment.colourFromFile);
    EXPECT_EQ(skewed.segment.colour, VLSegmentPalette::colour(9));
    // A contour that is not flat is still kept with all its points; the reader only warns about
    // it.
    ASSERT_EQ(skewed.contours.size(), 1u);
    EXPECT_EQ(skewed.contours[0].points.size(), 4u);
    // The first count covers every region and the second only "Skewed". Both being 1 means that
    // the flat contours of "Body" raise no warning.
    EXPECT_EQ(log.countContaining("do not lie in one plane"), 1u);
    EXPECT_EQ(log.countContaining("\"Skewed\" do not lie in one plane"), 1u);
}

class LyingPointCounts : public testing::TestWithParam<int> {};

// The contour holds four points, twelve coordinates, while the stated count is zero, too small,
// huge or negative. The number of points has to come from the coordinates: sizing memory or a loop
// by 2000000000 or -5 would fail.
TEST_P(LyingPointCounts, AreReadAsTheContourDataSays)
{
    TempDir dir;
    twoRois(GetParam()).save(dir / "rt.dcm");
    LogCapture log;
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "rt.dcm");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    EXPECT_EQ(read.value().contours->rois[0].contours[0].points.size(), 4u);
    EXPECT_EQ(log.countContaining("hold another number of points than they say"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Counts, LyingPointCounts, testing::Values(0, 3, 2000000000, -5));

// The file is valid DICOM, so it is the modality that decides. The message names it to tell the
// user what was opened.
TEST(OverlayReader, RefusesAnImageThatIsNoOverlay)
{
    TempDir dir;
    DicomFixture::ramp(2, 2).save(dir / "ct.dcm");
    const VLResult<VLOverlay> read = VLOverlayReader::read(dir / "ct.dcm");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.failure().reason.find("is not a segmentation or structure set (its modality is CT)"),
              std::string::npos)
        << read.failure().reason;
}

TEST(SegmentPalette, TurnsDicomLabIntoSrgb)
{
    EXPECT_EQ(VLSegmentPalette::fromDicomLab(0, 32896, 32896), (VLSegmentPalette::Rgb{0, 0, 0}));
    // sRGB red is L* 53.24, a* 80.09, b* 67.20 under D65.
    const auto red = VLSegmentPalette::fromDicomLab(uint16_t(53.24 / 100 * 65535), uint16_t((80.09 + 128) / 255 * 65535),
                                                    uint16_t((67.20 + 128) / 255 * 65535));
    // The Lab values are rounded to two decimals and then cut to whole 16-bit steps, so the result
    // may miss pure red slightly.
    EXPECT_NEAR(red[0], 255, 1);
    EXPECT_NEAR(red[1], 0, 2);
    EXPECT_NEAR(red[2], 0, 2);
}

} // namespace
