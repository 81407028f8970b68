// The DICOMweb client against a real Orthanc (run through with-orthanc.sh):
// QIDO-RS at study and series level with wildcards and date ranges, WADO-RS
// of a series kept in its JPEG-LS transfer syntax, and a retrieve cancelled
// part-way that leaves only whole files under final names.

#include "TempDir.h"
#include "VLDicomWebClient.h"
#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Series and instance UIDs are built by appending to the study's, so a UID in a failure message
// shows where it belongs. Study A has a CT and an MR series, study B a single instance, and study
// C one long series.
const std::string studyA = "1.2.826.0.1.3680043.9.7002.1";
const std::string studyB = "1.2.826.0.1.3680043.9.7002.2";
const std::string studyC = "1.2.826.0.1.3680043.9.7002.3";
const std::string seriesCt = studyA + ".1";
const std::string seriesLs = studyA + ".2";
const std::string seriesMany = studyC + ".1";
// Enough instances that a retrieve cancelled at the first one still has many to go.
constexpr size_t manyInstances = 40;

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    // getenv returns null for a variable that is not set, and a std::string must not be built from
    // null. Unset and empty variables therefore look the same to the callers.
    return value ? value : "";
}

bool upload(const std::filesystem::path &file)
{
    QProcess curl;
    // With -f curl exits with an error code when the server answers with an HTTP error, which is
    // what the return value relies on. The bare Expect: header stops curl from asking for leave
    // before it sends a larger body.
    curl.start("curl", {"-sf", "-o", "/dev/null", "-X", "POST", "-H", "Expect:", "--data-binary",
                        "@" + QString::fromStdString(file.string()),
                        QString::fromStdString(env("VL_ORTHANC_REST") + "/instances")});
    // The order matters: the exit code means something only once the process has finished, and
    // finished normally. A curl that is missing or takes over 30 seconds fails at the first test.
    return curl.waitForFinished(30000) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

std::string field(const VLPacsMatch &match, const std::string &keyword)
{
    for (const auto &[key, value] : match.fields)
        if (key == keyword)
            return value;
    // A text of its own keeps a field missing from the match apart from one that is there without
    // a value.
    return "(absent)";
}

// The studies are uploaded once for the suite and then only read. Without an archive in the
// environment nothing is uploaded and each test skips itself. If an upload failed, each test fails
// in SetUp instead of on confusing query results.
class DicomWebOrthanc : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        webtest::ensureCoreApplication();
        if (env("VL_ORTHANC_WEB").empty())
            return;
        // The files are needed only until they are uploaded, and the folder goes away when this
        // function returns.
        TempDir dir;
        std::vector<webtest::Instance> instances;
        // Three CT instances here and two MR below make up the counts of 5, 3 and 2 that the
        // queries expect.
        for (int i = 1; i <= 3; ++i) {
            webtest::Instance ct;
            ct.study = studyA;
            ct.series = seriesCt;
            ct.sop = seriesCt + "." + std::to_string(i);
            instances.push_back(ct);
        }
        for (int i = 1; i <= 2; ++i) {
            webtest::Instance mr;
            mr.study = studyA;
            mr.series = seriesLs;
            mr.sop = seriesLs + "." + std::to_string(i);
            mr.modality = "MR";
            mr.size = 32;
            // These are stored compressed, so the retrieve test can tell whether the transfer
            // syntax came through unchanged.
            mr.xfer = EXS_JPEGLSLossless;
            instances.push_back(mr);
        }
        webtest::Instance other;
        other.study = studyB;
        other.series = studyB + ".1";
        other.sop = studyB + ".1.1";
        other.patientName = "ROE^RICHARD";
        other.patientId = "VL-2";
        // The only study dated 2023, which is what the date ranges in the queries tell apart.
        other.studyDate = "20230101";
        instances.push_back(other);
        for (size_t i = 1; i <= manyInstances; ++i) {
            webtest::Instance many;
            many.study = studyC;
            many.series = seriesMany;
            many.sop = seriesMany + "." + std::to_string(i);
            many.patientName = "POE^EDGAR";
            many.size = 128;
            instances.push_back(many);
        }
        for (size_t i = 0; i < instances.size(); ++i) {
            const auto file = dir / (std::to_string(i) + ".dcm");
            webtest::writeInstance(instances[i], file);
            // The flag ends up true only if the last upload succeeded, and the loop stops at the
            // first failure, so true means that all instances arrived.
            uploaded_ = upload(file);
            if (!uploaded_)
                return;
        }
    }

    void SetUp() override
    {
        // This must come before the check of uploaded_, which is also false when there is no
        // archive and would turn the skip into a failure.
        if (env("VL_ORTHANC_WEB").empty())
            GTEST_SKIP() << "no archive: run through tests/net/with-orthanc.sh";
        ASSERT_TRUE(uploaded_) << "uploading the fixtures to Orthanc failed";
        node_.kind = VLPacsNode::Kind::Web;
        node_.baseUrl = env("VL_ORTHANC_WEB");
    }

    static std::set<std::string> studies(const std::vector<VLPacsMatch> &matches)
    {
        // A set, because the order in which the archive lists its matches is not fixed.
        std::set<std::string> uids;
        for (const VLPacsMatch &match : matches)
            uids.insert(field(match, "StudyInstanceUID"));
        return uids;
    }

    VLPacsNode node_;
    // GoogleTest makes a new fixture object for each test, so the test that sets this flag does
    // not cancel the others.
    VLCancelFlag cancel_{false};
    static bool uploaded_;
};
bool DicomWebOrthanc::uploaded_ = false;

} // namespace

