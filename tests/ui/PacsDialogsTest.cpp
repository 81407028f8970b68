/*
 * Drives the nodes dialog and the search dialog through their own widgets and checks the labels,
 * lists and signals that result, along with what the scripted client was asked. All tests but the
 * keychain one start from an Archive, whose store and script are handed to the dialog. The
 * script's replies are set before the click that uses them, and the nodes, queries and requests it
 * records are read afterwards. Work that ends later is awaited by attaching a QSignalSpy first,
 * acting, and then letting waitFor run until the signal has been counted.
 */
#include "PacsTestDoubles.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLKeychainSecretStore.h"
#include "VLPacsNodesDialog.h"
#include "VLPacsSearchDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

// The order of the members matters: the store's initialiser reads both dir and secrets, so they
// must be declared before it, and dir, being first, is destroyed last. The script is shared with
// the client factory, which lets a test change the replies between two clicks and read what was
// recorded.
struct Archive {
    TempDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<VLPacsNodeStore> store =
        std::make_shared<VLPacsNodeStore>(secrets, QString::fromStdString((dir / "settings.ini").string()));
    std::shared_ptr<PacsScript> script = std::make_shared<PacsScript>();
};

// Takes DICOM keywords with raw values, as an archive would send them. A keyword that is not
// listed is simply missing from the match, which is how a test makes a study without a UID.
VLPacsMatch match(std::vector<std::pair<std::string, std::string>> fields) { return VLPacsMatch{std::move(fields)}; }

// An empty value and a missing key mean different things in a DICOM query: an empty key asks for
// the attribute to be returned without restricting the search. A missing key therefore gives
// "(absent)", so that a comparison with "" fails when the key was never added.
std::string key(const VLPacsQuery &query, const std::string &keyword)
{
    for (const auto &[k, v] : query.keys)
        if (k == keyword)
            return v;
    return "(absent)";
}

// Starts a new node before typing, so a save that follows adds a node and does not edit the chosen
// one. That is why filling the form twice with the name "Orthanc" ends in a refusal the second
// time. The port is text because the tests also type values that are no number.
void fillDicomForm(VLPacsNodesDialog &dialog, const QString &name, const QString &ae, const QString &port)
{
    dialog.newDicomNode();
    dialog.nameEdit()->setText(name);
    dialog.calledAEEdit()->setText(ae);
    dialog.hostEdit()->setText("127.0.0.1");
    dialog.portEdit()->setText(port);
}

// A DICOM node; with a storage port, one that retrieves by C-MOVE to "VLMOVE" there.
void addDicomNode(Archive &archive, const std::string &name, uint16_t movePort = 0)
{
    // The port decides both C-MOVE fields together, since a storage port without a destination
    // title is refused by the store. The ASSERT at the end leaves only this function, so the
    // calling test would still go on.
    VLPacsNode node;
    node.moveAE = movePort != 0 ? "VLMOVE" : "";
    node.movePort = movePort;
    node.name = name;
    node.calledAE = "ORTHANC";
    node.host = "127.0.0.1";
    node.port = 4242;
    ASSERT_TRUE(archive.store->save(node).ok());
}

} // namespace

