// One slice of one volume read on its own, as a film of the volumes shows
// it: the same samples as the whole volume's load, in the value map asked for.

#include "MosaicFixture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLSliceRead.h"
#include "VLVolumeSource.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace {

using Rescale = std::optional<std::pair<std::string, std::string>>;
using Stored = std::function<uint16_t(int phase, int position)>;

// Gives each slice of the cine a value of its own: phase 2 at position 1 holds 208. A slice read
// from the wrong phase or place therefore shows up in its samples.
uint16_t byPhase(int phase, int position) { return uint16_t(100 * phase + position + 7); }

// 3 positions × 4 phases 40 ms apart; every sample of a slice holds one
// stored value, read through slope and intercept when they are given.
void writeCine(const std::filesystem::path &folder, const Rescale &rescale, const Stored &stored = byPhase)
{
    // Numbers the files 1 to 12 straight through, phase by phase, so no two share a file name or
    // an instance number.
    int instance = 0;
    for (int phase = 0; phase < 4; ++phase)
        for (int position = 0; position < 3; ++position) {
            ++instance;
            SliceFile slice{"IM" + std::to_string(instance), std::to_string(instance), 6, 5,
                            stored(phase, position)};
            // The positions 0, 5 and 10 mm come back at each of the trigger times 0, 40, 80 and
            // 120 ms. That repetition is what lets the twelve files be sorted into four volumes of
            // three slices.
            slice.texts = {{DCM_StudyInstanceUID, "1.2.3"},
                           {DCM_SeriesInstanceUID, "1.2.3.9"},
                           {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
                           {DCM_ImagePositionPatient, "0\\0\\" + std::to_string(5 * position)},
                           {DCM_TriggerTime, std::to_string(40 * phase)}};
            // Without a rescale the two tags are not set here at all, which is a different input
            // from a slope of 1 and an intercept of 0.
            if (rescale) {
                slice.texts[DCM_RescaleSlope] = rescale->first;
                slice.texts[DCM_RescaleIntercept] = rescale->second;
            }
            slice.save(folder);
        }
}

// Two mosaics of 4 tiles: the two volumes of a run.
void writeMosaics(const std::filesystem::path &folder)
{
    // The two files differ only in their instance number, so they fall into one stack as its first
    // and second volume.
    MosaicFixture first;
    MosaicFixture second;
    second.instance = "2";
    first.save(folder / "1.dcm");
    second.save(folder / "2.dcm");
}

// Lists the folder and insists on a single stack. It throws because GoogleTest's ASSERT macros can
// only be used in functions that return void; the exception fails the test that called it.
VLStack onlyStack(const std::filesystem::path &folder)
{
    const std::optional<std::vector<VLStack>> stacks =
        VLVolumeSource::catalogue(VLSourceRequest{folder, std::nullopt, std::nullopt});
    if (!stacks || stacks->size() != 1)
        throw std::runtime_error("the fixture does not give one stack");
    return stacks->front();
}

// Offset and count are in samples of two bytes, not in bytes. Nothing is checked against the
// buffer, so the caller must keep offset plus count within it.
std::vector<int16_t> samplesOf(const VLBytes &bytes, size_t offset, size_t count)
{
    std::vector<int16_t> samples(count);
    std::memcpy(samples.data(), bytes.data() + offset * 2, count * 2);
    return samples;
}

} // namespace

