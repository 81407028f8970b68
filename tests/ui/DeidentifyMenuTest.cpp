/*
 * Drives the de-identified export through the main window, first with nothing open and then with a
 * three-slice series. Each attempt is followed through the exporter's finished signal, whose first
 * argument is the message checked here. The written copies are then searched as raw bytes for the
 * patient name planted in the sources.
 */
#include "QtTestWait.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLDeidentifyExport.h"
#include "VLRenderer2D.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TEST(DeidentifyMenu, CopiesTheOpenSeriesIntoTheChosenFolder)
{
    QSettings().clear();
    TempDir dir;
    for (int i = 1; i <= 3; ++i) {
        SliceFile slice{"s" + std::to_string(i) + ".dcm", std::to_string(i), 4, 4, static_cast<uint16_t>(i)};
        slice.texts[DCM_PatientName] = "Doe^John";
        slice.save(dir / "series");
    }
    WindowController2D window;
    QMenu *exportMenu = window.findChild<QMenu *>("menuExport");
    ASSERT_NE(exportMenu, nullptr);
    EXPECT_TRUE(exportMenu->actions().contains(window.deidentifyAction()));
    // One Export menu holds every export.
    EXPECT_EQ(window.findChildren<QMenu *>("menuExport").size(), 1);
    EXPECT_NE(exportMenu->findChild<QAction *>("actionExportNifti"), nullptr);

    // Nothing open: said so, nothing written.
    QSignalSpy finished(window.deidentifyExport(), &VLDeidentifyExport::finished);
    // The count is checked right after this call without running the event loop, so the refusal
    // must be signalled before the call returns.
    window.exportDeidentifiedCopy(QString::fromStdString((dir / "none").string()));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.last().at(0).toString().contains("no DICOM series"));

    window.viewController()->openPath(QString::fromStdString((dir / "series").string()));
    // The export needs the loaded series, so loading has to finish first.
    ASSERT_TRUE(waitFor([&] { return window.viewController()->renderer()->vldata()->depth() == 3; }));
    window.exportDeidentifiedCopy(QString::fromStdString((dir / "out").string()));
    // The spy keeps counting from the refused attempt, hence 2.
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_TRUE(finished.last().at(0).toString().contains("3 files written")) << finished.last().at(0).toString().toStdString();
    for (int i = 1; i <= 3; ++i) {
        std::ifstream copy(dir / "out" / ("s" + std::to_string(i) + ".dcm"), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()};
        // A missing copy would read as empty and pass the name search below, so this check gives
        // that search its meaning.
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.find("Doe^John"), std::string::npos);
    }
}