// The form refuses what cannot be a node, says why, and stores nothing.
TEST(PacsNodesDialog, FormRefusesBadNodesWithAMessage)
{
    // The message is a part of the label's text, not the whole of it. The defaulted movePort
    // stands last so that rows without C-MOVE can leave it out.
    struct Case {
        QString ae, port, url; // url set: a DICOMweb node
        const char *message;
        QString movePort = {}; // set: C-MOVE to this port
    };
    // Each row is meant to fail for one reason. 0 and 65536 lie just outside the two ends of the
    // port range, and "port" is no number at all. The storage port row has a good title and a good
    // port 4242, so only its 65536 can be at fault.
    const std::vector<Case> cases = {
        {"", "4242", "", "called AE title is empty"},
        {"ORTHANC", "0", "", "between 1 and 65535"},
        {"ORTHANC", "65536", "", "between 1 and 65535"},
        {"ORTHANC", "port", "", "between 1 and 65535"},
        {"ORTHANC", "4242", "", "storage port must be", "65536"},
        {"", "", "ftp://pacs/dicom-web", "http:// or https://"},
        {"", "", "not a url", "http:// or https://"},
    };
    Archive archive;
    VLPacsNodesDialog dialog(archive.store, scriptedFactory(archive.script));
    for (const Case &c : cases) {
        fillDicomForm(dialog, "Bad", c.ae, c.port);
        if (!c.movePort.isEmpty()) {
            dialog.moveBox()->setChecked(true);
            dialog.movePortEdit()->setText(c.movePort);
        }
        // Web rows also pass through the DICOM form above, with an empty title and port. Starting
        // a web node here switches the kind, so the save is judged by its URL and not by those
        // empty fields.
        if (!c.url.isEmpty()) {
            dialog.newWebNode();
            dialog.nameEdit()->setText("Bad");
            dialog.baseUrlEdit()->setText(c.url);
        }
        dialog.saveButton()->click();
        EXPECT_TRUE(dialog.messageLabel()->text().contains(c.message)) << dialog.messageLabel()->text().toStdString();
        // Checked in every round, so that a node which slipped into the store is seen at the row
        // that let it in.
        EXPECT_TRUE(archive.store->nodes().empty());
    }
}

// A saved node appears in the list with the default calling AE title; a web
// node's secret goes to the secret store; choosing a node shows it again
// without its secret; Remove takes it away.
TEST(PacsNodesDialog, SavesEditsAndRemovesNodes)
{
    Archive archive;
    VLPacsNodesDialog dialog(archive.store, scriptedFactory(archive.script));
    fillDicomForm(dialog, "Orthanc", "ORTHANC", "4242");
    ASSERT_TRUE(dialog.saveNode()) << dialog.messageLabel()->text().toStdString();
    ASSERT_EQ(dialog.nodeList()->count(), 1);
    EXPECT_EQ(archive.store->node("Orthanc")->callingAE, "VLVIEW");
    // The form starts a new node again, so the taken name is a clash even though the title and the
    // port differ.
    fillDicomForm(dialog, "Orthanc", "OTHER", "104");
    EXPECT_FALSE(dialog.saveNode()) << "a second node with the same name";

    dialog.newWebNode();
    dialog.nameEdit()->setText("Web");
    dialog.baseUrlEdit()->setText("https://pacs.example/dicom-web");
    dialog.authBox()->setCurrentIndex(int(VLPacsNode::Auth::Bearer));
    dialog.secretEdit()->setText("bearer-token-1");
    // The dialog is never shown, so isVisible() would be false for every child. isVisibleTo() asks
    // instead whether the label would appear if the dialog were shown, which is what ticking the
    // box changes.
    EXPECT_FALSE(dialog.trustWarning()->isVisibleTo(&dialog));
    dialog.trustBox()->setChecked(true);
    EXPECT_TRUE(dialog.trustWarning()->isVisibleTo(&dialog));
    ASSERT_TRUE(dialog.saveNode()) << dialog.messageLabel()->text().toStdString();
    EXPECT_EQ(archive.store->secret("Web").value(), "bearer-token-1");
    // The field is emptied once the secret has been stored, so it does not stay readable in the
    // form.
    EXPECT_TRUE(dialog.secretEdit()->text().isEmpty());

    // Rows stand in the order of saving: 0 is "Orthanc" and 1 is "Web". Going to row 0 and back
    // makes the dialog load the web node from the store, so the fields checked next are not
    // leftovers from typing.
    dialog.nodeList()->setCurrentRow(0);
    EXPECT_EQ(dialog.calledAEEdit()->text(), "ORTHANC");
    dialog.nodeList()->setCurrentRow(1);
    EXPECT_EQ(dialog.baseUrlEdit()->text(), "https://pacs.example/dicom-web");
    EXPECT_TRUE(dialog.secretEdit()->text().isEmpty());
    // Changes one field and leaves the secret field empty. An empty field in an edit means that
    // the secret is unchanged, not that it should be erased.
    dialog.userEdit()->setText("someone");
    ASSERT_TRUE(dialog.saveNode());
    EXPECT_EQ(archive.store->secret("Web").value(), "bearer-token-1") << "an edit without a new secret keeps it";

    // Remove acts on the current row, still "Web", so the DICOM node is the one left. The secret
    // must go along with its node.
    dialog.removeButton()->click();
    EXPECT_EQ(dialog.nodeList()->count(), 1);
    EXPECT_FALSE(archive.store->secret("Web").ok());
}