TEST(SliceRead, givesTheSamplesOfTheWholeVolumeLoad)
{
    struct Case {
        const char *name;
        std::function<void(const std::filesystem::path &)> write;
        size_t volumes;
        bool identity;
    };
    // The stored values run from 7 to 309. With slope 300 and intercept 40000 they reach 132700,
    // too large for 16 bits, and with 0.25 and -3.5 they start at -1.75, which is no whole number.
    // Neither fits 16-bit samples as it stands, so both need a value map that is not the identity.
    const Case cases[] = {
        {"cine", [](const auto &folder) { writeCine(folder, std::nullopt); }, 4, true},
        {"cine rescaled past 16 bits", [](const auto &folder) { writeCine(folder, {{"300", "40000"}}); }, 4, false},
        {"cine with fractional values", [](const auto &folder) { writeCine(folder, {{"0.25", "-3.5"}}); }, 4,
         false},
        {"mosaics", writeMosaics, 2, true},
    };
    for (const Case &c : cases) {
        TempDir dir;
        c.write(dir.path());
        const auto shared = std::make_shared<const VLStack>(onlyStack(dir.path()));
        const VLStack &stack = *shared;
        ASSERT_EQ(stack.volumeCount, c.volumes) << c.name;
        for (size_t volume = 0; volume < stack.volumeCount; ++volume) {
            const VLOpenResult whole = VLVolumeSource::openVolume(shared, volume);
            ASSERT_TRUE(whole.ok()) << c.name;
            const VLData &data = *whole.value().volume;
            EXPECT_EQ(data.valueMap().isIdentity(), c.identity) << c.name;
            const size_t pixels = data.width() * data.height();
            for (size_t z = 0; z < stack.depth(); ++z) {
                const VLHeaderRecord *record = VLSliceRead::record(stack, volume, z);
                ASSERT_NE(record, nullptr) << c.name;
                std::string failure;
                // The slice is asked for in the map the whole volume was loaded with, so the
                // samples can be compared for equality. Under another map the same values would be
                // stored as other numbers.
                const std::optional<VLSliceRead::Slice> slice = VLSliceRead::read(*record, data.valueMap(), &failure);
                ASSERT_TRUE(slice) << c.name << ": " << failure;
                EXPECT_EQ(slice->width, data.width()) << c.name;
                EXPECT_EQ(slice->height, data.height()) << c.name;
                ASSERT_EQ(slice->bytes->size(), pixels * 2) << c.name;
                // Slice z starts z × pixels samples into the volume, while a slice read alone
                // starts at 0.
                EXPECT_EQ(samplesOf(*slice->bytes, 0, pixels), samplesOf(*data.data(), z * pixels, pixels))
                    << c.name << ", volume " << volume << ", slice " << z;
            }
        }
    }
}

// While volume 0 is on view, another volume's slice comes in volume 0's map:
// the same values in the file's units, to within one step of that map. (Its
// values lie within volume 0's: values past a map's span cannot be held.)
TEST(SliceRead, takesAnotherVolumesSliceIntoTheMapOnView)
{
    TempDir dir;
    // Volume 0 stores 7, 150 and 300 at its three positions and volume 3 stores 10, 153 and 297.
    // Its values are thus inside volume 0's span, but over a narrower range, which gives it
    // another map.
    const auto inside = [](int phase, int position) {
        return uint16_t(position == 0 ? 7 + phase : position == 1 ? 150 + phase : 300 - phase);
    };
    writeCine(dir.path(), {{"0.25", "-3.5"}}, inside);
    const auto shared = std::make_shared<const VLStack>(onlyStack(dir.path()));
    const VLStack &stack = *shared;
    ASSERT_EQ(stack.volumeCount, 4u);
    const VLOpenResult onView = VLVolumeSource::openVolume(shared, 0);
    const VLOpenResult other = VLVolumeSource::openVolume(shared, 3);
    ASSERT_TRUE(onView.ok() && other.ok());
    const VLValueMap target = onView.value().volume->valueMap();
    const VLValueMap own = other.value().volume->valueMap();
    // If both maps were the same, reading into the target map would be no different from an
    // ordinary load and the rest of the test would prove nothing.
    ASSERT_FALSE(target.slope == own.slope && target.intercept == own.intercept)
        << "the volumes span different values, so their maps differ";
    const VLData &data = *other.value().volume;
    const size_t pixels = data.width() * data.height();
    for (size_t z = 0; z < stack.depth(); ++z) {
        const std::optional<VLSliceRead::Slice> slice = VLSliceRead::read(*VLSliceRead::record(stack, 3, z), target);
        ASSERT_TRUE(slice);
        const std::vector<int16_t> read = samplesOf(*slice->bytes, 0, pixels);
        const std::vector<int16_t> loaded = samplesOf(*data.data(), z * pixels, pixels);
        // The value in the file's units, worked out apart from the loader: position 1 of phase 3
        // stores 153, and 0.25 × 153 - 3.5 = 34.75.
        const double stored = 0.25 * double(inside(3, int(z))) - 3.5;
        for (size_t i = 0; i < pixels; ++i) {
            // Samples are whole numbers, so neighbouring ones lie one slope apart in the file's
            // units, and that step is the tolerance. The samples of read and loaded are not
            // compared directly, because each belongs to its own map.
            EXPECT_NEAR(target.value(read[i]), stored, std::abs(target.slope)) << "slice " << z;
            EXPECT_NEAR(own.value(loaded[i]), stored, std::abs(own.slope)) << "slice " << z;
        }
    }
}