TEST_F(DicomWebOrthanc, Echo)
{
    const auto ms = VLDicomWebClient(node_).echo(cancel_);
    ASSERT_TRUE(ms.ok()) << ms.failure().reason;
    EXPECT_GE(ms.value(), 0.0);
}

TEST_F(DicomWebOrthanc, FindStudiesByNameAndDate)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        std::set<std::string> studies;
    };
    // A question mark stands for one character, so ?OE* finds DOE, ROE and POE. The pattern *E*
    // fits all three names as well, and the 2024 range then drops study B. A range without a
    // start, as in -20231231, takes everything up to that day.
    const std::vector<Case> cases = {
        {{{"PatientName", "DOE*"}}, {studyA}},
        {{{"PatientName", "?OE*"}}, {studyA, studyB, studyC}},
        {{{"PatientName", "*E*"}, {"StudyDate", "20240101-20241231"}}, {studyA, studyC}},
        {{{"StudyDate", "-20231231"}}, {studyB}},
        {{{"PatientID", "VL-2"}}, {studyB}},
        {{{"PatientName", "NOBODY*"}}, {}},
    };
    for (const Case &c : cases) {
        VLPacsQuery query;
        query.keys = c.keys;
        const auto matches = VLDicomWebClient(node_).find(query, cancel_);
        ASSERT_TRUE(matches.ok()) << matches.failure().reason;
        EXPECT_EQ(studies(matches.value()), c.studies) << c.keys.front().first << "=" << c.keys.front().second;
    }

    VLPacsQuery query;
    query.keys = {{"StudyInstanceUID", studyA}, {"PatientSex", ""}};
    const auto matches = VLDicomWebClient(node_).find(query, cancel_);
    ASSERT_TRUE(matches.ok() && matches.value().size() == 1u);
    const VLPacsMatch &match = matches.value().front();
    EXPECT_EQ(field(match, "PatientName"), "DOE^JANE");
    EXPECT_EQ(field(match, "StudyDate"), "20240315");
    // All instances of the study are counted, over both series: 3 CT and 2 MR.
    EXPECT_EQ(field(match, "NumberOfStudyRelatedInstances"), "5");
    // The study has two modalities joined into one text, so MR is looked for within it and their
    // order is left open.
    EXPECT_NE(field(match, "ModalitiesInStudy").find("MR"), std::string::npos);
    EXPECT_EQ(field(match, "PatientSex"), ""); // asked for, so present, though the study has none
}

TEST_F(DicomWebOrthanc, FindSeriesOfAStudy)
{
    VLPacsQuery query;
    query.level = VLPacsQuery::Level::Series;
    query.studyUID = studyA;
    const auto all = VLDicomWebClient(node_).find(query, cancel_);
    ASSERT_TRUE(all.ok()) << all.failure().reason;
    ASSERT_EQ(all.value().size(), 2u);
    // Each series is put into one text of UID, modality and count, so one comparison of sets
    // checks all three without relying on the order of the answer.
    std::set<std::string> seen;
    for (const VLPacsMatch &match : all.value())
        seen.insert(field(match, "SeriesInstanceUID") + " " + field(match, "Modality") + " " +
                    field(match, "NumberOfSeriesRelatedInstances"));
    EXPECT_EQ(seen, (std::set<std::string>{seriesCt + " CT 3", seriesLs + " MR 2"}));

    // The query keeps its level and study, so the key narrows the same search from two series to
    // one.
    query.keys = {{"Modality", "MR"}};
    const auto mr = VLDicomWebClient(node_).find(query, cancel_);
    ASSERT_TRUE(mr.ok()) << mr.failure().reason;
    // This has to stop the test on any other count, since front() on an empty list is undefined.
    ASSERT_EQ(mr.value().size(), 1u);
    EXPECT_EQ(field(mr.value().front(), "SeriesInstanceUID"), seriesLs);
}

