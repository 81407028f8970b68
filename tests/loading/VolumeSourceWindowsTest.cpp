// The window presets a volume source hands on with the volume it opens: the
// first slice's pairs and the modality's presets, for a single file, a series
// folder and a stack of a study; nothing for a NRRD volume.

#include "DicomFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLVolumeSource.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

void writeCtSlice(const std::filesystem::path &path, int instance)
{
    // A slice is written with two window pairs. DICOM separates multiple values with a backslash,
    // and the centres, widths and explanations belong together by position: 40 and 400 are
    // WINDOW1, 700 and 3000 are WINDOW2.
    DicomFixture slice = DicomFixture::ramp(4, 4);
    slice.texts[DCM_InstanceNumber] = std::to_string(instance);
    slice.texts[DCM_WindowCenter] = "40\\700";
    slice.texts[DCM_WindowWidth] = "400\\3000";
    slice.texts[DCM_WindowCenterWidthExplanation] = "WINDOW1\\WINDOW2";
    slice.save(path);
}

} // namespace

TEST(VolumeSourceWindows, DicomVolumesCarryTheFirstSlicesPresetsAndModality)
{
    TempDir dir;
    writeCtSlice(dir / "a.dcm", 1);
    writeCtSlice(dir / "b.dcm", 2);
    // The lone file and the folder holding it must give the same presets, so both run through the
    // same checks.
    for (const std::filesystem::path &path : {dir / "a.dcm", dir.path()}) {
        SCOPED_TRACE(path.string());
        const VLOpenResult opened = VLVolumeSource::open({path, std::nullopt, std::nullopt});
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(opened.value().modality, "CT");
        // Two presets come from the file's pairs and the other eight follow them. The stack test
        // below has one pair and so expects nine.
        ASSERT_EQ(opened.value().presets.size(), 10u);
        EXPECT_EQ(opened.value().presets[0], (VLWindowPreset{"WINDOW1", 40, 400}));
        EXPECT_EQ(opened.value().presets[1], (VLWindowPreset{"WINDOW2", 700, 3000}));
        // Index 2 is the first place after the file's own two pairs, so this also checks that the
        // file's presets come first.
        EXPECT_EQ(opened.value().presets[2].name, "Brain");
        // The volume opens with the first pair, whose centre is 40, and not with the second at
        // 700.
        EXPECT_EQ(opened.value().window.wl, 40);
    }
}

TEST(VolumeSourceWindows, AStackOfAStudyCarriesItsFirstSlicesPresets)
{
    TempDir dir;
    // The slices are taken by value, so each can be given its window before it is saved.
    for (StudySlice slice : axialSeries("AX", "1.2.826.0.1.3680043.2.1125.9.1", 3, -2.5)) {
        slice.texts[DCM_WindowCenter] = "500";
        slice.texts[DCM_WindowWidth] = "1000";
        slice.save(dir.path());
    }
    const VLOpenResult opened = VLVolumeSource::open({dir.path(), std::nullopt, std::nullopt});
    ASSERT_TRUE(opened.ok());
    // The opened volume must know its stack. This shows that the folder went through the study
    // scan and was not read as loose files.
    EXPECT_TRUE(opened.value().stack);
    EXPECT_EQ(opened.value().modality, "CT");
    ASSERT_EQ(opened.value().presets.size(), 9u);
    // The loop writes no explanation for the pair, and the preset is expected under a numbered
    // name instead.
    EXPECT_EQ(opened.value().presets[0], (VLWindowPreset{"File window 1", 500, 1000}));
}

TEST(VolumeSourceWindows, NrrdVolumesHaveNoPresets)
{
    TempDir dir;
    {
        // Both streams live in this inner block so that they are closed, and their contents
        // written out, before the volume is opened below.
        std::ofstream header(dir / "v.nrrd");
        // The header is detached: it names v.raw, which lies next to it, as the place of the
        // samples.
        header << "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 2 2\nencoding: raw\ndata file: v.raw\n";
        std::ofstream data(dir / "v.raw", std::ios::binary);
        const std::vector<int16_t> samples(8, 5);
        // Sizes of 2 x 2 x 2 give 8 samples of two bytes each, so 16 bytes fill the volume
        // exactly.
        data.write(reinterpret_cast<const char *>(samples.data()), 16);
    }
    const VLOpenResult opened = VLVolumeSource::open({dir / "v.nrrd", std::nullopt, std::nullopt});
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened.value().presets.empty());
    EXPECT_TRUE(opened.value().modality.empty());
}

// A refused NRRD file says why in the failure itself, not only in the log.
TEST(VolumeSourceWindows, ARefusedNrrdVolumeCarriesItsReason)
{
    TempDir dir;
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the loop opens them.
    std::ofstream(dir / "v.nhdr") << "NRRD0004\ntype: unsigned long\ndimension: 3\nsizes: 2 2 2\ndata file: v.raw\n";
    std::ofstream(dir / "a.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 2 2\nencoding: hex\n\n00ff";
    // The first file fails on its sample type. The second has a readable type, but its four hex
    // digits make only 2 bytes where eight shorts need 16.
    const struct {
        const char *file;
        const char *reason;
    } cases[] = {
        {"v.nhdr", "v.nhdr was not imported: its type \"unsigned long\" is not a sample type this viewer reads"},
        {"a.nrrd", "a.nrrd was not imported: the data attached to "},
    };
    for (const auto &c : cases) {
        const VLOpenResult opened = VLVolumeSource::open({dir / c.file, std::nullopt, std::nullopt});
        ASSERT_FALSE(opened.ok()) << c.file;
        // Only a part of the reason is looked for, because the second one goes on with details
        // that are not fixed here.
        EXPECT_NE(opened.failure().reason.find(c.reason), std::string::npos) << opened.failure().reason;
    }
}
