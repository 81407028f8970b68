// The archive windows against a real archive: the private Orthanc that
// tests/net/with-orthanc.sh starts, reached through the real clients, once
// as a DICOM node and once as a DICOMweb node. Test, Search, expanding a
// study and Retrieve run as the reader would use them; the retrieved series
// lands in the cache whole, in the transfer syntax it was stored in.

#include "OrthancSupport.h"
#include "PacsTestDoubles.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLPacsNodesDialog.h"
#include "VLPacsSearchDialog.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <filesystem>

namespace {

// Both passes look for these UIDs again: the cache folder must be named after the study, and the
// retrieve must report the series.
const char *const studyUID = "1.2.826.0.1.3680043.8.498.7301";
const char *const seriesUID = "1.2.826.0.1.3680043.8.498.7301.1";

// Looks in dir itself and not below it; each comparison adds 1 or 0, so other files the cache may
// keep there don't count. A folder that does not exist throws.
size_t dicomFilesIn(const std::filesystem::path &dir)
{
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        count += entry.path().extension() == ".dcm";
    return count;
}

// The environment variables have to be set and parsable, as value() is taken without a check; the
// test skips before it gets here when VL_ORTHANC_DICOM is unset.
VLPacsNode orthancNode(bool web)
{
    if (web) {
        VLPacsNode node = VLPacsNode::parse(orthanc::env("VL_ORTHANC_WEB").value()).value();
        node.name = "Orthanc web";
        return node;
    }
    VLPacsNode node = VLPacsNode::parse(orthanc::env("VL_ORTHANC_DICOM").value()).value();
    node.name = "Orthanc";
    return node;
}

} // namespace

TEST(PacsWindowsOnOrthanc, TestSearchExpandAndRetrieve)
{
    if (!orthanc::env("VL_ORTHANC_DICOM"))
        GTEST_SKIP() << "no archive: run through tests/net/with-orthanc.sh";
    TempDir dir;
    // Uploaded once, ahead of the loop, so both kinds of node are asked for the same five
    // instances. That 5 comes back twice below: as the text "5" in the study's row and as the
    // number of files in the cache.
    ASSERT_TRUE(orthanc::upload(orthanc::writeSeries(
        dir / "series", orthanc::SeriesFixture{"WINDOWS^TEST", "20240214", studyUID, seriesUID, 5,
                                               EXS_JPEGLSLossless, 32, std::nullopt})));

    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "DICOMweb node" : "DICOM node");
        // Settings and cache are separate for each pass. Otherwise the second pass would start
        // with the first one's node in the list, and files already retrieved could pass for its
        // own.
        const std::filesystem::path settings = dir / (web ? "web.ini" : "dicom.ini");
        auto store = std::make_shared<VLPacsNodeStore>(std::make_shared<MemorySecretStore>(),
                                                       QString::fromStdString(settings.string()));
        ASSERT_TRUE(store->save(orthancNode(web)).ok());

        VLPacsNodesDialog nodes(store, VLPacsClient::make);
        nodes.nodeList()->setCurrentRow(0);
        // A spy counts only what is emitted after its construction, so here and below it is set up
        // before the click or expansion that starts the work.
        QSignalSpy tested(&nodes, &VLPacsNodesDialog::testFinished);
        nodes.testButton()->click();
        ASSERT_TRUE(waitFor([&] { return tested.count() == 1; }));
        EXPECT_TRUE(tested.at(0).at(0).toBool()) << nodes.messageLabel()->text().toStdString();
        EXPECT_TRUE(nodes.messageLabel()->text().startsWith("Echo in")) << nodes.messageLabel()->text().toStdString();

        VLPacsSearchDialog search(store, VLPacsClient::make);
        const std::filesystem::path cacheRoot = dir / (web ? "web-cache" : "dicom-cache");
        // Captures the path by value, so the maker does not depend on the local variable.
        search.setCacheMaker([cacheRoot] { return VLPacsCache(cacheRoot); });
        search.patientNameEdit()->setText("WIND*");
        QSignalSpy searched(&search, &VLPacsSearchDialog::searchFinished);
        search.searchButton()->click();
        ASSERT_TRUE(waitFor([&] { return searched.count() == 1; }));
        ASSERT_TRUE(searched.at(0).at(0).toBool()) << search.messageLabel()->text().toStdString();
        ASSERT_EQ(search.results()->topLevelItemCount(), 1);
        QTreeWidgetItem *study = search.results()->topLevelItem(0);
        EXPECT_EQ(study->text(VLPacsSearchDialog::instancesColumn), "5");

        QSignalSpy seriesShown(&search, &VLPacsSearchDialog::seriesShown);
        study->setExpanded(true);
        ASSERT_TRUE(waitFor([&] { return seriesShown.count() == 1; }));
        ASSERT_EQ(study->childCount(), 1);

        // The series row, not the study, is made current, so the retrieve is expected to name
        // seriesUID.
        search.results()->setCurrentItem(study->child(0));
        QSignalSpy opened(&search, &VLPacsSearchDialog::retrievedFolder);
        QSignalSpy finished(&search, &VLPacsSearchDialog::retrieveFinished);
        search.retrieveButton()->click();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        ASSERT_TRUE(finished.at(0).at(0).toBool()) << search.messageLabel()->text().toStdString();
        // The wait was for retrieveFinished alone, so retrievedFolder must have been emitted by
        // then, and just once.
        ASSERT_EQ(opened.count(), 1);
        EXPECT_EQ(opened.at(0).at(1).toString(), seriesUID);
        const std::filesystem::path folder = opened.at(0).at(0).toString().toStdString();
        EXPECT_EQ(folder, cacheRoot / studyUID);
        EXPECT_EQ(dicomFilesIn(folder), 5u);
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".dcm") {
                // A node that converted the images on the way would still deliver five files; only
                // the transfer syntax shows that they came as stored.
                EXPECT_EQ(orthanc::transferSyntaxOf(entry.path()), UID_JPEGLSLosslessTransferSyntax) << entry.path();
            }
        }
    }
}
