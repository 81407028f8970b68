/*
 * Checks how loaded slices become one volume: samples joined in numeric key order, geometry taken
 * from the first slice, and the whole join refused when keys or slice sizes do not fit. The tests
 * write series to a temporary folder, load them into a slice dictionary and join that into a
 * VLData, or fill the dictionary by hand to reach the refusals. The last test covers the start
 * window and photometric code derived from a record.
 */
#include "FileListLoad.h"
#include "LogCapture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLVolumeBuilder.h"
#include "VLWindowValues.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

std::shared_ptr<VLSliceDictionary> loadHere(const std::vector<std::filesystem::path> &files)
{
    return loadFileList(files).dictionary;
}

// A volume holding something, to see what a refused join leaves alone.
VLData previousVolume()
{
    // The sizes do not match the 8 bytes, so this state cannot be mistaken for a joined result.
    VLData volume;
    volume.setWidth(9);
    volume.setHeight(9);
    volume.setDepth(9);
    volume.setData(VLBytes::copyOf("previous", 8));
    return volume;
}

} // namespace

TEST(VolumeBuilder, JoinsInNumericKeyOrderOneToTwelve)
{
    TempDir dir;
    const auto dictionary = loadHere(writeSeries(dir.path(), 12, 2, 3));
    ASSERT_TRUE(dictionary);
    VLData volume;
    ASSERT_TRUE(VLVolumeBuilder::joinDictionary(*dictionary, volume));
    const std::vector<uint16_t> samples = wordsOf(volume.data()->data(), volume.data()->size());
    // Slice n holds the value n, and a 2 x 3 slice has 6 samples: sample 59 must be 59 / 6 + 1 =
    // 10. Sorting the keys as text would put 10, 11 and 12 right after 1.
    ASSERT_EQ(samples.size(), 12u * 6u);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], i / 6 + 1) << "sample " << i;
    EXPECT_EQ(volume.depth(), 12u);
}

TEST(VolumeBuilder, TwentySlicesOf256By256)
{
    TempDir dir;
    const auto dictionary = loadHere(writeSeries(dir.path(), 20, 256, 256));
    VLData volume;
    ASSERT_TRUE(VLVolumeBuilder::joinDictionary(*dictionary, volume));
    EXPECT_EQ(volume.width(), 256u);
    EXPECT_EQ(volume.height(), 256u);
    EXPECT_EQ(volume.depth(), 20u);
    // 20 slices x 65536 samples x 2 bytes.
    EXPECT_EQ(volume.data()->size(), 2621440u);
}

TEST(VolumeBuilder, ALargeSeriesIsCopiedInPartsToTheSamePlaces)
{
    TempDir dir;
    const auto dictionary = loadHere(writeSeries(dir.path(), 40, 512, 512));
    VLData volume;
    ASSERT_TRUE(VLVolumeBuilder::joinDictionary(*dictionary, volume));
    ASSERT_EQ(volume.data()->size(), 40u * 512 * 512 * 2);
    const std::vector<uint16_t> samples = wordsOf(volume.data()->data(), volume.data()->size());
    // The first and last sample of each slice reveal a part copied to a wrong offset without
    // comparing all 10 million samples.
    for (size_t slice = 0; slice < 40; ++slice) {
        ASSERT_EQ(samples[slice * 512 * 512], slice + 1) << slice;
        ASSERT_EQ(samples[(slice + 1) * 512 * 512 - 1], slice + 1) << slice;
    }
}

TEST(VolumeBuilder, ThreeSlicesCopyTheirBytesAndTakeTheFirstSlicesGeometry)
{
    TempDir dir;
    std::vector<std::filesystem::path> files;
    for (uint16_t i = 1; i <= 3; ++i) {
        // Values 10, 20 and 30 identify the slices. The later two carry other spacings, so a 3 or
        // 9 in the result would mean that the geometry came from the wrong slice.
        SliceFile slice{"s" + std::to_string(i) + ".dcm", std::to_string(i), 2, 4, static_cast<uint16_t>(10 * i)};
        slice.texts[DCM_PixelSpacing] = i == 1 ? "0.5\\0.25" : "3\\3";
        slice.texts[DCM_SpacingBetweenSlices] = i == 1 ? "2.5" : "9";
        slice.save(dir.path());
        files.push_back(dir / slice.name);
    }
    const auto dictionary = loadHere(files);
    VLData volume;
    ASSERT_TRUE(VLVolumeBuilder::joinDictionary(*dictionary, volume));
    EXPECT_EQ(wordsOf(volume.data()->data(), volume.data()->size()),
              (std::vector<uint16_t>{10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20, 20, 20, 20, 20, 30, 30, 30,
                                     30, 30, 30, 30, 30}));
    EXPECT_EQ(volume.width(), 4u);
    EXPECT_EQ(volume.height(), 2u);
    EXPECT_EQ(volume.depth(), 3u);
    EXPECT_EQ(volume.cellspaceX(), 0.25f);
    EXPECT_EQ(volume.cellspaceY(), 0.5f);
    EXPECT_EQ(volume.cellspaceZ(), 2.5f);
    // A join of several slices has its own buffer, unlike the single-slice join, which shares the
    // one of its slice.
    for (size_t number = 1; number <= 3; ++number)
        EXPECT_NE(dictionary->objectForNumber(number)->data()->data(), volume.data()->data()) << "copied";
}

