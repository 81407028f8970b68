/*
 * Checks how the images of a series are sorted into stacks and volumes when several share a
 * position. Writer functions put small synthetic series into a temporary folder, and a table pairs
 * them with the stacks the scan must return: depth, volume count, the dimension that told the
 * volumes apart and its values, plus a log line where one is due. Other tests load single volumes
 * by index, group records built in memory, and read times and vendor diffusion fields.
 */
#include "LogCapture.h"
#include "MultiFrameFixture.h"
#include "RecordBuilder.h"
#include "TempDir.h"
#include "VLDimensionValues.h"
#include "VLSeriesGrouping.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"
#include "VLVolumeSplit.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcvrds.h>
#include <dcmtk/dcmdata/dcvrfd.h>
#include <dcmtk/dcmdata/dcvris.h>
#include <dcmtk/dcmdata/dcvrlo.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Axis = VLStack::VolumeAxis;
using Texts = std::map<DcmTagKey, std::string>;

// One single-frame image at z with the given attributes; its samples hold value.
void writeImage(const std::filesystem::path &path, double z, uint16_t value, Texts texts)
{
    // Constant samples let a loaded slice be recognised by one value. Rows and columns run along x
    // and y, so z alone orders the slices.
    DicomFixture image = DicomFixture::ramp(4, 4);
    std::fill(image.words.begin(), image.words.end(), value);
    image.texts[DCM_StudyInstanceUID] = "1.2.3";
    image.texts[DCM_SeriesInstanceUID] = "1.2.3.9";
    image.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    image.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(z);
    // Applied last, so a caller can replace the defaults above, as writeTwoStudies does with the
    // Study Instance UID.
    for (auto &[tag, text] : texts)
        image.texts[tag] = text;
    image.save(path);
}

std::string number(double value)
{
    char text[32];
    // Drops trailing zeros and rounds to six significant digits, enough for the times built here,
    // such as 441.5 or 12.6.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What a test expects of one stack.
struct Expected {
    // Slices in one volume, not in the whole stack: the cine is 4 deep with 48 slices.
    size_t depth;
    size_t volumes;
    Axis axis;
    // One per volume; empty when there is a single volume or when nothing but order separates
    // them.
    std::vector<double> values;
    std::optional<std::string> imageType;
    std::vector<std::array<double, 3>> gradients = {};
};

struct Case {
    const char *name;
    std::function<void(const std::filesystem::path &)> write;
    std::vector<Expected> stacks;
    const char *logged = nullptr; // a line part the scan must log
    size_t times = 1;             // that often
};

// The frames of an enhanced object at positions z (one per frame), each
// given further groups in its Per-frame Functional Groups item.
struct FrameGroups {
    DcmTagKey sequence;
    Texts values;
};

void writeEnhanced(const std::filesystem::path &path, const std::vector<double> &z,
                   const std::function<std::vector<FrameGroups>(size_t)> &groupsOf, const Texts &texts = {})
{
    std::vector<uint16_t> values;
    for (size_t frame = 0; frame < z.size(); ++frame)
        values.push_back(static_cast<uint16_t>(100 + frame));
    MultiFrameFixture fixture = MultiFrameFixture::constant(4, 4, values);
    fixture.enhanced = true;
    fixture.image.texts[DCM_StudyInstanceUID] = "1.2.3";
    fixture.image.texts[DCM_SeriesInstanceUID] = "1.2.3.9";
    for (const auto &[tag, text] : texts)
        fixture.image.texts[tag] = text;
    for (const double at : z)
        fixture.positions.push_back(std::array<double, 3>{0, 0, at});
    // The fixture writes the object first; it is then loaded again, the extra groups are added to
    // its per-frame items, and the result is saved over the same path.
    fixture.save(path);
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset &dataset = *file.getDataset();
    for (size_t frame = 0; frame < z.size(); ++frame) {
        DcmItem *perFrame = nullptr;
        ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, perFrame,
                                                     static_cast<signed long>(frame))
                        .good());
        for (const FrameGroups &group : groupsOf(frame)) {
            DcmItem *item = nullptr;
            // Item 0 is reused when the sequence is there already, so a group does not grow a
            // second item.
            ASSERT_TRUE(perFrame->findOrCreateSequenceItem(group.sequence, item, 0).good());
            for (const auto &[tag, text] : group.values)
                ASSERT_TRUE(item->putAndInsertString(tag, text.c_str()).good());
        }
    }
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// A cine of 4 positions x 12 phases, written phase by phase; each slice's
// trigger time lags a little behind the one below it, as on a scanner.
void writeCine(const std::filesystem::path &folder)
{
    int instance = 0;
    // Phase is the outer loop, so instances 1 to 4 are phase 0. Position 2 of phase 3 gets sample
    // 302 and trigger time 121, far closer to its own phase's 120 than to the next at 160.
    for (int phase = 0; phase < 12; ++phase)
        for (int position = 0; position < 4; ++position)
            writeImage(folder / ("IM" + std::to_string(++instance)), 5.0 * position,
                       static_cast<uint16_t>(100 * phase + position),
                       {{DCM_InstanceNumber, std::to_string(instance)},
                        {DCM_TriggerTime, number(40.0 * phase + 0.5 * position)}});
}

