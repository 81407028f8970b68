#include "DicomFixture.h"
#include "TempDir.h"
#include "VLDicomFile.h"
#include "VLPixelConverter.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"
#include "VLWindowPresets.h"
#include "VLWindowValues.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Identity: the samples are the values. Shift: whole values spanning at most
// 65536, every one exact at step 1. Spread: values over the whole 16-bit range.
enum class Kind { Identity, Shift, Spread };

const std::string seriesUID = "1.2.826.0.1.3680043.2.1125.7.1";

// One slice of 2 x 2 stored samples and the rescale it states, if any.
struct RescaledSlice {
    std::vector<int> stored;
    std::optional<std::string> slope;
    std::optional<std::string> intercept;
};

DicomFixture fixtureFor(const RescaledSlice &slice, size_t position, bool isSigned)
{
    DicomFixture fixture = DicomFixture::ramp(2, 2);
    fixture.pixelRepresentation = isSigned ? 1 : 0;
    fixture.words.clear();
    for (int value : slice.stored)
        fixture.words.push_back(static_cast<uint16_t>(value));
    fixture.texts[DCM_Modality] = "PT";
    fixture.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.2.1125.7";
    fixture.texts[DCM_SeriesInstanceUID] = seriesUID;
    fixture.texts[DCM_InstanceNumber] = std::to_string(position + 1);
    fixture.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(2.5 * double(position));
    fixture.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    fixture.texts[DCM_PixelSpacing] = "1\\1";
    if (slice.slope)
        fixture.texts[DCM_RescaleSlope] = *slice.slope;
    if (slice.intercept)
        fixture.texts[DCM_RescaleIntercept] = *slice.intercept;
    return fixture;
}

// The slices as files of one series, in space in their order, loaded as a stack.
VLStackLoad::Loaded loadStack(const TempDir &dir, const std::vector<RescaledSlice> &slices, bool isSigned)
{
    for (size_t i = 0; i < slices.size(); ++i)
        fixtureFor(slices[i], i, isSigned).save(dir / ("s" + std::to_string(i) + ".dcm"));
    for (const VLStack &stack : VLSeriesScan::scan(dir.path()))
        if (stack.seriesUID == seriesUID && stack.slices.size() == slices.size())
            return VLStackLoad::load(stack);
    ADD_FAILURE() << "the slices did not scan as one stack";
    return {};
}

std::vector<int16_t> samplesOf(const VLData &volume)
{
    std::vector<int16_t> samples(volume.data()->size() / 2);
    std::memcpy(samples.data(), volume.data()->data(), samples.size() * 2);
    return samples;
}

double valueOf(int stored, const RescaledSlice &slice, bool isSigned)
{
    const double word = isSigned ? double(int16_t(stored)) : double(uint16_t(stored));
    if (!slice.slope || !slice.intercept)
        return word;
    return word * std::stod(*slice.slope) + std::stod(*slice.intercept);
}

// What the words were before values were kept whole: the single-precision
// rescale, truncated, its low 16 bits kept.
std::vector<int16_t> truncatedSamples(const std::vector<RescaledSlice> &slices, bool isSigned)
{
    std::vector<int16_t> samples;
    for (const RescaledSlice &slice : slices) {
        VLGreyConversion conversion;
        conversion.isSigned = isSigned;
        conversion.rescaling = slice.slope && slice.intercept;
        conversion.slope = conversion.rescaling ? std::stof(*slice.slope) : 1.0f;
        conversion.intercept = conversion.rescaling ? std::stof(*slice.intercept) : 0.0f;
        for (int value : slice.stored) {
            uint16_t word = static_cast<uint16_t>(value);
            VLPixelConverter::convertGrey16(&word, &word, 1, conversion);
            samples.push_back(static_cast<int16_t>(word));
        }
    }
    return samples;
}

} // namespace