// Without a secret store (this session has none) saving says the secret was
// not kept and will be asked for; the settings never see it.
TEST(PacsNodesDialog, SaysWhenTheSecretCannotBeKept)
{
    // Builds its store by hand because an Archive comes with a secret store in memory, which would
    // keep the secret.
    TempDir dir;
    auto store = std::make_shared<VLPacsNodeStore>(std::make_shared<VLKeychainSecretStore>(),
                                                   QString::fromStdString((dir / "settings.ini").string()));
    VLPacsNodesDialog dialog(store, scriptedFactory(std::make_shared<PacsScript>()));
    dialog.newWebNode();
    dialog.nameEdit()->setText("Web");
    dialog.baseUrlEdit()->setText("http://127.0.0.1:8042/dicom-web");
    dialog.authBox()->setCurrentIndex(int(VLPacsNode::Auth::Basic));
    dialog.userEdit()->setText("reader");
    dialog.secretEdit()->setText("typed-0nce-secret");
    // Saving still succeeds: a secret that could not be kept is told in the message and does not
    // make the save fail.
    ASSERT_TRUE(dialog.saveNode());
    const QString message = dialog.messageLabel()->text();
    EXPECT_TRUE(message.contains("was not stored") && message.contains("asked for each time")) << message.toStdString();
    QFile settings(store->settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray written = settings.readAll();
    // Finding the user name shows that the node really reached the file that was read. Without it,
    // the missing secret in the next check would prove nothing, as an empty file would pass too.
    EXPECT_TRUE(written.contains("reader"));
    EXPECT_FALSE(written.contains("typed-0nce-secret"));
}

// Test runs the echo off the GUI thread and shows its time or its failure word for word.
TEST(PacsNodesDialog, TestShowsTheEchoTimeOrTheExactFailure)
{
    struct Case {
        VLResult<double> echo;
        QString shown;
    };
    // The time is shown in milliseconds without its fraction, 12.4 as 12. A failure's reason
    // follows the prefix unchanged.
    const std::vector<Case> cases = {
        {12.4, "Echo in 12 ms"},
        {VLFailure{"association rejected: called AE title not recognized"},
         "Echo failed: association rejected: called AE title not recognized"},
    };
    Archive archive;
    VLPacsNodesDialog dialog(archive.store, scriptedFactory(archive.script));
    fillDicomForm(dialog, "Orthanc", "ORTHANC", "4242");
    for (const Case &c : cases) {
        archive.script->echo = c.echo;
        // A fresh spy for each case starts at zero, so waiting for exactly one signal holds in the
        // second round too. It must exist before the click, or an early signal could be missed.
        QSignalSpy finished(&dialog, &VLPacsNodesDialog::testFinished);
        dialog.testButton()->click();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_EQ(dialog.messageLabel()->text(), c.shown);
    }
    // Nothing was saved in this test, so the node given to the client was made from the form's
    // fields. A node can thus be tried before it is stored.
    EXPECT_EQ(archive.script->nodes.back().calledAE, "ORTHANC");
}

// The fields become a study query: wildcards kept, dates as a DICOM range
// with either end open, bad dates refused.
TEST(PacsSearchDialog, BuildsTheStudyQueryFromItsFields)
{
    struct Case {
        QString name, from, to, modality;
        const char *date;     // the StudyDate key, or nullptr when refused
    };
    // Dates are accepted with or without hyphens and come out as eight digits. A missing end
    // leaves its side of the hyphen empty, so from 20240301 alone becomes "20240301-", while two
    // empty fields give an empty key and no lone "-". Month 13 and a range that runs backwards are
    // refused.
    const std::vector<Case> cases = {
        {"DOE^J*", "2024-01-01", "2024-12-31", "ct", "20240101-20241231"},
        {"?OE*", "20240301", "", "", "20240301-"},
        {"", "", "2024-03-01", "MR", "-20240301"},
        {"", "", "", "", ""},
        {"", "2024-13-01", "", "", nullptr},
        {"", "2024-12-31", "2024-01-01", "", nullptr},
    };
    Archive archive;
    VLPacsSearchDialog dialog(archive.store, scriptedFactory(archive.script));
    for (const Case &c : cases) {
        dialog.patientNameEdit()->setText(c.name);
        dialog.patientIDEdit()->setText("ID-7");
        dialog.dateFromEdit()->setText(c.from);
        dialog.dateToEdit()->setText(c.to);
        dialog.modalityEdit()->setText(c.modality);
        dialog.accessionEdit()->setText("ACC1");
        VLResult<VLPacsQuery> query = dialog.studyQuery();
        // nullptr stands for a refusal, whereas "" is a valid result that means any date, so the
        // two must not be merged.
        if (c.date == nullptr) {
            EXPECT_FALSE(query.ok()) << c.from.toStdString() << " " << c.to.toStdString();
            continue;
        }
        ASSERT_TRUE(query.ok()) << query.failure().reason;
        EXPECT_EQ(query.value().level, VLPacsQuery::Level::Study);
        EXPECT_EQ(key(query.value(), "PatientName"), c.name.toStdString());
        EXPECT_EQ(key(query.value(), "PatientID"), "ID-7");
        EXPECT_EQ(key(query.value(), "StudyDate"), c.date);
        // The modality is typed in either case and sent in capitals, "ct" as "CT".
        EXPECT_EQ(key(query.value(), "ModalitiesInStudy"), c.modality.toUpper().toStdString());
        EXPECT_EQ(key(query.value(), "AccessionNumber"), "ACC1");
        // These two keys are present but empty: they do not narrow the search, they ask the
        // archive to return the values that the results tree needs.
        EXPECT_EQ(key(query.value(), "StudyInstanceUID"), "");
        EXPECT_EQ(key(query.value(), "NumberOfStudyRelatedInstances"), "");
    }
}

// Search fills the tree with the studies found (a match without a study UID
// is left out); expanding a study asks for its series at series level.
TEST(PacsSearchDialog, ShowsStudiesAndTheirSeries)
{
    Archive archive;
    addDicomNode(archive, "Orthanc");
    // Values are in DICOM form: ^ separates the parts of a name, and a backslash separates several
    // values, so the modalities here are CT and SEG. The second match has no study UID, without
    // which its series could not be asked for.
    archive.script->studies = std::vector<VLPacsMatch>{
        match({{"StudyInstanceUID", "1.2.3"}, {"PatientName", "DOE^JANE"}, {"PatientID", "P1"},
               {"StudyDate", "20240301"}, {"ModalitiesInStudy", "CT\\SEG"}, {"StudyDescription", "Chest"},
               {"NumberOfStudyRelatedInstances", "120"}}),
        match({{"PatientName", "NO^UID"}}),
    };
    archive.script->series = std::vector<VLPacsMatch>{
        match({{"SeriesInstanceUID", "1.2.3.1"}, {"SeriesNumber", "2"}, {"Modality", "CT"},
               {"SeriesDescription", "Axial"}, {"NumberOfSeriesRelatedInstances", "118"}}),
        match({{"SeriesInstanceUID", "1.2.3.2"}, {"Modality", "SEG"}, {"NumberOfSeriesRelatedInstances", "2"}}),
    };
    VLPacsSearchDialog dialog(archive.store, scriptedFactory(archive.script));
    dialog.patientNameEdit()->setText("DOE*");
    QSignalSpy searched(&dialog, &VLPacsSearchDialog::searchFinished);
    dialog.searchButton()->click();
    ASSERT_TRUE(waitFor([&] { return searched.count() == 1; }));
    ASSERT_EQ(dialog.results()->topLevelItemCount(), 1);
    QTreeWidgetItem *study = dialog.results()->topLevelItem(0);
    // Pairs each column with the text made from the raw value: DOE^JANE loses its caret, 20240301
    // gains hyphens, and the two modalities are joined by a comma.
    const std::vector<std::pair<int, QString>> shown = {
        {VLPacsSearchDialog::patientColumn, "DOE JANE"}, {VLPacsSearchDialog::idColumn, "P1"},
        {VLPacsSearchDialog::dateColumn, "2024-03-01"},   {VLPacsSearchDialog::modalityColumn, "CT, SEG"},
        {VLPacsSearchDialog::descriptionColumn, "Chest"}, {VLPacsSearchDialog::instancesColumn, "120"}};
    for (const auto &[column, text] : shown)
        EXPECT_EQ(study->text(column), text) << column;
    // Queries are recorded in the order they were sent: 0 is the search and 1, read below, is the
    // request for the series.
    EXPECT_EQ(key(archive.script->queries.at(0), "PatientName"), "DOE*");

    QSignalSpy seriesShown(&dialog, &VLPacsSearchDialog::seriesShown);
    study->setExpanded(true);
    ASSERT_TRUE(waitFor([&] { return seriesShown.count() == 1; }));
    const VLPacsQuery &asked = archive.script->queries.at(1);
    EXPECT_EQ(asked.level, VLPacsQuery::Level::Series);
    EXPECT_EQ(asked.studyUID, "1.2.3");
    ASSERT_EQ(study->childCount(), 2);
    EXPECT_EQ(study->child(0)->text(VLPacsSearchDialog::patientColumn), "Series 2");
    EXPECT_EQ(study->child(0)->text(VLPacsSearchDialog::modalityColumn), "CT");
    EXPECT_EQ(study->child(0)->text(VLPacsSearchDialog::descriptionColumn), "Axial");
    EXPECT_EQ(study->child(0)->text(VLPacsSearchDialog::instancesColumn), "118");
    // The second series came without a number, so it is recognised by the UID kept as item data in
    // column 0 and not by its text.
    EXPECT_EQ(study->child(1)->data(0, VLPacsSearchDialog::seriesRole).toString(), "1.2.3.2");
}

// Only a complete retrieve is handed on to be opened; an incomplete or failed
// one is reported with its counts and reason.
TEST(PacsSearchDialog, OpensOnlyCompleteRetrieves)
{
    // Spells out the counts in the order files, expected, failed, warnings, so that the rows below
    // stay on one line each.
    auto report = [](size_t files, size_t expected, size_t failed, size_t warnings, const char *problem) {
        VLRetrieveReport r;
        r.files = files;
        r.expected = expected;
        r.failed = failed;
        r.warnings = warnings;
        r.problem = problem;
        return r;
    };
    struct Case {
        VLResult<VLRetrieveReport> report;
        bool series; // retrieve the series rather than the study
        bool opened;
        QString message;
    };
    // A retrieve is opened when all expected files arrived and none failed: 3 of 3 opens, even
    // with one warning, while 2 of 3 and 0 of 3 do not. The last row has no report at all, only a
    // failure, and must still end with a message.
    const std::vector<Case> cases = {
        {report(3, 3, 0, 0, ""), false, true, "Retrieved 3 instances."},
        {report(3, 3, 0, 1, "one instance was stored with a warning"), true, true, "1 with warnings"},
        {report(2, 3, 1, 0, "the archive stopped sending"), true, false, "2 of 3 instances arrived, 1 failed"},
        {report(0, 3, 3, 0, "cannot transcode"), false, false, "(cannot transcode)"},
        {VLFailure{"connection refused"}, false, false, "The retrieve failed: connection refused"},
    };
    Archive archive;
    addDicomNode(archive, "Orthanc");
    archive.script->studies = std::vector<VLPacsMatch>{match({{"StudyInstanceUID", "1.2.3"}})};
    archive.script->series = std::vector<VLPacsMatch>{match({{"SeriesInstanceUID", "1.2.3.1"}})};
    VLPacsSearchDialog dialog(archive.store, scriptedFactory(archive.script));
    const std::filesystem::path cacheRoot = archive.dir / "cache";
    // Puts the cache under the temporary folder, where the test can delete it between cases. The
    // path is captured by value, so the maker does not depend on the local variable.
    dialog.setCacheMaker([cacheRoot] { return VLPacsCache(cacheRoot); });
    QSignalSpy searched(&dialog, &VLPacsSearchDialog::searchFinished);
    QSignalSpy seriesShown(&dialog, &VLPacsSearchDialog::seriesShown);
    dialog.searchButton()->click();
    ASSERT_TRUE(waitFor([&] { return searched.count() == 1; }));
    QTreeWidgetItem *study = dialog.results()->topLevelItem(0);
    // The series must be loaded before the loop, since the cases with series set select the
    // study's first child.
    study->setExpanded(true);
    ASSERT_TRUE(waitFor([&] { return seriesShown.count() == 1; }));

    for (const Case &c : cases) {
        // Each case retrieves afresh: a study complete in the cache would be
        // opened from there without asking the archive.
        std::filesystem::remove_all(cacheRoot);
        archive.script->report = c.report;
        // The current item decides what is retrieved: a child row asks for that one series, the
        // top row for the whole study.
        dialog.results()->setCurrentItem(c.series ? study->child(0) : study);
        QSignalSpy opened(&dialog, &VLPacsSearchDialog::retrievedFolder);
        QSignalSpy finished(&dialog, &VLPacsSearchDialog::retrieveFinished);
        dialog.retrieveButton()->click();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.opened);
        EXPECT_EQ(opened.count(), c.opened ? 1 : 0) << c.message.toStdString();
        if (c.opened) {
            // The folder handed on is the study's, named by its UID, even when one series was
            // retrieved. The second argument then tells which series to open, and is empty for a
            // whole study.
            EXPECT_EQ(opened.at(0).at(0).toString().toStdString(), (cacheRoot / "1.2.3").string());
            EXPECT_EQ(opened.at(0).at(1).toString(), c.series ? "1.2.3.1" : "");
        }
        EXPECT_TRUE(dialog.messageLabel()->text().contains(c.message)) << dialog.messageLabel()->text().toStdString();
        const VLRetrieveRequest &asked = archive.script->requests.back();
        EXPECT_EQ(asked.studyUID, "1.2.3");
        EXPECT_EQ(asked.seriesUID.value_or(""), c.series ? "1.2.3.1" : "");
        EXPECT_FALSE(asked.moveTo) << "C-GET unless the node says C-MOVE";
    }
}