void writeTypes(const std::filesystem::path &folder)
{
    for (int position = 0; position < 3; ++position) {
        // The two types share their positions and differ in the third value alone; they must part
        // into two stacks, not into two volumes of one.
        writeImage(folder / ("M" + std::to_string(position)), 2.0 * position, 1,
                   {{DCM_ImageType, "ORIGINAL\\PRIMARY\\M\\ND"}});
        writeImage(folder / ("P" + std::to_string(position)), 2.0 * position, 2,
                   {{DCM_ImageType, "ORIGINAL\\PRIMARY\\P\\ND"}});
    }
}

void writeEchoes(const std::filesystem::path &folder)
{
    // Echo number and echo time change together; the expected volume values are the times 4.6 and
    // 9.2, not the numbers 1 and 2.
    for (int position = 0; position < 3; ++position)
        for (int echo = 1; echo <= 2; ++echo)
            writeImage(folder / ("E" + std::to_string(echo) + "_" + std::to_string(position)), 3.0 * position, 1,
                       {{DCM_EchoNumbers, std::to_string(echo)}, {DCM_EchoTime, echo == 1 ? "4.6" : "9.2"}});
}

// b = 0, then the y direction, then x, then b = 0 again: volumes keep that order.
void writeDiffusion(const std::filesystem::path &folder)
{
    // Both b = 0 volumes have the same value and no gradient, yet must stay apart as first and
    // last; sorting by b would put them side by side.
    const std::vector<std::pair<std::string, std::optional<std::string>>> acquired = {
        {"0", std::nullopt}, {"1000", "0\\1\\0"}, {"1000", "1\\0\\0"}, {"0", std::nullopt}};
    int instance = 0;
    for (size_t volume = 0; volume < acquired.size(); ++volume)
        for (int position = 0; position < 2; ++position) {
            Texts texts = {{DCM_InstanceNumber, std::to_string(++instance)},
                           {DCM_DiffusionBValue, acquired[volume].first}};
            // Images at b = 0 get no gradient attribute; the stack must report 0, 0, 0 for their
            // volumes.
            if (acquired[volume].second)
                texts[DCM_DiffusionGradientOrientation] = *acquired[volume].second;
            writeImage(folder / ("D" + std::to_string(instance)), 4.0 * position, 1, texts);
        }
}

// Three volumes 2.5 s apart; within one, each slice 0.1 s after the one before.
void writeTimes(const std::filesystem::path &folder)
{
    // Volume 1 is acquired at 10:15:12.5, 12.6 and 12.7: times inside a volume differ, but by far
    // less than the 2.5 s between volumes. The seconds run from 10 to 15.2 and so keep the two
    // digits that the HHMMSS form needs.
    for (int volume = 0; volume < 3; ++volume)
        for (int position = 0; position < 3; ++position)
            writeImage(folder / ("T" + std::to_string(volume) + std::to_string(position)), 3.0 * position, 1,
                       {{DCM_AcquisitionTime, "1015" + number(10 + 2.5 * volume + 0.1 * position)}});
}