// Each stack's samples read, through its value map, as the rescaled values the
// scanner meant: exactly, with the identity map and the samples of old, when
// they are all whole and fit 16 bits; else within half the map's step, the
// step as fine as the stack's own span allows.
TEST(RescaledValues, StacksKeepTheScannersValues)
{
    const struct {
        const char *what;
        bool isSigned;
        std::vector<RescaledSlice> slices;
        Kind kind;
    } cases[] = {
        {"CT slope 1 intercept -1024", false,
         {{{0, 1024, 4095, 2000}, "1", "-1024"}, {{5, 6, 7, 3000}, "1", "-1024"}}, Kind::Identity},
        {"whole per-slice slopes that fit", false,
         {{{0, 10, 20, 30}, "1", "0"}, {{0, 10, 20, 16000}, "2", "-5"}}, Kind::Identity},
        {"signed without rescale", true,
         {{{-2000, -1, 0, 3000}, {}, {}}, {{-32768, 32767, 5, 6}, {}, {}}}, Kind::Identity},
        {"PET 30000 x slope 3", false,
         {{{30000, 0, 100, 12345}, "3", "0"}, {{29999, 1, 2, 3}, "3", "0"}}, Kind::Spread},
        {"PET with a fractional slope", false, {{{30000, 0, 17, 65535}, "0.000123456", "0"}}, Kind::Spread},
        {"MR fractional and per-slice slopes", false,
         {{{0, 1, 3, 1000}, "0.5", "0"}, {{0, 1, 3, 1000}, "1.0", "0"}, {{0, 1, 3, 1001}, "2.5", "0.25"}},
         Kind::Spread},
        {"signed rescaled past 16 bits", true, {{{-2000, -1, 0, 3000}, "20", "-7"}}, Kind::Spread},
        {"unsigned past 32767 without rescale", false, {{{40000, 0, 65535, 1}, {}, {}}}, Kind::Shift},
        {"whole values past 16 bits spanning less", false,
         {{{30000, 20000, 25000, 29999}, "2", "0"}, {{15000, 20000, 25000, 1}, "1", "50000"}}, Kind::Shift},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const VLStackLoad::Loaded loaded = loadStack(dir, c.slices, c.isSigned);
        ASSERT_NE(loaded.volume, nullptr);
        const VLData &volume = *loaded.volume;
        const VLValueMap &map = volume.valueMap();
        const std::vector<int16_t> samples = samplesOf(volume);
        ASSERT_EQ(samples.size(), 4 * c.slices.size());
        EXPECT_EQ(map.isIdentity(), c.kind == Kind::Identity);
        if (c.kind == Kind::Identity) {
            EXPECT_EQ(samples, truncatedSamples(c.slices, c.isSigned));
        }

        double lowest = INFINITY, highest = -INFINITY;
        for (const RescaledSlice &slice : c.slices)
            for (int stored : slice.stored) {
                lowest = std::min(lowest, valueOf(stored, slice, c.isSigned));
                highest = std::max(highest, valueOf(stored, slice, c.isSigned));
            }
        if (c.kind == Kind::Shift) {
            EXPECT_EQ(map.slope, 1.0);
            EXPECT_EQ(map.value(-32768), lowest);
        }
        if (c.kind == Kind::Spread) {
            EXPECT_NEAR(map.slope, (highest - lowest) / 65535.0, 1e-12 * std::fabs(highest - lowest));
        }
        const double tolerance = c.kind == Kind::Spread ? map.slope * (0.5 + 1e-6) : 0.0;
        for (size_t s = 0; s < c.slices.size(); ++s)
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(map.value(samples[s * 4 + i]), valueOf(c.slices[s].stored[i], c.slices[s], c.isSigned),
                            tolerance)
                    << "slice " << s << " sample " << i;
        // Every slice record reads its words through the stack's map.
        for (size_t s = 0; s < c.slices.size(); ++s) {
            const VLValueMap record = loaded.dictionary->objectForNumber(s + 1)->valueMap();
            EXPECT_EQ(record.slope, map.slope);
            EXPECT_EQ(record.intercept, map.intercept);
        }
    }
}

// The PET slice of the examples: 30000 stored with slope 3 reads 90000, not
// the 24464 its low 16 bits gave.
TEST(RescaledValues, ActivityPastSixteenBitsIsNotWrapped)
{
    TempDir dir;
    const VLStackLoad::Loaded loaded =
        loadStack(dir, {{{30000, 0, 0, 0}, "3", "0"}, {{1000, 0, 0, 0}, "3", "0"}}, false);
    ASSERT_NE(loaded.volume, nullptr);
    const VLData &volume = *loaded.volume;
    EXPECT_EQ(truncatedSamples({{{30000}, "3", "0"}}, false)[0], 24464);
    EXPECT_NEAR(volume.valueMap().value(samplesOf(volume)[0]), 90000.0, volume.valueMap().slope / 2);
    EXPECT_NEAR(volume.valueMap().value(32767), 90000.0, 1e-6);
    EXPECT_NEAR(volume.valueMap().value(-32768), 0.0, 1e-6);
}

