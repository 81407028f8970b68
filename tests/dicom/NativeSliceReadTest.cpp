// The stack load reads a native little-endian single-frame file with one read
// of its pixels, describing it from the elements the header scan kept. That
// read must give exactly what the full read of the file gives: the same
// samples, value map, per-slice records and log lines; what it cannot read
// with certainty goes the full way.

#include "DicomFixture.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "VLDicomFile.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The expected counts below are written against this value, and some cases single out slices 1 and
// 2 by index or file name, so it must stay at 3 or more.
constexpr size_t sliceCount = 4;
// Rows and columns differ so that a swapped width and height shows up. Their product is odd: 15
// one-byte samples need a pad byte in the file, since DICOM values have even length, and the 8-bit
// case still expects direct reads.
constexpr uint16_t rows = 3;
constexpr uint16_t columns = 5;

// Slice i of a small axial series: positions along z, instance numbers
// against the table, a patient and two windows of its own.
DicomFixture axialSlice(size_t i)
{
    DicomFixture slice = DicomFixture::ramp(rows, columns);
    // Gives each slice its own range of samples, slice 0 holding 0 to 14 and slice 3 holding 300
    // to 314, so pixels taken from the wrong file cannot compare equal.
    for (uint16_t &word : slice.words)
        word = static_cast<uint16_t>(word + 100 * i);
    slice.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.2.1125.7";
    slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.7.1";
    slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(2.5 * double(i));
    // Slice 0 at z = 0 gets number 4 and slice 3 at z = 7.5 gets number 1, so position and
    // instance number give opposite orders and a mix-up between files is visible.
    slice.texts[DCM_InstanceNumber] = std::to_string(sliceCount - i);
    // Unequal spacings reveal an exchange of the x and y cell sizes.
    slice.texts[DCM_PixelSpacing] = "0.7\\0.9";
    slice.texts[DCM_PatientName] = "Doe^Jane";
    slice.texts[DCM_PatientID] = "P" + std::to_string(i);
    slice.texts[DCM_Modality] = "MR";
    // Centre, width and explanation pair up by index: slice 1 has SOFT at 41/400 and BONE at
    // 300/1500. The first centre changes with the slice, so a record filled from a neighbour's
    // header fails the comparison.
    slice.texts[DCM_WindowCenter] = std::to_string(40 + i) + "\\300";
    slice.texts[DCM_WindowWidth] = "400\\1500";
    slice.texts[DCM_WindowCenterWidthExplanation] = "SOFT\\BONE";
    return slice;
}

// One variation of the series. The change is applied to each slice before it is saved, and
// directReads is how many of the slices the load must then read directly; the remainder have to
// take the full way and still give equal results.
struct Case {
    const char *name;
    std::function<void(size_t, DicomFixture &)> change;
    size_t directReads;
    // Done to the folder between the scan and the load.
    std::function<void(const fs::path &)> afterScan = {};
};

