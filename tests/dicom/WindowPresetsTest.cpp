/*
 * Checks which window presets a series is offered: the pairs read from its DICOM file come first,
 * then, for CT, a fixed list of eight. Some tests write a small file, load it and ask forSeries;
 * others hand pairs straight to make, which takes the modality and can take a value map. The
 * expected lists are compared whole, so order, names and dropped fractions all count.
 */
#include "DicomFixture.h"
#include "TempDir.h"
#include "VLDicomFile.h"
#include "VLWindowPresets.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

namespace {

class WindowPresetsTest : public ::testing::Test {
protected:
    // Writes a real file and loads it back, so the window values pass through parsing. The file is
    // named after the modality, so a second load with the same modality in one test overwrites the
    // first file.
    std::shared_ptr<VLDicomFile> load(const std::string &modality, const std::map<DcmTagKey, std::string> &texts)
    {
        DicomFixture fixture = DicomFixture::ramp(2, 2);
        fixture.texts[DCM_Modality] = modality;
        // These entries are applied after the modality, so a DCM_Modality among them would win
        // over the argument.
        for (const auto &[tag, value] : texts)
            fixture.texts[tag] = value;
        const auto path = dir / (modality + ".dcm");
        fixture.save(path);
        return VLDicomFile::initWithDCMFile3(path.string());
    }

    TempDir dir;
};

// Each entry is a name, a level and a width. The order matters, since the tests compare the lists
// element by element.
const std::vector<VLWindowPreset> ctPresets{
    {"Brain", 40, 80},        {"Subdural", 75, 215}, {"Stroke", 40, 40}, {"Lung", -600, 1500},
    {"Mediastinum", 50, 350}, {"Abdomen", 40, 400},  {"Liver", 60, 160}, {"Bone", 400, 1800},
};

} // namespace

TEST_F(WindowPresetsTest, ACtFileOffersItsPairsByTheirExplanationThenTheCtWindows)
{
    // A backslash separates the values of one DICOM attribute. The values are matched by position,
    // so 300, 1500 and BONE make the second pair.
    const auto file = load("CT", {{DCM_WindowCenter, "40\\300"},
                                  {DCM_WindowWidth, "400\\1500"},
                                  {DCM_WindowCenterWidthExplanation, "SOFT\\BONE"}});
    ASSERT_TRUE(file);
    // The view still opens with the first pair.
    EXPECT_EQ(file->wl(), 40.0f);
    EXPECT_EQ(file->ww(), 400.0f);
    // Must stop the test on failure, because the next check indexes the second window.
    ASSERT_EQ(file->windows().size(), 2u);
    EXPECT_EQ(file->windows()[1].explanation, "BONE");

    std::vector<VLWindowPreset> expected{{"SOFT", 40, 400}, {"BONE", 300, 1500}};
    expected.insert(expected.end(), ctPresets.begin(), ctPresets.end());
    EXPECT_EQ(VLWindowPresets::forSeries(*file), expected);
}

TEST_F(WindowPresetsTest, AnMrFileOffersOnlyItsOwnPairsNumberedWhereUnexplained)
{
    // Two pairs but one explanation, so the second is named by its place, counted from 1.
    // Fractions are cut off and not rounded: 900.7 gives 900, where rounding would give 901.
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
    // The name keeps the number 2 although only one pair is left: the number counts places in the
    // input, not in the result.
    EXPECT_EQ(VLWindowPresets::make(pairs, "MR"), (std::vector<VLWindowPreset>{{"File window 2", -20, 300}}));
    // With no pairs at all a CT series still gets the fixed list.
    EXPECT_EQ(VLWindowPresets::make({}, "CT"), ctPresets);
}

// Each pair is found by scanning the value from its start; a hostile count
// must not make opening the file take quadratic time.
TEST_F(WindowPresetsTest, AHugeCountOfPairsKeepsTheFirstFewDozen)
{
    // Ends up with 20001 values for both the centre and the width.
    std::string many = "1";
    for (int i = 0; i < 20000; ++i)
        many += "\\1";
    const auto file = load("MR", {{DCM_WindowCenter, many}, {DCM_WindowWidth, many}});
    ASSERT_TRUE(file);
    // The limit applies while loading. All the pairs are equal here, so the count of 64 also shows
    // that repeats are not merged until the presets are made.
    EXPECT_EQ(file->windows().size(), 64u);
}