void writeTwoStudies(const std::filesystem::path &folder)
{
    // Position 2 alone names another study. The UID named by 3 of the 4 images wins, and the
    // images stay one stack.
    for (int position = 0; position < 4; ++position)
        writeImage(folder / ("S" + std::to_string(position)), 2.0 * position, 1,
                   {{DCM_StudyInstanceUID, position == 2 ? "7.7.7" : "1.2.3"}});
}

// Phases 0, 40, 80 at three positions, and a phase 120 only at the first.
void writeIncomplete(const std::filesystem::path &folder)
{
    // Ten images: three full volumes and one at 120 that covers a single position. Kept with the
    // others, it would break the rule that a stack has depth times volumes slices.
    for (int phase = 0; phase < 4; ++phase)
        for (int position = 0; position < (phase == 3 ? 1 : 3); ++position)
            writeImage(folder / ("C" + std::to_string(phase) + std::to_string(position)), 2.0 * position, 1,
                       {{DCM_TriggerTime, number(40.0 * phase)}});
}

// Two copies of a two-slice acquisition, nothing but their instance numbers apart.
void writeRepeats(const std::filesystem::path &folder)
{
    // Instance numbers are 1 and 2 in the first copy, 3 and 4 in the second. Both positions have
    // one clash, hence the two log lines expected in the table.
    for (int copy = 0; copy < 2; ++copy)
        for (int position = 0; position < 2; ++position)
            writeImage(folder / ("R" + std::to_string(copy) + std::to_string(position)), 2.0 * position, 1,
                       {{DCM_InstanceNumber, std::to_string(copy * 2 + position + 1)}});
}

void writeSameSop(const std::filesystem::path &folder)
{
    // The UID ends in the position, and U0copy repeats the one of position 0. Were the copy kept,
    // position 0 would be filled twice.
    for (int position = 0; position < 3; ++position)
        writeImage(folder / ("U" + std::to_string(position)), 2.0 * position, 1,
                   {{DCM_SOPInstanceUID, "1.2.3.9." + std::to_string(position)}});
    writeImage(folder / "U0copy", 0.0, 1, {{DCM_SOPInstanceUID, "1.2.3.9.0"}});
}

// 3 positions x 4 volumes told apart by Temporal Position Index, 3 s apart.
void writeEnhancedTime(const std::filesystem::path &folder)
{
    // Frame 7 belongs to volume 7 / 3 = 2, has in-stack position 7 % 3 + 1 = 2 and was acquired at
    // 10:15:06.5. The last digit of the seconds is 3 x volume, so this text works for at most four
    // volumes; a fifth would add a digit.
    writeEnhanced(folder / "enhanced.dcm", {0, 2, 4, 0, 2, 4, 0, 2, 4, 0, 2, 4}, [](size_t frame) {
        const size_t volume = frame / 3;
        return std::vector<FrameGroups>{
            {DCM_FrameContentSequence,
             {{DCM_TemporalPositionIndex, std::to_string(volume + 1)},
              {DCM_InStackPositionNumber, std::to_string(frame % 3 + 1)},
              {DCM_FrameAcquisitionDateTime, "2024010210150" + std::to_string(3 * volume) + ".5"}}},
            {DCM_MRImageFrameTypeSequence, {{DCM_FrameType, "ORIGINAL\\PRIMARY\\M\\NONE"}}}};
    });
}

// Magnitude and field-map frames at the same two positions in one object.
void writeFieldMap(const std::filesystem::path &folder)
{
    writeEnhanced(folder / "fieldmap.dcm", {0, 3, 0, 3}, [](size_t frame) {
        // Frames 0 and 1 are magnitude, 2 and 3 the field map. The type is set per frame, so one
        // object has to part into two stacks.
        const char *type = frame < 2 ? "ORIGINAL\\PRIMARY\\M\\NONE" : "ORIGINAL\\PRIMARY\\FIELD_MAP\\NONE";
        return std::vector<FrameGroups>{{DCM_MRImageFrameTypeSequence, {{DCM_FrameType, type}}}};
    });
}