// Cases expecting sliceCount - 1 spoil a single slice, which shows that the fallback is decided
// per slice and not for the whole stack.
std::vector<Case> cases()
{
    return {
        {"16-bit unsigned, explicit VR", [](size_t, DicomFixture &) {}, sliceCount},
        {"16-bit signed, implicit VR, CT rescale",
         [](size_t i, DicomFixture &s) {
             s.xfer = EXS_LittleEndianImplicit;
             s.pixelRepresentation = 1;
             // Stored as two's complement: for slice 0, -1000 becomes 64536 and reads back as
             // -1000 only if the sample is taken as signed. The intercept then brings it to -2024.
             s.words[1] = static_cast<uint16_t>(-1000 - int(i));
             s.texts[DCM_RescaleSlope] = "1";
             s.texts[DCM_RescaleIntercept] = "-1024";
         },
         sliceCount},
        {"8-bit",
         [](size_t i, DicomFixture &s) {
             s.bitsAllocated = s.bitsStored = 8;
             s.highBit = 7;
             // Sized from the words, which is why they are cleared only after the bytes are
             // filled. The largest sample is 14 * 7 + 3 = 101, so nothing wraps.
             s.bytes.assign(s.words.size(), 0);
             for (size_t p = 0; p < s.bytes.size(); ++p)
                 s.bytes[p] = static_cast<uint8_t>(p * 7 + i);
             s.words.clear();
         },
         sliceCount},
        {"bits stored 12 below stray high bits",
         [](size_t, DicomFixture &s) {
             s.bitsStored = 12;
             s.highBit = 11;
             // Sets the four bits above the stored twelve: 314 (0x013A) becomes 0xF13A. Both reads
             // must treat these bits alike.
             for (uint16_t &word : s.words)
                 word |= 0xF000;
         },
         sliceCount},
        {"per-slice fractional slopes need a value map",
         [](size_t i, DicomFixture &s) {
             // The slopes run 0.5, 1.5, 2.5, 3.5, so no single slope and intercept fits the stored
             // values of all slices.
             s.texts[DCM_RescaleSlope] = std::to_string(0.5 + double(i));
             s.texts[DCM_RescaleIntercept] = "-3.25";
         },
         sliceCount},
        {"big endian goes the full way", [](size_t, DicomFixture &s) { s.xfer = EXS_BigEndianExplicit; }, 0},
        {"MONOCHROME1", [](size_t, DicomFixture &s) { s.photometric = "MONOCHROME1"; }, sliceCount},
        {"RGB, interleaved and planar",
         [](size_t i, DicomFixture &s) {
             // Only the pixel format is borrowed from the colour fixture; the slice keeps its own
             // position, windows and patient.
             const DicomFixture colour = DicomFixture::rgb(rows, columns);
             s.bitsAllocated = colour.bitsAllocated;
             s.bitsStored = colour.bitsStored;
             s.highBit = colour.highBit;
             s.samplesPerPixel = colour.samplesPerPixel;
             s.photometric = colour.photometric;
             s.words.clear();
             s.bytes.assign(size_t(rows) * columns * 3, 0);
             for (size_t p = 0; p < s.bytes.size(); ++p)
                 s.bytes[p] = static_cast<uint8_t>(p * 5 + i);
             // Odd slices are declared planar and even ones interleaved, so both layouts occur
             // within one stack. The 45 bytes of a slice are all different (at most 44 * 5 + 3 =
             // 223), so a sample put in the wrong place is noticed.
             s.texts[DCM_PlanarConfiguration] = i % 2 ? "1" : "0";
         },
         sliceCount},
        {"a file truncated after the scan", [](size_t, DicomFixture &) {}, sliceCount - 1,
         [](const fs::path &folder) { fs::resize_file(folder / "slice1.dcm", fs::file_size(folder / "slice1.dcm") - 4); }},
        {"a file rewritten with a longer header after the scan", [](size_t, DicomFixture &) {}, sliceCount - 1,
         [](const fs::path &folder) {
             // The same slice again except for the name, which grows from 8 to 22 characters.
             // Patient Name precedes Pixel Data in the file, so the pixels move away from where
             // the scan found them.
             DicomFixture other = axialSlice(2);
             other.texts[DCM_PatientName] = "Somebody^Else^Entirely";
             other.save(folder / "slice2.dcm");
         }},
        {"pixel data longer than rows x columns",
         [](size_t i, DicomFixture &s) {
             // 17 words where 3 x 5 needs 15.
             if (i == 2)
                 s.words.resize(s.words.size() + 2, 7);
         },
         sliceCount - 1},
        {"pixel data shorter than rows x columns",
         [](size_t i, DicomFixture &s) {
             // 12 words where 3 x 5 needs 15.
             if (i == 1)
                 s.words.resize(s.words.size() - 3);
         },
         sliceCount - 1},
    };
}

// Anything but exactly one stack comes back as an empty stack, which callers notice through the
// number of slices or direct reads.
VLStack scanned(const fs::path &folder)
{
    const std::vector<VLStack> stacks = VLSeriesScan::scan(folder);
    return stacks.size() == 1 ? stacks.front() : VLStack{};
}