TEST_F(WindowPresetsTest, AColourFileHasNone)
{
    DicomFixture colour = DicomFixture::rgb(2, 2);
    // Four pixels of three samples each need 12 bytes.
    colour.bytes.assign(12, 90);
    // The modality and the pair would give presets for a greyscale image, so an empty list can
    // only come from the colour.
    colour.texts[DCM_Modality] = "CT";
    colour.texts[DCM_WindowCenter] = "40";
    colour.texts[DCM_WindowWidth] = "400";
    colour.save(dir / "rgb.dcm");
    const auto file = VLDicomFile::initWithDCMFile3((dir / "rgb.dcm").string());
    ASSERT_TRUE(file);
    EXPECT_TRUE(VLWindowPresets::forSeries(*file).empty());
}

// A repeated pair is offered once, by its first listing, so the keys 1 to 9
// still reach the CT windows; pairs equal only to a CT window keep both names.
TEST_F(WindowPresetsTest, ARepeatedPairIsOfferedOnceByItsFirstListing)
{
    using Windows = std::vector<VLDicomFile::Window>;
    using Presets = std::vector<VLWindowPreset>;
    // One row of the table: the pairs and map given to make, and the exact list it must return.
    struct Case {
        const char *what;
        Windows windows;
        VLValueMap map;
        Presets expected;
    };
    // Repeats are judged on the values as offered, after the map and the cut to whole numbers.
    // With the map {2, -1024} the pair 40/400 becomes level (40 + 1024) / 2 = 532 and width 400 /
    // 2 = 200. The pairs 40.2/400.4 and 40.9/400.8 both become 40/400, so only A stays. A dropped
    // repeat still uses up its number, which is why the third unexplained pair is "File window 3".
    const std::vector<Case> cases{
        {"the same pair twice", Windows{{40, 400, "SOFT"}, {40, 400, "SOFT"}}, {}, Presets{{"SOFT", 40, 400}}},
        {"another explanation", Windows{{40, 400, "SOFT"}, {40, 400, "ABDOMEN"}}, {}, Presets{{"SOFT", 40, 400}}},
        {"first unexplained", Windows{{40, 400, ""}, {40, 400, "SOFT"}}, {}, Presets{{"File window 1", 40, 400}}},
        {"numbers by place in the file", Windows{{40, 400, ""}, {40, 400, ""}, {300, 1500, ""}}, {},
         Presets{{"File window 1", 40, 400}, {"File window 3", 300, 1500}}},
        {"equal once drawn", Windows{{40.2, 400.4, "A"}, {40.9, 400.8, "B"}}, {}, Presets{{"A", 40, 400}}},
        {"equal through the value map", Windows{{40, 400, "A"}, {40, 400, "B"}}, VLValueMap{2.0, -1024.0},
         Presets{{"A", 532, 200}}},
        {"same level, other width", Windows{{40, 400, "A"}, {40, 80, "B"}}, {},
         Presets{{"A", 40, 400}, {"B", 40, 80}}},
        {"same width, other level", Windows{{40, 400, "A"}, {50, 400, "B"}}, {},
         Presets{{"A", 40, 400}, {"B", 50, 400}}},
        {"apart, then repeated", Windows{{40, 400, "A"}, {300, 1500, "B"}, {40, 400, "C"}, {300, 1500, "D"}}, {},
         Presets{{"A", 40, 400}, {"B", 300, 1500}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // MR keeps the fixed CT windows out of the result, so just the handling of the given pairs
        // shows.
        EXPECT_EQ(VLWindowPresets::make(c.windows, "MR", c.map), c.expected);
    }
}

TEST_F(WindowPresetsTest, ACtFileRepeatingItsPairLeavesEveryCtWindowWithinTheNineKeys)
{
    // Without merging, three pairs and eight CT windows would make 11 presets, two more than there
    // are keys.
    const auto file = load("CT", {{DCM_WindowCenter, "40\\40\\40"},
                                  {DCM_WindowWidth, "400\\400\\400"},
                                  {DCM_WindowCenterWidthExplanation, "WINDOW1\\WINDOW1\\WINDOW1"}});
    ASSERT_TRUE(file);
    const std::vector<VLWindowPreset> presets = VLWindowPresets::forSeries(*file);
    std::vector<VLWindowPreset> expected{{"WINDOW1", 40, 400}};
    // Abdomen has the file's window too, but is a CT window of its own name.
    expected.insert(expected.end(), ctPresets.begin(), ctPresets.end());
    EXPECT_EQ(presets, expected);
    // One merged pair and eight CT windows make exactly 9. This check still guards the limit if
    // the expected CT list is ever made longer.
    EXPECT_LE(presets.size(), 9u);
}
