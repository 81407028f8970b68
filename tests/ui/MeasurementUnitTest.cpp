// The ellipse statistics name their unit: HU for a CT series, none for a
// series whose files do not say.

#include "DicomFixture.h"
#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLMeasurementOverlay.h"
#include "VLMprView.h"
#include "VLRenderer2D.h"
#include "VLViewLayout.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <QLabel>

namespace {

class MeasurementUnit : public MainWindowTest {
protected:
    // Three slices of the modality given, in a folder of their own.
    void open(const std::string &modality)
    {
        const std::filesystem::path folder = dir / modality;
        // create_directory raises no error for a folder that already exists, so the second CT case
        // writes its three files over those of the first.
        std::filesystem::create_directory(folder);
        for (int i = 1; i <= 3; ++i) {
            DicomFixture slice = DicomFixture::ramp(8, 8);
            slice.texts[DCM_Modality] = modality;
            // The last UID part is the character code of the modality's first letter: CT ends in
            // 67, MR in 77. The three slices of one modality thus share a series, and CT and MR
            // are different series.
            slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.77." + std::to_string(int(modality[0]));
            slice.texts[DCM_InstanceNumber] = std::to_string(i);
            slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(i);
            slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
            slice.texts[DCM_PixelSpacing] = "1\\1";
            slice.save(folder / ("slice" + std::to_string(i) + ".dcm"));
        }
        vc->openPath(QString::fromStdString(folder.string()));
        // Until the new series is on view the label may still name the previous one, so its text
        // marks the change.
        ASSERT_TRUE(waitFor([&] { return vc->modalityLabel()->text().contains(QString::fromStdString(modality)); }));
    }

    TempDir dir;
};

} // namespace

TEST_F(MeasurementUnit, CtStatisticsAreInHounsfieldUnits)
{
    struct Case {
        std::string modality;
        std::string unit;
    };
    // CT comes back after MR, so the unit has to disappear and then return; one that was set once
    // and kept would fail the MR case.
    for (const Case &c : {Case{"CT", "HU"}, Case{"MR", ""}, Case{"CT", "HU"}}) {
        SCOPED_TRACE(c.modality);
        open(c.modality);
        VLViewLayout *layout = vc->viewLayout();
        ASSERT_TRUE(waitFor([&] { return layout->measurementOverlay()->tool().valueUnit() == c.unit; }));
        EXPECT_EQ(layout->mprView()->measurementTool().valueUnit(), c.unit);
    }
}