// The same stack with nothing located for the direct read: every slice goes the full way.
VLStack fullWay(VLStack stack)
{
    // The stack was passed by value, so the caller's copy keeps its pixel locations and can still
    // be loaded directly.
    for (VLHeaderRecord &slice : stack.slices)
        slice.nativePixels = {};
    return stack;
}

struct Load {
    VLStackLoad::Loaded loaded;
    std::vector<std::string> lines;
};

// The capture and the trace must both be in place before the load runs in the initializer of the
// result, or its lines would be missed.
Load load(const VLStack &stack)
{
    LogCapture log;
    TraceOn trace;
    Load result{VLStackLoad::load(stack), {}};
    result.lines = log.lines();
    // Sorted so that two loads compare by which lines they logged and how often, not by the order
    // they came in.
    std::sort(result.lines.begin(), result.lines.end());
    return result;
}

// A null buffer gives an empty vector, so null and empty compare equal here; the test checks the
// volumes for null separately.
std::vector<uint8_t> bytesOf(const VLBuffer &buffer)
{
    return buffer ? std::vector<uint8_t>(buffer->data(), buffer->data() + buffer->size()) : std::vector<uint8_t>();
}

// Floating-point fields are compared exactly, without tolerance, because both ways must derive
// them from the same header values.
void expectSameRecord(const VLDicomFile &direct, const VLDicomFile &full)
{
    EXPECT_EQ(direct.width(), full.width());
    EXPECT_EQ(direct.height(), full.height());
    EXPECT_EQ(direct.pixelRep(), full.pixelRep());
    EXPECT_EQ(direct.bitsallocated(), full.bitsallocated());
    EXPECT_EQ(direct.wl(), full.wl());
    EXPECT_EQ(direct.ww(), full.ww());
    // Stops this helper before the loop can index past the shorter list; the test itself goes on
    // with the next record.
    ASSERT_EQ(direct.windows().size(), full.windows().size());
    for (size_t w = 0; w < full.windows().size(); ++w) {
        EXPECT_EQ(direct.windows()[w].center, full.windows()[w].center);
        EXPECT_EQ(direct.windows()[w].width, full.windows()[w].width);
        EXPECT_EQ(direct.windows()[w].explanation, full.windows()[w].explanation);
    }
    EXPECT_EQ(direct.cellSpaceX(), full.cellSpaceX());
    EXPECT_EQ(direct.cellSpaceY(), full.cellSpaceY());
    EXPECT_EQ(direct.cellSpaceZ(), full.cellSpaceZ());
    const VLDicomFile::GreyValues &a = direct.greyValues();
    const VLDicomFile::GreyValues &b = full.greyValues();
    EXPECT_EQ(a.isSigned, b.isSigned);
    EXPECT_EQ(a.slope, b.slope);
    EXPECT_EQ(a.intercept, b.intercept);
    EXPECT_EQ(a.span.lowest, b.span.lowest);
    EXPECT_EQ(a.span.highest, b.span.highest);
    EXPECT_EQ(a.whole, b.whole);
    EXPECT_EQ(direct.patientName(), full.patientName());
    EXPECT_EQ(direct.patientID(), full.patientID());
    EXPECT_EQ(direct.patientAge(), full.patientAge());
    EXPECT_EQ(direct.patientBirthDate(), full.patientBirthDate());
    EXPECT_EQ(direct.patientSex(), full.patientSex());
    EXPECT_EQ(direct.demographics().name, full.demographics().name);
    EXPECT_EQ(direct.demographics().age, full.demographics().age);
    EXPECT_EQ(direct.modality(), full.modality());
    EXPECT_EQ(direct.photinterpret(), full.photinterpret());
    EXPECT_EQ(direct.xfer(), full.xfer());
    EXPECT_EQ(direct.xfer2(), full.xfer2());
    EXPECT_EQ(direct.xferName(), full.xferName());
    EXPECT_EQ(direct.xferKeyword(), full.xferKeyword());
    EXPECT_EQ(direct.instanceNumber(), full.instanceNumber());
    EXPECT_EQ(direct.frame(), full.frame());
    EXPECT_EQ(bytesOf(direct.data()), bytesOf(full.data()));
}

} // namespace