// A run of two volumes stored as one enhanced object per volume.
void writeRunPerObject(const std::filesystem::path &folder)
{
    // The index is constant inside an object and changes from file to file, so volumes have to be
    // formed across objects. The acquisition times 10:15:00 and 10:15:02 and the repetition time
    // of 2000 ms agree on a step of 2 s.
    for (int volume = 0; volume < 2; ++volume)
        writeEnhanced(folder / ("run" + std::to_string(volume) + ".dcm"), {0, 2, 4}, [volume](size_t) {
            return std::vector<FrameGroups>{
                {DCM_FrameContentSequence, {{DCM_TemporalPositionIndex, std::to_string(volume + 1)}}},
                {DCM_MRTimingAndRelatedParametersSequence, {{DCM_RepetitionTime, "2000"}}}};
        }, {{DCM_AcquisitionTime, volume == 0 ? "101500" : "101502"}});
}

std::vector<double> phases()
{
    std::vector<double> values;
    // A volume's value is the mean trigger time of its slices: the lags 0, 0.5, 1 and 1.5 average
    // 0.75, so phase 3 is 120.75.
    for (int phase = 0; phase < 12; ++phase)
        values.push_back(40.0 * phase + 0.75);
    return values;
}

} // namespace

TEST(VolumeSplit, ImagesAtARepeatedPositionFormVolumes)
{
    const std::string magnitude = "ORIGINAL\\PRIMARY\\M\\ND";
    const std::string phase = "ORIGINAL\\PRIMARY\\P\\ND";
    const std::string enhancedM = "ORIGINAL\\PRIMARY\\M\\NONE";
    // The expected stacks stand in the order in which the scan must return them, and std::nullopt
    // demands that a stack has no image type.
    const std::vector<Case> cases = {
        {"cardiac cine: 4 positions x 12 phases", writeCine, {{4, 12, Axis::Phase, phases(), std::nullopt}}},
        {"magnitude and phase images: two stacks", writeTypes,
         {{3, 1, Axis::None, {}, magnitude}, {3, 1, Axis::None, {}, phase}}},
        {"two echoes", writeEchoes, {{3, 2, Axis::Echo, {4.6, 9.2}, std::nullopt}}},
        {"diffusion: volumes in acquisition order", writeDiffusion,
         {{2, 4, Axis::Diffusion, {0, 1000, 1000, 0}, std::nullopt, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}}}}},
        {"acquisition times", writeTimes, {{3, 3, Axis::Time, {0, 2.5, 5}, std::nullopt}}},
        {"one series under two Study UIDs", writeTwoStudies, {{4, 1, Axis::None, {}, std::nullopt}},
         "Series 1.2.3.9: its 4 images name 2 different Study Instance UIDs; it is listed under 1.2.3, which 3 of "
         "them name."},
        {"an incomplete volume: a stack of its own", writeIncomplete,
         {{3, 3, Axis::Phase, {0, 40, 80}, std::nullopt}, {1, 1, Axis::None, {}, std::nullopt}},
         "Series 1.2.3.9: 1 of its 4 volumes do not cover the positions of the others; their 1 images form a stack "
         "of their own."},
        {"identical values at one position: both kept", writeRepeats, {{2, 2, Axis::Order, {}, std::nullopt}},
         "with the same values on every dimension; both are kept, the second in a later volume.", 2},
        {"a repeated SOP Instance UID is kept once", writeSameSop, {{3, 1, Axis::None, {}, std::nullopt}},
         "U0copy repeats SOP Instance UID 1.2.3.9.0"},
        {"enhanced: 4 volumes by Temporal Position Index", writeEnhancedTime,
         {{3, 4, Axis::Time, {0, 3, 6, 9}, enhancedM}}},
        {"enhanced: magnitude and field-map frames", writeFieldMap,
         {{2, 1, Axis::None, {}, enhancedM}, {2, 1, Axis::None, {}, "ORIGINAL\\PRIMARY\\FIELD_MAP\\NONE"}}},
        {"a run stored as one object per volume", writeRunPerObject, {{3, 2, Axis::Time, {0, 2}, std::nullopt}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        test.write(dir.path());
        // Created after the files are written, so nothing logged by the writers is counted.
        LogCapture log;
        const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
        // A wrong count ends the test here, because the loop uses one index for both lists.
        ASSERT_EQ(stacks.size(), test.stacks.size());
        for (size_t s = 0; s < stacks.size(); ++s) {
            SCOPED_TRACE(s);
            const VLStack &stack = stacks[s];
            const Expected &expected = test.stacks[s];
            EXPECT_EQ(stack.depth(), expected.depth);
            EXPECT_EQ(stack.volumeCount, expected.volumes);
            EXPECT_EQ(stack.slices.size(), expected.depth * expected.volumes);
            EXPECT_EQ(stack.volumeAxis, expected.axis) << VLVolumeSplit::name(stack.volumeAxis);
            ASSERT_EQ(stack.volumeValues.size(), expected.values.size());
            for (size_t v = 0; v < expected.values.size(); ++v)
                EXPECT_NEAR(stack.volumeValues[v], expected.values[v], 1e-6) << v;
            EXPECT_EQ(stack.gradients, expected.gradients);
            EXPECT_EQ(stack.imageType, expected.imageType);
            EXPECT_EQ(stack.studyUID, "1.2.3");
            EXPECT_EQ(stack.order, VLStack::Order::Position);
        }
        if (test.logged) {
            EXPECT_EQ(log.countContaining(test.logged), test.times);
        }
    }
}