// A slice read on its own maps its values by its own span; the same file in
// a stack is mapped with the stack.
TEST(RescaledValues, ASliceReadAloneKeepsItsOwnMap)
{
    TempDir dir;
    fixtureFor({{30000, 0, 100, 12345}, "3", "0"}, 0, false).save(dir / "pet.dcm");
    const auto record = VLDicomFile::initWithDCMFile3((dir / "pet.dcm").string());
    ASSERT_TRUE(record);
    const VLValueMap map = record->valueMap();
    EXPECT_NEAR(map.slope, 90000.0 / 65535.0, 1e-9);
    std::vector<int16_t> samples(4);
    std::memcpy(samples.data(), record->data()->data(), 8);
    const double expected[] = {90000, 0, 300, 37035};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(map.value(samples[i]), expected[i], map.slope / 2) << i;
    EXPECT_EQ(record->greyValues().span.lowest, 0.0);
    EXPECT_EQ(record->greyValues().span.highest, 90000.0);
}

// The file's window is in its units; the view's level and width are in the
// volume's stored units, so a mapped stack opens at the file's window read
// back through the map (to within a step), and so do its presets.
TEST(RescaledValues, TheFilesWindowIsTakenThroughTheMap)
{
    TempDir dir;
    RescaledSlice pet{{30000, 0, 100, 12345}, "3", "0"};
    DicomFixture fixture = fixtureFor(pet, 0, false);
    fixture.texts[DCM_WindowCenter] = "45000\\20000";
    fixture.texts[DCM_WindowWidth] = "90000\\1";
    fixture.save(dir / "a.dcm");
    fixtureFor({{100, 0, 0, 0}, "3", "0"}, 1, false).save(dir / "b.dcm");
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    ASSERT_EQ(stacks.size(), 1u);
    const VLStackLoad::Loaded loaded = VLStackLoad::load(stacks[0]);
    ASSERT_NE(loaded.volume, nullptr);
    const VLValueMap &map = loaded.volume->valueMap();
    ASSERT_FALSE(map.isIdentity());

    const VLDicomFile &first = *loaded.dictionary->objectForKey("1");
    const VLWindowValues window = VLWindowValues::forSeries(first);
    EXPECT_NEAR(map.value(double(window.wl)), 45000.0, map.slope);
    EXPECT_NEAR(double(window.ww) * map.slope, 90000.0, map.slope);
    EXPECT_EQ(window.ww, 65535);

    const std::vector<VLWindowPreset> presets = VLWindowPresets::forSeries(first);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].level, window.wl);
    EXPECT_NEAR(map.value(double(presets[1].level)), 20000.0, map.slope);
    EXPECT_EQ(presets[1].width, 1) << "a width below one sample is one sample";

    // With the identity, the window is the file's, truncated, as always.
    EXPECT_EQ(VLWindowValues::storedLevel(40.7f, VLValueMap{}), 40);
    EXPECT_EQ(VLWindowValues::storedWidth(400.9f, VLValueMap{}), 400);
}

// A rescale that is not a finite number tells no value: the stored values stay.
TEST(RescaledValues, ARescaleThatIsNotANumberKeepsTheStoredValues)
{
    TempDir dir;
    const VLStackLoad::Loaded loaded = loadStack(dir, {{{1, 2, 3, 4}, "1e999", "0"}, {{5, 6, 7, 8}, "1", "0"}}, false);
    ASSERT_NE(loaded.volume, nullptr);
    EXPECT_TRUE(loaded.volume->valueMap().isIdentity());
    EXPECT_EQ(samplesOf(*loaded.volume), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(RescaledValues, RemapRoundsToTheNearestSampleAndClamps)
{
    const VLValueMap map{0.5, 100.0};
    // Stored values 0 … 3 rescaled × 3 + 1: 1, 4, 7, 10; then (v - 100) / 0.5.
    std::vector<uint16_t> words{0, 1, 2, 3, 65535};
    VLPixelConverter::remap(words.data(), words.size(), false, 3.0, 1.0, map);
    EXPECT_EQ(static_cast<int16_t>(words[0]), -198);
    EXPECT_EQ(static_cast<int16_t>(words[3]), -180);
    EXPECT_EQ(static_cast<int16_t>(words[4]), 32767) << "past the map's range: clamped";
    std::vector<uint16_t> half{1};
    VLPixelConverter::remap(half.data(), 1, true, 0.25, 0.0, VLValueMap{1.0, 0.0});
    EXPECT_EQ(half[0], 0u);
    half[0] = static_cast<uint16_t>(-3);
    VLPixelConverter::remap(half.data(), 1, true, 0.5, 0.0, VLValueMap{1.0, 0.0});
    EXPECT_EQ(static_cast<int16_t>(half[0]), -1) << "halves round up";
    EXPECT_EQ(VLPixelConverter::spanningMap({7.5, 7.5}, false).value(0), 7.5);
    EXPECT_EQ(VLPixelConverter::spanningMap({-1.0, 65534.0}, true).value(-32768), -1.0);
    EXPECT_EQ(VLPixelConverter::spanningMap({-1.0, 65535.0}, true).slope, 65536.0 / 65535.0);
}