// Each case is scanned once and the resulting stack loaded twice, with and without the pixel
// locations, so any difference comes from the way of reading.
TEST(NativeSliceRead, GivesExactlyTheFullReadsVolumeRecordsAndLines)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (size_t i = 0; i < sliceCount; ++i) {
            DicomFixture slice = axialSlice(i);
            c.change(i, slice);
            slice.save(dir / ("slice" + std::to_string(i) + ".dcm"));
        }
        const VLStack stack = scanned(dir.path());
        ASSERT_EQ(stack.slices.size(), sliceCount);
        // Runs after the scan, so the stack still describes the old file while both loads meet the
        // changed one.
        if (c.afterScan)
            c.afterScan(dir.path());

        const Load direct = load(stack);
        const Load full = load(fullWay(stack));
        // Without this count the test would pass even if every slice fell back, as it would then
        // compare the full read with itself.
        EXPECT_EQ(direct.loaded.directReads, c.directReads);
        EXPECT_EQ(full.loaded.directReads, 0u);
        EXPECT_EQ(direct.lines, full.lines);
        EXPECT_EQ(direct.loaded.slices, full.loaded.slices);
        EXPECT_EQ(direct.loaded.skipped, full.loaded.skipped);
        ASSERT_NE(full.loaded.volume, nullptr);
        ASSERT_NE(direct.loaded.volume, nullptr);
        const VLData &a = *direct.loaded.volume;
        const VLData &b = *full.loaded.volume;
        EXPECT_EQ(bytesOf(a.data()), bytesOf(b.data()));
        EXPECT_EQ(a.valueMap().slope, b.valueMap().slope);
        EXPECT_EQ(a.valueMap().intercept, b.valueMap().intercept);
        EXPECT_EQ(a.width(), b.width());
        EXPECT_EQ(a.height(), b.height());
        EXPECT_EQ(a.depth(), b.depth());
        EXPECT_EQ(a.origin(), b.origin());
        EXPECT_EQ(a.direction(), b.direction());
        EXPECT_EQ(a.cellspaceZ(), b.cellspaceZ());
        ASSERT_EQ(direct.loaded.dictionary->count(), full.loaded.dictionary->count());
        // Dictionary numbers start at 1, not 0.
        for (size_t number = 1; number <= full.loaded.dictionary->count(); ++number) {
            SCOPED_TRACE(number);
            EXPECT_EQ(direct.loaded.dictionary->fileForNumber(number), full.loaded.dictionary->fileForNumber(number));
            expectSameRecord(*direct.loaded.dictionary->objectForNumber(number),
                             *full.loaded.dictionary->objectForNumber(number));
        }
    }
}

// The value map case above only proves something if the slopes really need one.
TEST(NativeSliceRead, PerSliceSlopesAreMappedOnTheDirectRead)
{
    TempDir dir;
    for (size_t i = 0; i < sliceCount; ++i) {
        DicomFixture slice = axialSlice(i);
        // Slice 3 gets the steepest slope, 3.5, and also holds the highest stored values.
        slice.texts[DCM_RescaleSlope] = std::to_string(0.5 + double(i));
        slice.texts[DCM_RescaleIntercept] = "0";
        slice.save(dir / ("slice" + std::to_string(i) + ".dcm"));
    }
    const VLStackLoad::Loaded loaded = VLStackLoad::load(scanned(dir.path()));
    ASSERT_NE(loaded.volume, nullptr);
    EXPECT_EQ(loaded.directReads, sliceCount);
    // An identity map would mean the stored values needed no conversion, and the case would not
    // exercise the mapping.
    EXPECT_FALSE(loaded.volume->valueMap().isIdentity());
    // The highest stored value (14 + 300) at the steepest slope (3.5) comes back within a step of the map.
    const VLValueMap map = loaded.volume->valueMap();
    EXPECT_NEAR(map.value(map.stored(314 * 3.5)), 314 * 3.5, map.slope);
}