// The progress dialog counts instances received of expected; its Cancel
// stops the retrieve, which is reported and not opened. (This node
// retrieves by C-MOVE.)
TEST(PacsSearchDialog, CancelStopsARetrieve)
{
    Archive archive;
    // A storage port makes this a C-MOVE node, so the request recorded at the end must carry the
    // title and port given here.
    addDicomNode(archive, "Orthanc", 11113);
    archive.script->studies = std::vector<VLPacsMatch>{match({{"StudyInstanceUID", "1.2.3"}})};
    archive.script->waitForCancelOf = 5;
    VLPacsSearchDialog dialog(archive.store, scriptedFactory(archive.script));
    const std::filesystem::path cacheRoot = archive.dir / "cache";
    dialog.setCacheMaker([cacheRoot] { return VLPacsCache(cacheRoot); });
    QSignalSpy searched(&dialog, &VLPacsSearchDialog::searchFinished);
    dialog.searchButton()->click();
    ASSERT_TRUE(waitFor([&] { return searched.count() == 1; }));
    dialog.results()->setCurrentItem(dialog.results()->topLevelItem(0));
    QSignalSpy opened(&dialog, &VLPacsSearchDialog::retrievedFolder);
    QSignalSpy finished(&dialog, &VLPacsSearchDialog::retrieveFinished);
    dialog.retrieveButton()->click();
    ASSERT_NE(dialog.retrieveProgress(), nullptr);
    // Waits until an instance has been counted, so that the cancel meets a retrieve that is under
    // way. The progress dialog is fetched anew each time, because it is gone, and the pointer
    // null, once the retrieve has finished.
    ASSERT_TRUE(waitFor([&] { return dialog.retrieveProgress()->labelText().contains("1 of 5"); }));
    dialog.retrieveProgress()->cancel();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(dialog.messageLabel()->text().contains("cancelled")) << dialog.messageLabel()->text().toStdString();
    EXPECT_EQ(dialog.retrieveProgress(), nullptr);
    ASSERT_TRUE(archive.script->requests.back().moveTo);
    EXPECT_EQ(*archive.script->requests.back().moveTo, std::make_pair(std::string("VLMOVE"), uint16_t(11113)));
}