TEST(VolumeBuilder, OneSliceSharesItsBufferAndIsOneSliceDeep)
{
    TempDir dir;
    // Instance Number 4 does not become the key: the lone slice is filed under 1.
    SliceFile slice{"one.dcm", "4", 3, 5, 7};
    slice.texts[DCM_PixelSpacing] = "0.5\\0.25";
    slice.texts[DCM_SpacingBetweenSlices] = "2.5";
    slice.save(dir.path());
    const auto dictionary = loadHere({dir / "one.dcm"});
    VLData volume = previousVolume();
    ASSERT_TRUE(VLVolumeBuilder::joinDictionary(*dictionary, volume));
    // The same buffer object, not an equal copy: a change to the volume's bytes would show in the
    // slice.
    EXPECT_EQ(volume.data(), dictionary->objectForKey("1")->data());
    EXPECT_EQ(volume.width(), 5u);
    EXPECT_EQ(volume.height(), 3u);
    EXPECT_EQ(volume.depth(), 1u);
    EXPECT_EQ(volume.cellspaceX(), 0.25f);
    EXPECT_EQ(volume.cellspaceY(), 0.5f);
    // A volume one slice deep gets a depth spacing of 1; the 2.5 in the header is not used.
    EXPECT_EQ(volume.cellspaceZ(), 1.0f);
}

TEST(VolumeBuilder, RefusesDictionariesItCannotJoinAndKeepsTheVolume)
{
    TempDir dir;
    const std::vector<std::filesystem::path> files = writeSeries(dir.path(), 3);
    SliceFile{"wide.dcm", "2", 4, 8}.save(dir.path());
    const auto record = [&](const std::filesystem::path &file) { return VLDicomFile::initWithDCMFile3(file.string()); };
    // Keys have to start at 1 and run without gaps, and slices have to be equally long; an entry
    // here breaks one of these rules or is empty.
    const struct {
        const char *label;
        std::vector<std::pair<std::string, std::filesystem::path>> entries;
    } cases[] = {
        {"empty", {}},
        {"a key missing", {{"1", files[0]}, {"3", files[2]}}},
        {"another start", {{"2", files[0]}, {"3", files[1]}}},
        {"a slice of another length", {{"1", files[0]}, {"2", dir / "wide.dcm"}}},
    };
    for (const auto &c : cases) {
        VLSliceDictionary dictionary;
        for (size_t i = 0; i < c.entries.size(); ++i)
            dictionary.insert(c.entries[i].first, {record(c.entries[i].second), i, c.entries[i].second});
        VLData volume = previousVolume();
        LogCapture log;
        EXPECT_FALSE(VLVolumeBuilder::joinDictionary(dictionary, volume)) << c.label;
        EXPECT_EQ(log.countContaining("The series cannot be joined"), 1u) << c.label;
        EXPECT_EQ(volume.depth(), 9u) << c.label;
        EXPECT_EQ(volume.data()->size(), 8u) << c.label;
    }
}

TEST(WindowValues, SeriesStartWithTheFirstSlicesTruncatedWindow)
{
    // Fractions are cut toward zero (39.9 to 39, -0.5 to 0, -39.9 to -39), the first of several
    // values counts, and numbers beyond int64 stop at its limits.
    const struct {
        const char *center, *width, *photometric;
        int64_t wl, ww;
        int32_t code;
    } cases[] = {
        {"39.9", "400.7", "MONOCHROME2", 39, 400, 2},
        {"-0.5", "-39.9", "MONOCHROME1", 0, -39, 1},
        {"40\\400", "80\\1500", "RGB", 40, 80, 0},
        {"1e30", "-1e30", "MONOCHROME2", INT64_MAX, INT64_MIN, 2},
    };
    for (const auto &c : cases) {
        TempDir dir;
        SliceFile slice{"w.dcm", "1", 2, 2, 0, c.photometric};
        slice.texts[DCM_WindowCenter] = c.center;
        slice.texts[DCM_WindowWidth] = c.width;
        slice.save(dir.path());
        const auto record = VLDicomFile::initWithDCMFile3((dir / "w.dcm").string());
        ASSERT_TRUE(record) << c.center;
        const VLWindowValues values = VLWindowValues::forSeries(*record);
        EXPECT_EQ(values.wl, c.wl) << c.center;
        EXPECT_EQ(values.ww, c.ww) << c.center;
        EXPECT_EQ(values.photointerpret, c.code) << c.photometric;
    }
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast;
    // the result is 0.
    EXPECT_EQ(VLWindowValues::truncated(std::nanf("")), 0);
    // Code 2 is also the fallback for a missing or unlisted photometric text.
    EXPECT_EQ(VLWindowValues::photometricCode(std::nullopt), 2);
    EXPECT_EQ(VLWindowValues::photometricCode("YBR_FULL"), 2);
    const VLWindowValues sample = VLWindowValues::forSample();
    EXPECT_EQ(sample.wl, 738);
    EXPECT_EQ(sample.ww, 1384);
    EXPECT_EQ(sample.photointerpret, 2);
}