TEST(SliceRead, aSliceTheStackDoesNotHaveIsNoRecord)
{
    TempDir dir;
    writeCine(dir.path(), std::nullopt);
    const VLStack stack = onlyStack(dir.path());
    EXPECT_NE(VLSliceRead::record(stack, 3, 2), nullptr);
    // Slices are listed volume after volume, so the last slice of the last volume is entry 3 × 3 +
    // 2 = 11 of twelve.
    EXPECT_EQ(VLSliceRead::record(stack, 3, 2)->path, stack.slices[3 * 3 + 2].path);
    EXPECT_EQ(VLSliceRead::record(stack, 4, 0), nullptr);
    // Entry 3 does exist in the list, as the first slice of volume 1. The slice index therefore
    // has to be checked against the depth, and not just the combined index against the list's
    // length.
    EXPECT_EQ(VLSliceRead::record(stack, 0, 3), nullptr);
}

// A picture of one slice reads that slice alone: the volume keeps the
// stack's size and place, the slice its samples, and the rest stays zero.
TEST(OnlySlice, readsTheSliceAloneAtItsPlaceInTheStack)
{
    // A cine volume has slices 0 to 2, so asking for slice 9 gives slice 2 instead of a failure. A
    // mosaic has four tiles, so slice 3 is its last and is read as asked.
    const struct {
        const char *name;
        std::function<void(const std::filesystem::path &)> write;
        size_t volume;
        size_t asked;
        size_t read; // past the last slice: the last
    } cases[] = {
        {"cine", [](const auto &folder) { writeCine(folder, std::nullopt); }, 1, 1, 1},
        {"cine, past the last slice", [](const auto &folder) { writeCine(folder, std::nullopt); }, 2, 9, 2},
        {"mosaics", writeMosaics, 1, 3, 3},
    };
    for (const auto &c : cases) {
        TempDir dir;
        c.write(dir.path());
        VLSourceRequest request{dir.path(), std::nullopt, std::nullopt};
        request.volume = c.volume;
        const VLOpenResult whole = VLVolumeSource::open(request);
        // The same request is used again with this one field added, so any difference between the
        // two results comes from it alone.
        request.onlySlice = c.asked;
        const VLOpenResult alone = VLVolumeSource::open(request);
        ASSERT_TRUE(whole.ok() && alone.ok()) << c.name;
        const VLData &all = *whole.value().volume;
        const VLData &one = *alone.value().volume;
        // The flag is how a caller tells this volume from a complete one, since its size and
        // placement are the same.
        EXPECT_TRUE(alone.value().partial) << c.name;
        EXPECT_FALSE(whole.value().partial) << c.name;
        ASSERT_EQ(one.depth(), all.depth()) << c.name;
        EXPECT_EQ(one.width(), all.width()) << c.name;
        EXPECT_EQ(one.origin(), all.origin()) << c.name;
        EXPECT_EQ(one.direction(), all.direction()) << c.name;
        EXPECT_DOUBLE_EQ(one.cellspaceZ(), all.cellspaceZ()) << c.name;
        const size_t pixels = all.width() * all.height();
        for (size_t z = 0; z < all.depth(); ++z) {
            const std::vector<int16_t> samples = samplesOf(*one.data(), z * pixels, pixels);
            if (z == c.read)
                EXPECT_EQ(samples, samplesOf(*all.data(), z * pixels, pixels)) << c.name;
            else
                EXPECT_EQ(samples, std::vector<int16_t>(pixels, 0)) << c.name << ", slice " << z;
        }
        // Only the slice that was read has an entry, and it keeps its number in the whole stack,
        // counted from one: slice 2 is found under 3, not under 1.
        EXPECT_EQ(alone.value().dictionary->count(), 1u) << c.name;
        EXPECT_NE(alone.value().dictionary->objectForNumber(c.read + 1), nullptr) << c.name;
    }
}
