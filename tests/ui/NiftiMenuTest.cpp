/*
 * Takes a DICOM series through the window's NIfTI export and back. Four slices are written to a
 * temporary folder and opened through the menu action, with a file chooser that answers without
 * dialogs. The export is triggered and awaited by its status message, its sidecar is searched for
 * known fields, and the compressed file is then opened the same way and its samples compared with
 * those kept from the DICOM series.
 */
#include "DicomFixture.h"
#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLRenderer2D.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

class NiftiMenu : public MainWindowTest {
protected:
    QAction *exportAction() const
    {
        return window->findChild<QAction *>(QStringLiteral("actionExportNifti"));
    }

    // TearDown destroys the window before the fixture's members go, so the folder object outlives
    // the window that reads and writes there.
    TempDir dir;
};

std::string contents(const std::filesystem::path &path)
{
    // A file that cannot be opened reads as an empty string, so a missing sidecar fails the
    // searches for its fields.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// File ▸ Export ▸ NIfTI… writes the series and its sidecar off the window's
// thread; the written file opens again with the same samples and window.
TEST_F(NiftiMenu, ExportsTheVolumeAndOpensItAgain)
{
    for (int i = 1; i <= 4; ++i) {
        DicomFixture slice = DicomFixture::ramp(8, 16);
        slice.texts[DCM_Modality] = "CT";
        slice.texts[DCM_Manufacturer] = "Acme";
        slice.texts[DCM_PatientName] = "DOE^JANE";
        slice.texts[DCM_InstanceNumber] = std::to_string(i);
        slice.texts[DCM_WindowCenter] = "40";
        slice.texts[DCM_WindowWidth] = "400";
        slice.save(dir / ("slice" + std::to_string(i) + ".dcm"));
    }
    const QString folder = QString::fromStdString(dir.path().string());
    const QString target = QString::fromStdString((dir / "out").string());
    // Starts from the regular dialogs and replaces the two choices this test meets, so no dialog
    // waits for a user.
    VLFileChooser chooser = VLFileChooser::dialogs();
    chooser.chooseDicomFileOrFolder = [folder](QWidget *) { return folder; };
    chooser.chooseNiftiTarget = [target](QWidget *) { return target; };
    vc->setFileChooser(chooser);
    vc->menuOpenDicomAction();
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 4; }));
    const VLBuffer dicomSamples = vc->renderer()->vldata()->data();
    ASSERT_TRUE(waitFor([&] { return vc->patientNameLabel()->text() == "Patient Name:DOE^JANE"; }));

    ASSERT_NE(exportAction(), nullptr);
    QSignalSpy messages(vc, &ViewController2D::statusMessage);
    exportAction()->trigger();
    // Other messages may come first, and last() needs a non-empty list, hence the check before it.
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty() && messages.last().at(0).toString().startsWith("Exported"); }));
    // A name without a NIfTI extension is written compressed.
    ASSERT_TRUE(std::filesystem::exists(dir / "out.nii.gz"));
    const std::string sidecar = contents(dir / "out.json");
    EXPECT_NE(sidecar.find("\"Manufacturer\": \"Acme\""), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\"WindowWidth\": 400"), std::string::npos) << sidecar;

    chooser.chooseDicomFileOrFolder = [&](QWidget *) { return QString::fromStdString((dir / "out.nii.gz").string()); };
    vc->setFileChooser(chooser);
    vc->menuOpenDicomAction();
    // Depth and samples are expected to be the same after the round trip, so they cannot tell when
    // the new file is in. The wait is for a buffer other than the one kept from the DICOM series.
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->data() != dicomSamples; }));
    const VLData &opened = *vc->renderer()->vldata();
    EXPECT_EQ(vc->patientNameLabel()->text(), "Patient Name:");
    EXPECT_EQ(opened.depth(), 4u);
    // The sizes must match before memcmp, which reads that many bytes from both buffers.
    ASSERT_EQ(opened.data()->size(), dicomSamples->size());
    EXPECT_EQ(std::memcmp(opened.data()->data(), dicomSamples->data(), dicomSamples->size()), 0);
}