// Every volume holds the same positions in the same spatial order, and the
// load reads only the volume asked for.
TEST(VolumeSplit, EachVolumeLoadsItsOwnSlices)
{
    TempDir dir;
    writeCine(dir.path());
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    ASSERT_EQ(stacks.size(), 1u);
    const VLStack &stack = stacks.front();
    ASSERT_EQ(stack.volumeCount, 12u);
    // Volumes follow one another in the list, slice i being position i % 4 of volume i / 4: slice
    // 30 is position 2 of volume 7, at z = 10.
    for (size_t i = 0; i < stack.slices.size(); ++i)
        EXPECT_DOUBLE_EQ((*stack.slices[i].position)[2], 5.0 * static_cast<double>(i % 4)) << i;
    EXPECT_EQ(stack.spacing[2], 5.0);
    for (const size_t volume : {size_t{0}, size_t{7}, size_t{11}}) {
        SCOPED_TRACE(volume);
        const VLStackLoad::Loaded loaded = VLStackLoad::load(stack, nullptr, VLStackLoad::Source::Stack, volume);
        ASSERT_TRUE(loaded.volume);
        ASSERT_EQ(loaded.volume->depth(), 4u);
        // A slice has 4 x 4 = 16 samples, so position * 16 is its first one. Volume 7, position 2
        // must read 702, the value writeCine gave that image.
        const uint16_t *samples = reinterpret_cast<const uint16_t *>(loaded.volume->data()->data());
        for (size_t position = 0; position < 4; ++position)
            EXPECT_EQ(samples[position * 16], 100 * volume + position) << position;
    }
    LogCapture log;
    // Volumes count from 0, so 12 is one past the last: the load returns no volume and logs it
    // once instead of falling back to another.
    EXPECT_FALSE(VLStackLoad::load(stack, nullptr, VLStackLoad::Source::Stack, 12).volume);
    EXPECT_EQ(log.countContaining("has 12 volumes; there is no volume 12."), 1u);
}

// Values missing from some images, or shared by two at one position, do not
// tell the volumes apart: the next dimension down the list does.
TEST(VolumeSplit, MissingOrConflictingValuesFallDownTheList)
{
    auto at = [](size_t index, double z, int64_t instance) {
        RecordBuilder builder(index);
        builder.instance(instance).at(0, 0, z);
        return builder;
    };
    std::vector<VLHeaderRecord> records = {at(0, 0, 1), at(1, 2, 2), at(2, 0, 3), at(3, 2, 4)};
    // With a trigger time on one image of four, the trigger cannot place the other three, so it
    // has to be passed over.
    records[0].triggerTime = 10; // the others lack one
    records[0].echoNumber = records[1].echoNumber = records[2].echoNumber = records[3].echoNumber = 1; // all alike
    // Gives 1, 1, 2, 2: present on all records and different for the two images at a position, so
    // this value can separate the volumes where trigger and echo could not.
    for (size_t i = 0; i < records.size(); ++i)
        records[i].acquisitionNumber = static_cast<int64_t>(i / 2 + 1);
    const std::vector<VLStack> stacks = VLSeriesGrouping::group(records);
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0].volumeCount, 2u);
    EXPECT_EQ(stacks[0].volumeAxis, Axis::Acquisition);
    EXPECT_EQ(stacks[0].volumeValues, (std::vector<double>{1, 2}));
}

