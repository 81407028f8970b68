// What the volume source hands on for a PET stack: its SUV factors, or why
// there are none, and the window and presets it opens with.

#include "PetFixture.h"
#include "TempDir.h"
#include "VLVolumeSource.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

TEST(VolumeSourceUptake, APetStackOpensAtSuvZeroToFiveWithItsColourPresets)
{
    TempDir dir;
    const auto paths = PetFixture().save(dir.path());
    const double factor = PetFixture::expectedFactor();
    // A folder (scanned into a stack) and a lone file of it open alike.
    for (const std::filesystem::path &path : {dir.path(), paths[1]}) {
        SCOPED_TRACE(path.string());
        const VLOpenResult opened = VLVolumeSource::open({path, std::nullopt, std::nullopt});
        ASSERT_TRUE(opened.ok()) << opened.failure().reason;
        const VLOpenedVolume &volume = opened.value();
        ASSERT_TRUE(volume.uptake.suv && volume.uptake.suv->ok());
        // The tolerance is relative to the factor, so it stays meaningful however small the factor
        // is.
        EXPECT_NEAR(*volume.uptake.factor(), factor, factor * 1e-12);
        EXPECT_EQ(volume.uptake.units, "BQML");
        // SUV is the stored value times the factor, so the window from 0 to 5, centre 2.5 and
        // width 5, is divided by the factor to get back to stored values. The casts go through
        // float and cut off the fraction: a factor of 0.3 would give level 8 and width 16.
        const int64_t level = int64_t(float(2.5 / factor)), width = int64_t(float(5.0 / factor));
        EXPECT_EQ(volume.window.wl, level);
        EXPECT_EQ(volume.window.ww, width);
        // With a usable factor this is 1. The two tests below, which have none, expect 2.
        EXPECT_EQ(volume.window.photointerpret, 1);
        // This has to stop the test on a shorter list, since begin() + 3 below would run past its
        // end.
        ASSERT_GE(volume.presets.size(), 3u);
        const std::vector<VLWindowPreset> suv(volume.presets.begin(), volume.presets.begin() + 3);
        // The three share the level and width of the opening window and differ in name and
        // colours. Their order counts, and later presets are left unchecked.
        EXPECT_EQ(suv, (std::vector<VLWindowPreset>{{"SUV 0\u20135", level, width, VLPresetColours::invertedGrey},
                                                    {"SUV 0\u20135 hot iron", level, width, VLPresetColours::hotIron},
                                                    {"SUV 0\u20135 rainbow", level, width, VLPresetColours::rainbow}}));
    }
}

TEST(VolumeSourceUptake, APetStackWithoutSuvKeepsItsFileWindowAndSaysWhy)
{
    TempDir dir;
    PetFixture fixture;
    // SUV by body weight cannot be worked out without the weight, so dropping this one tag is
    // enough to make the factor fail.
    fixture.omit.insert(DCM_PatientWeight);
    // With no factor to derive a window from, this pair from the file has to come through as level
    // 3000 and width 6000.
    fixture.texts[DCM_WindowCenter] = "3000";
    fixture.texts[DCM_WindowWidth] = "6000";
    fixture.save(dir.path());
    const VLOpenResult opened = VLVolumeSource::open({dir.path(), std::nullopt, std::nullopt});
    ASSERT_TRUE(opened.ok()) << opened.failure().reason;
    const VLOpenedVolume &volume = opened.value();
    // The result is present but failed, which differs from a stack that is not PET, where it is
    // absent. Both checks must hold before failure() is read.
    ASSERT_TRUE(volume.uptake.suv);
    ASSERT_FALSE(volume.uptake.suv->ok());
    EXPECT_EQ(volume.uptake.suv->failure().reason, "no Patient Weight");
    EXPECT_EQ(volume.window.wl, 3000);
    EXPECT_EQ(volume.window.ww, 6000);
    EXPECT_EQ(volume.window.photointerpret, 2);
}

TEST(VolumeSourceUptake, AStackThatIsNotPetHasNoUptake)
{
    TempDir dir;
    PetFixture fixture;
    // Only the modality changes from the fixture that yields a factor, so the missing uptake can
    // only come from it.
    fixture.texts[DCM_Modality] = "NM";
    fixture.save(dir.path());
    const VLOpenResult opened = VLVolumeSource::open({dir.path(), std::nullopt, std::nullopt});
    ASSERT_TRUE(opened.ok()) << opened.failure().reason;
    EXPECT_FALSE(opened.value().uptake.suv);
    EXPECT_EQ(opened.value().window.photointerpret, 2);
}