// Cancel stops a search that is still running; the window stays usable.
TEST(PacsSearchDialog, CancelStopsASearch)
{
    Archive archive;
    addDicomNode(archive, "Orthanc");
    // Holds the search open, so the buttons can be checked while it runs. During that time Search
    // is off and Cancel is on, and both must swap back at the end.
    archive.script->findWaitsForCancel = true;
    VLPacsSearchDialog dialog(archive.store, scriptedFactory(archive.script));
    QSignalSpy searched(&dialog, &VLPacsSearchDialog::searchFinished);
    dialog.searchButton()->click();
    EXPECT_FALSE(dialog.searchButton()->isEnabled());
    ASSERT_TRUE(dialog.cancelButton()->isEnabled());
    dialog.cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return searched.count() == 1; }));
    // The signal's argument is false for a search that did not succeed; it is still emitted, so a
    // waiting caller is released.
    EXPECT_FALSE(searched.at(0).at(0).toBool());
    EXPECT_EQ(dialog.messageLabel()->text(), "The search was cancelled.");
    EXPECT_TRUE(dialog.searchButton()->isEnabled());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
}

// A node whose secret the secret store cannot give asks for it each time and
// hands what was typed to the client; declining stops the search.
TEST(PacsSearchDialog, AsksForASecretTheStoreCannotGive)
{
    Archive archive;
    VLPacsNode node;
    node.kind = VLPacsNode::Kind::Web;
    node.name = "Web";
    node.baseUrl = "http://127.0.0.1:8042/dicom-web";
    node.auth = VLPacsNode::Auth::Basic;
    node.user = "reader";
    ASSERT_TRUE(archive.store->save(node).ok());
    VLPacsSearchDialog dialog(archive.store, scriptedFactory(archive.script));
    int asked = 0;
    std::optional<std::string> answer = "typed-password";
    // Replaces the prompt that would otherwise wait for a person. It captures by reference, so the
    // test can count the calls and change the answer between two searches.
    dialog.setSecretPrompt([&](const VLPacsNode &, const std::string &) {
        ++asked;
        return answer;
    });
    QSignalSpy searched(&dialog, &VLPacsSearchDialog::searchFinished);
    dialog.search();
    ASSERT_TRUE(waitFor([&] { return searched.count() == 1; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(archive.script->nodes.back().secret, "typed-password");

    // An empty optional means that the user declined. The next search asks again, which shows that
    // the typed password was not remembered. It is checked without waiting, since it stops inside
    // search() before a client is made.
    answer.reset();
    dialog.search();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(archive.script->nodes.size(), 1u) << "no client without a secret";
    EXPECT_TRUE(dialog.messageLabel()->text().contains("No password"));
}