TEST(VolumeSplit, ReadsTimesAndTheVendorsDiffusionValues)
{
    // Text may stop after the hours or minutes: 101502.5 is 36000 + 900 + 2.5 = 36902.5. Hour 25,
    // an unpaired digit as in 10150, stray letters and empty text give no value.
    const std::vector<std::pair<std::string, std::optional<double>>> times = {
        {"101502.5", 36902.5}, {"10:15:02", 36902.0}, {"1015", 36900.0}, {"10", 36000.0},
        {"25", std::nullopt}, {"10150", std::nullopt}, {"1015x2", std::nullopt}, {"", std::nullopt}};
    for (const auto &[text, seconds] : times)
        EXPECT_EQ(VLDimensionValues::secondsOfDay(text), seconds) << text;
    // The offset is left aside: the result is the clock time as written, not an hour less.
    EXPECT_EQ(VLDimensionValues::secondsOfDateTime("20240102101502.5+0100"), 36902.5);

    DcmDataset siemens;
    // The creator at element 0011 reserves block 11, which puts the b value at 110C and the
    // gradient at 110E.
    siemens.putAndInsertString(DcmTagKey(0x0019, 0x0011), "SIEMENS MR HEADER");
    // The VR is given by hand because private tags have no entry in the standard's dictionary. The
    // dataset owns the element after insert.
    auto *b = new DcmIntegerString(DcmTag(0x0019, 0x110C, EVR_IS));
    b->putString("700");
    siemens.insert(b);
    auto *gradient = new DcmFloatingPointDouble(DcmTag(0x0019, 0x110E, EVR_FD));
    const Float64 direction[3] = {0.6, 0.8, 0};
    gradient->putFloat64Array(direction, 3);
    siemens.insert(gradient);
    VLHeaderRecord record;
    VLDimensionValues::readFile(siemens, record);
    EXPECT_EQ(record.bValue, 700.0);
    EXPECT_EQ(record.gradient, (std::array<double, 3>{0.6, 0.8, 0}));

    // Scanners write these in implicit syntax too, where nothing names their
    // VR: the bytes are read as the text or the doubles they are.
    TempDir dir;
    const std::filesystem::path implicitPath = dir / "implicit.dcm";
    DcmFileFormat implicitFile(&siemens);
    ASSERT_TRUE(implicitFile.saveFile(implicitPath.c_str(), EXS_LittleEndianImplicit).good());
    DcmFileFormat reread;
    ASSERT_TRUE(reread.loadFile(implicitPath.c_str()).good());
    VLHeaderRecord implicitRecord;
    VLDimensionValues::readFile(*reread.getDataset(), implicitRecord);
    EXPECT_EQ(implicitRecord.bValue, 700.0);
    EXPECT_EQ(implicitRecord.gradient, (std::array<double, 3>{0.6, 0.8, 0}));

    DcmDataset ge;
    ge.putAndInsertString(DcmTagKey(0x0043, 0x0010), "GEMS_PARM_01");
    auto *geB = new DcmIntegerString(DcmTag(0x0043, 0x1039, EVR_IS));
    // The first of the four values carries an extra 1000000000; 1000001000 has to come out as a b
    // value of 1000.
    geB->putString("1000001000\\8\\0\\0");
    ge.insert(geB);
    VLHeaderRecord geRecord;
    VLDimensionValues::readFile(ge, geRecord);
    EXPECT_EQ(geRecord.bValue, 1000.0);
    // No direction was given, so the field must stay unset rather than become a zero vector.
    EXPECT_FALSE(geRecord.gradient);
}