TEST_F(DicomWebOrthanc, RetrieveKeepsTransferSyntaxAndNamesBySopInstanceUid)
{
    // Without a series the whole study is retrieved. EXS_Unknown means that the transfer syntax is
    // not compared, as the study mixes a compressed series with one written in the default syntax.
    struct Case {
        std::optional<std::string> series;
        std::vector<std::string> sops;
        E_TransferSyntax xfer;
    };
    const std::vector<Case> cases = {
        {seriesLs, {seriesLs + ".1", seriesLs + ".2"}, EXS_JPEGLSLossless},
        {std::nullopt, {seriesCt + ".1", seriesCt + ".2", seriesCt + ".3", seriesLs + ".1", seriesLs + ".2"},
         EXS_Unknown},
    };
    for (const Case &c : cases) {
        TempDir out;
        VLRetrieveRequest request;
        request.studyUID = studyA;
        request.seriesUID = c.series;
        request.dir = out / "study";
        // Each progress call overwrites these two, so after the retrieve they hold the last call,
        // which has to report everything as received.
        size_t lastReceived = 0, lastExpected = 0;
        const auto report = VLDicomWebClient(node_).retrieve(
            request, [&](size_t received, size_t expected) { lastReceived = received, lastExpected = expected; },
            cancel_);
        ASSERT_TRUE(report.ok()) << report.failure().reason;
        EXPECT_TRUE(report.value().complete()) << report.value().problem;
        EXPECT_EQ(report.value().files, c.sops.size());
        EXPECT_EQ(report.value().expected, c.sops.size());
        EXPECT_EQ(lastReceived, c.sops.size());
        EXPECT_EQ(lastExpected, c.sops.size());
        std::vector<std::string> names;
        for (const std::string &sop : c.sops)
            names.push_back(sop + ".dcm");
        // The vectors are compared element by element, so the expected names have to be in sorted
        // order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(webtest::namesIn(request.dir), names);
        for (const std::string &sop : c.sops) {
            E_TransferSyntax xfer = EXS_Unknown;
            // The call also hands back the transfer syntax found in the file, which is compared
            // just below for the compressed series.
            EXPECT_TRUE(webtest::readsWhole(request.dir / (sop + ".dcm"), sop, &xfer)) << sop;
            if (c.xfer != EXS_Unknown) {
                EXPECT_EQ(xfer, c.xfer) << sop;
            }
        }
    }
}

TEST_F(DicomWebOrthanc, CancelledRetrieveLeavesOnlyWholeFiles)
{
    TempDir out;
    VLRetrieveRequest request;
    request.studyUID = studyC;
    request.seriesUID = seriesMany;
    request.dir = out / "study";
    // Cancel as the first instance is filed, as the Cancel button would mid-stream.
    const auto report = VLDicomWebClient(node_).retrieve(
        request, [&](size_t received, size_t) { if (received >= 1) cancel_ = true; }, cancel_);
    // Being cancelled is not a failure: the retrieve still returns a report, with cancelled set
    // and the files filed so far counted.
    ASSERT_TRUE(report.ok()) << report.failure().reason;
    EXPECT_TRUE(report.value().cancelled);
    EXPECT_FALSE(report.value().complete());
    // The flag is set only when an instance has been received, so at least one file must be there.
    // Fewer than 40 shows that the retrieve really stopped early.
    EXPECT_GE(report.value().files, 1u);
    EXPECT_LT(report.value().files, manyInstances);
    const std::vector<std::string> names = webtest::namesIn(request.dir);
    // As many names as filed instances means that no temporary or half-written file was left
    // behind.
    EXPECT_EQ(names.size(), report.value().files);
    for (const std::string &name : names) {
        // The length is tested first, since size() - 4 would wrap around to a huge number for a
        // shorter name.
        ASSERT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".dcm") << name;
        EXPECT_TRUE(webtest::readsWhole(request.dir / name, name.substr(0, name.size() - 4))) << name;
    }
}
