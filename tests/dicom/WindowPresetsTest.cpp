#include "DicomFixture.h"
#include "TempDir.h"
#include "VLDicomFile.h"
#include "VLWindowPresets.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

namespace {

class WindowPresetsTest : public ::testing::Test {
protected:
    std::shared_ptr<VLDicomFile> load(const std::string &modality, const std::map<DcmTagKey, std::string> &texts)
    {
        DicomFixture fixture = DicomFixture::ramp(2, 2);
        fixture.texts[DCM_Modality] = modality;
        for (const auto &[tag, value] : texts)
            fixture.texts[tag] = value;
        const auto path = dir / (modality + ".dcm");
        fixture.save(path);
        return VLDicomFile::initWithDCMFile3(path.string());
    }

    TempDir dir;
};

const std::vector<VLWindowPreset> ctPresets{
    {"Brain", 40, 80},        {"Subdural", 75, 215}, {"Stroke", 40, 40}, {"Lung", -600, 1500},
    {"Mediastinum", 50, 350}, {"Abdomen", 40, 400},  {"Liver", 60, 160}, {"Bone", 400, 1800},
};

} // namespace

TEST_F(WindowPresetsTest, ACtFileOffersItsPairsByTheirExplanationThenTheCtWindows)
{
    const auto file = load("CT", {{DCM_WindowCenter, "40\\300"},
                                  {DCM_WindowWidth, "400\\1500"},
                                  {DCM_WindowCenterWidthExplanation, "SOFT\\BONE"}});
    ASSERT_TRUE(file);
    // The view still opens with the first pair.
    EXPECT_EQ(file->wl(), 40.0f);
    EXPECT_EQ(file->ww(), 400.0f);
    ASSERT_EQ(file->windows().size(), 2u);
    EXPECT_EQ(file->windows()[1].explanation, "BONE");

    std::vector<VLWindowPreset> expected{{"SOFT", 40, 400}, {"BONE", 300, 1500}};
    expected.insert(expected.end(), ctPresets.begin(), ctPresets.end());
    EXPECT_EQ(VLWindowPresets::forSeries(*file), expected);
}

TEST_F(WindowPresetsTest, AnMrFileOffersOnlyItsOwnPairsNumberedWhereUnexplained)
{
    const auto file = load("MR", {{DCM_WindowCenter, "600\\900.7"},
                                  {DCM_WindowWidth, "1200\\1800.2"},
                                  {DCM_WindowCenterWidthExplanation, "T2"}});
    ASSERT_TRUE(file);
    EXPECT_EQ(VLWindowPresets::forSeries(*file),
              (std::vector<VLWindowPreset>{{"T2", 600, 1200}, {"File window 2", 900, 1800}}));
}

TEST_F(WindowPresetsTest, FilesWithoutWindowsAndUnusablePairs)
{
    const auto none = load("MR", {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->windows().empty());
    EXPECT_TRUE(VLWindowPresets::forSeries(*none).empty());

    // A width below 1 cannot be drawn; the other pair stays.
    const std::vector<VLDicomFile::Window> pairs{{50, 0, "zero"}, {-20, 300, ""}, {10, -4, "negative"}};
    EXPECT_EQ(VLWindowPresets::make(pairs, "MR"), (std::vector<VLWindowPreset>{{"File window 2", -20, 300}}));
    EXPECT_EQ(VLWindowPresets::make({}, "CT"), ctPresets);
}

// Each pair is found by scanning the value from its start; a hostile count
// must not make opening the file take quadratic time.
TEST_F(WindowPresetsTest, AHugeCountOfPairsKeepsTheFirstFewDozen)
{
    std::string many = "1";
    for (int i = 0; i < 20000; ++i)
        many += "\\1";
    const auto file = load("MR", {{DCM_WindowCenter, many}, {DCM_WindowWidth, many}});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->windows().size(), 64u);
}

TEST_F(WindowPresetsTest, AColourFileHasNone)
{
    DicomFixture colour = DicomFixture::rgb(2, 2);
    colour.bytes.assign(12, 90);
    colour.texts[DCM_Modality] = "CT";
    colour.texts[DCM_WindowCenter] = "40";
    colour.texts[DCM_WindowWidth] = "400";
    colour.save(dir / "rgb.dcm");
    const auto file = VLDicomFile::initWithDCMFile3((dir / "rgb.dcm").string());
    ASSERT_TRUE(file);
    EXPECT_TRUE(VLWindowPresets::forSeries(*file).empty());
}
