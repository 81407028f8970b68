// The DICOM networking client against a real Orthanc (run through
// with-orthanc.sh): echo, find, C-GET kept compressed, C-MOVE to our own
// storage service, cancellation, a broken UID, the cache limit, the archive
// stopping mid-retrieve, and the command-line modes.

#include "OrthancSupport.h"
#include "TempDir.h"
#include "VLPacsCache.h"
#include "VLPacsClient.h"
#include "VLPacsFetch.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <unistd.h>
#include <set>

namespace fs = std::filesystem;

namespace {

// Each constant serves twice: the suite setup writes and uploads fixtures under these UIDs, and
// the tests then search, retrieve and compare with them. Every series UID is its study's UID plus
// ".1", and each study holds that one series.
const char *const jlsStudy = "1.2.826.0.1.3680043.9.7001.1";
const char *const jlsSeries = "1.2.826.0.1.3680043.9.7001.1.1";
const char *const j2kStudy = "1.2.826.0.1.3680043.9.7001.2";
const char *const j2kSeries = "1.2.826.0.1.3680043.9.7001.2.1";
const char *const bigStudy = "1.2.826.0.1.3680043.9.7001.3";
const char *const bigSeries = "1.2.826.0.1.3680043.9.7001.3.1";
const char *const badStudy = "1.2.826.0.1.3680043.9.7001.4";
const char *const badSeries = "1.2.826.0.1.3680043.9.7001.4.1";
// Large enough that a retrieve interrupted at the third instance can still end short of the total,
// even if some further instances were already on their way.
constexpr size_t bigInstances = 40;

// Without a series the request covers the whole study. The folder is left empty by the tests that
// go through VLPacsFetch, which keeps the files in its cache and names the folder in its result.
VLRetrieveRequest retrieveOf(const std::string &study, const std::optional<std::string> &series,
                             const fs::path &dir = {})
{
    VLRetrieveRequest request;
    request.studyUID = study;
    request.seriesUID = series;
    request.dir = dir;
    return request;
}

// VL_ORTHANC_DICOM must be set before this is called, since a missing variable becomes an empty
// address and the parse result is unwrapped unchecked. The fixture's SetUp sees to that for its
// tests, and ArchiveStops checks for itself. Each call parses a new node, so a test may alter its
// own.
VLPacsNode archive(const std::string &callingAE = "VLVIEW")
{
    return VLPacsNode::parse(orthanc::env("VL_ORTHANC_DICOM").value_or(""), callingAE).value();
}

// Counts every regular file directly in the folder, whatever its name or content, so a stray
// temporary file upsets the tests that compare counts. Subfolders are not entered, the order is
// unspecified, and a folder that does not exist makes the iterator throw.
std::vector<std::string> dicomFiles(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    return names;
}

// No temporary file left, and every file under a final name is whole.
void expectOnlyWholeFiles(const fs::path &dir)
{
    for (const std::string &name : dicomFiles(dir)) {
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test: ".incoming1" gives 0 and fails, while "a.incoming" gives npos and passes.
        EXPECT_EQ(name.rfind(".incoming", 0), std::string::npos) << name;
        DcmFileFormat file;
        EXPECT_TRUE(file.loadFile((dir / name).c_str()).good()) << name;
    }
}

// The uploads are made once for the suite and kept in static members, because gtest builds a new
// fixture object for each test. The tests only read from this archive; the one that kills its
// archive is therefore outside this fixture.
class DimseOrthanc : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OFLog::configure(OFLogger::WARN_LOG_LEVEL);
        if (!orthanc::env("VL_ORTHANC_DICOM"))
            return;
        // Held by pointer so that the folder lives from the suite's setup to its teardown, longer
        // than any single fixture object.
        fixtures_ = new TempDir;
        const TempDir &dir = *fixtures_;
        using orthanc::SeriesFixture;
        // The uploads are chained with &&, so the first failure skips the rest and leaves
        // uploaded_ false, which then fails each test in SetUp. Two series are stored compressed,
        // as JPEG-LS and JPEG 2000, so that a retrieve can be checked for keeping the syntax; the
        // big one is uncompressed and has 64 in place of 32 as its size.
        uploaded_ =
            orthanc::upload(orthanc::writeSeries(dir / "jls", SeriesFixture{"DOE^JOHN", "20240115", jlsStudy, jlsSeries,
                                                                        4, EXS_JPEGLSLossless, 32, std::nullopt})) &&
            orthanc::upload(orthanc::writeSeries(dir / "j2k", SeriesFixture{"SMITH^ANN", "20231201", j2kStudy,
                                                                        j2kSeries, 4, EXS_JPEG2000LosslessOnly, 32, std::nullopt})) &&
            orthanc::upload(orthanc::writeSeries(dir / "big", SeriesFixture{"ROE^BIG", "20220301", bigStudy, bigSeries,
                                                                        bigInstances, EXS_LittleEndianExplicit, 64, std::nullopt}));
        // An instance whose SOP Instance UID would climb out of the folder.
        SeriesFixture bad{"BAD^UID", "20210101", badStudy, badSeries, 2, EXS_LittleEndianExplicit, 32, std::nullopt};
        // Only the first of the two instances gets the broken UID. The other stays valid, so the
        // test can see that one bad instance does not cost the good one.
        bad.firstSOPInstanceUID = "1.2.3/../../4";
        // Kept apart from uploaded_ because an archive may rightly refuse such an instance. That
        // skips the one test that needs it instead of failing the whole suite.
        badUploaded_ = orthanc::upload(orthanc::writeSeries(dir / "bad", bad));
    }
    static void TearDownTestSuite()
    {
        // When no archive was configured the pointer is still null, and deleting null does
        // nothing.
        delete fixtures_;
        fixtures_ = nullptr;
    }
    void SetUp() override
    {
        // This has to come before the upload check: without an archive the setup returned early
        // with uploaded_ still false, and the tests would be reported as failed, not skipped.
        if (!orthanc::env("VL_ORTHANC_DICOM"))
            GTEST_SKIP() << "no archive: run through tests/net/with-orthanc.sh";
        ASSERT_TRUE(uploaded_) << "the fixtures could not be uploaded to Orthanc";
    }

    static inline TempDir *fixtures_ = nullptr;
    static inline bool uploaded_ = false;
    static inline bool badUploaded_ = false;
    // Passed wherever a test wants no cancellation; no test sets it. Tests that do cancel use a
    // flag of their own.
    VLCancelFlag never_{false};
};

TEST_F(DimseOrthanc, EchoSaysHowLongOrExactlyWhyNot)
{
    struct Case {
        std::string node;
        const char *error; // nullptr: answered
    };
    // One case per stage of connecting: an answered echo, an association rejected for its called
    // AE title, and a TCP connection refused on a port where nothing listens. The error is matched
    // as a part of the reason, so text around it may change.
    const Case cases[] = {
        {orthanc::env("VL_ORTHANC_DICOM").value(), nullptr},
        {"dicom://NOT_ORTHANC@127.0.0.1:4242", "Called AE Title Not Recognized"},
        {"dicom://ORTHANC@127.0.0.1:4299", "cannot connect to 127.0.0.1:4299: connection refused"},
    };
    for (const Case &c : cases) {
        const VLResult<double> ms = VLPacsClient::make(VLPacsNode::parse(c.node).value())->echo(never_);
        // Must stop the test on a mismatch, because the next lines read failure() or value()
        // depending on which one the case expects.
        ASSERT_EQ(ms.ok(), c.error == nullptr) << c.node;
        if (c.error)
            EXPECT_NE(ms.failure().reason.find(c.error), std::string::npos) << ms.failure().reason;
        else
            EXPECT_GT(ms.value(), 0.0);
        // Searching and retrieving fail the same way, with the same words.
        if (c.error) {
            const auto client = VLPacsClient::make(VLPacsNode::parse(c.node).value());
            const auto found = client->find(VLPacsQuery{}, never_);
            ASSERT_FALSE(found.ok());
            EXPECT_NE(found.failure().reason.find(c.error), std::string::npos) << found.failure().reason;
            TempDir dir;
            const auto got = client->retrieve(retrieveOf(jlsStudy, std::nullopt, dir / "out"), {}, never_);
            // An association that never opened makes the whole result a failure. A retrieve that
            // breaks off later gives an ok result with an incomplete report instead, as the cancel
            // and ArchiveStops tests expect.
            ASSERT_FALSE(got.ok());
            EXPECT_NE(got.failure().reason.find(c.error), std::string::npos) << got.failure().reason;
        }
    }
}

TEST_F(DimseOrthanc, TlsToAPlainPortFailsAsATlsError)
{
    // Trusting any certificate only relaxes the check of a certificate. The port here offers none,
    // so both settings must fail, and neither may fall back to an unencrypted association.
    for (const bool trustAnyCertificate : {false, true}) {
        VLPacsNode node = archive();
        node.tls = true;
        node.trustUntrustedCertificate = trustAnyCertificate;
        const auto client = VLPacsClient::make(node);
        const VLResult<double> ms = client->echo(never_);
        ASSERT_FALSE(ms.ok());
        EXPECT_NE(ms.failure().reason.find("TLS"), std::string::npos) << ms.failure().reason;
        VLPacsQuery query;
        const auto found = client->find(query, never_);
        ASSERT_FALSE(found.ok());
        EXPECT_NE(found.failure().reason.find("TLS"), std::string::npos) << found.failure().reason;
    }
}

// A second archive in the namespace that speaks TLS only, with a
// self-signed certificate: refused unless the node trusts any certificate.
TEST_F(DimseOrthanc, TlsArchiveWithAnUntrustedCertificate)
{
    TempDir dir;
    const std::string key = (dir / "key.pem").string(), certificate = (dir / "cert.pem").string();
    // Makes a self-signed certificate with an unencrypted key (-nodes), so the server can load it
    // without a passphrase. Both files must exist before the archive starts, hence the check of
    // the exit status.
    ASSERT_EQ(orthanc::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                            certificate, "-days", "2", "-subj", "/CN=127.0.0.1"})
                  .status,
              0);
    // The stream is a temporary that is destroyed at the end of this statement, so the
    // configuration is flushed and closed before Orthanc reads it. The ports differ from the 4242
    // of the first archive, which is still running, and no certificate is demanded of the client.
    std::ofstream(dir / "tls.json") << "{\"Name\": \"tls\", \"StorageDirectory\": \"" << (dir / "storage").string()
                                    << "\", \"IndexDirectory\": \"" << (dir / "storage").string()
                                    << "\", \"HttpPort\": 8043, \"DicomPort\": 4243, \"DicomAet\": \"ORTHANC\","
                                    << " \"DicomTlsEnabled\": true, \"DicomTlsCertificate\": \"" << certificate
                                    << "\", \"DicomTlsPrivateKey\": \"" << key << "\", \"DicomTlsTrustedCertificates\": \""
                                    << certificate << "\", \"DicomTlsRemoteCertificateRequired\": false,"
                                    << " \"DicomAlwaysAllowEcho\": true}\n";
    // Declared after dir and therefore destroyed before it, while the storage folder and the key
    // files are still there.
    orthanc::Background tlsArchive({"Orthanc", (dir / "tls.json").string()});
    VLPacsNode node = VLPacsNode::parse("dicom://ORTHANC@127.0.0.1:4243").value();
    node.tls = true;
    node.trustUntrustedCertificate = true;
    // Starts as a failure so that the loop below makes at least one attempt.
    VLResult<double> trusted = VLFailure{};
    // At most 200 attempts with a pause of 100 ms after each failure: about 20 seconds of waiting,
    // plus the time the echoes take.
    for (int attempt = 0; attempt < 200 && !trusted.ok(); ++attempt) { // until it listens
        trusted = VLPacsClient::make(node)->echo(never_);
        if (!trusted.ok())
            ::usleep(100000);
    }
    ASSERT_TRUE(trusted.ok()) << trusted.failure().reason;
    // The trust setting is the only thing changed since the echo that just succeeded, so the
    // refusal can be put down to the certificate and not to an archive that is still starting.
    node.trustUntrustedCertificate = false;
    const VLResult<double> refused = VLPacsClient::make(node)->echo(never_);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.failure().reason.find("TLS"), std::string::npos) << refused.failure().reason;
}

TEST_F(DimseOrthanc, FindsStudiesByWildcardAndDateRange)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        std::set<std::string> patients;
    };
    // In the third case both keys are needed: the open range from 20220101 also admits SMITH^ANN
    // of 20231201, and only "*O*" rules that name out, leaving DOE^JOHN and ROE^BIG. The last case
    // shows that finding nothing is an ok result with no matches, not a failure.
    const Case cases[] = {
        {{{"PatientName", "DO*"}}, {"DOE^JOHN"}},
        {{{"StudyDate", "20230101-20231231"}}, {"SMITH^ANN"}},
        {{{"StudyDate", "20220101-"}, {"PatientName", "*O*"}}, {"DOE^JOHN", "ROE^BIG"}},
        {{{"PatientName", "NOBODY*"}}, {}},
    };
    const auto client = VLPacsClient::make(archive());
    for (const Case &c : cases) {
        VLPacsQuery query;
        query.keys = c.keys;
        // An empty value restricts nothing and only asks for the attribute to be returned. It is
        // added last, which is why the check below looks for it at the back of the fields.
        query.keys.emplace_back("StudyTime", "");
        const auto matches = client->find(query, never_);
        ASSERT_TRUE(matches.ok()) << matches.failure().reason;
        // A set, since the archive may answer in any order. Comparing it whole also catches a
        // patient who should not have matched.
        std::set<std::string> patients;
        for (const VLPacsMatch &match : matches.value()) {
            patients.insert(match.field("PatientName"));
            EXPECT_FALSE(match.field("StudyInstanceUID").empty());
            EXPECT_EQ(match.fields.back().first, "StudyTime"); // asked-for keywords come back too
        }
        EXPECT_EQ(patients, c.patients) << c.keys.front().first << "=" << c.keys.front().second;
    }
}

TEST_F(DimseOrthanc, FindsTheSeriesOfAStudy)
{
    VLPacsQuery query;
    query.level = VLPacsQuery::Level::Series;
    query.studyUID = bigStudy;
    const auto matches = VLPacsClient::make(archive())->find(query, never_);
    ASSERT_TRUE(matches.ok()) << matches.failure().reason;
    // Guards the access to the first match below, and shows that the study UID kept the other
    // studies' series out.
    ASSERT_EQ(matches.value().size(), 1u);
    const VLPacsMatch &series = matches.value()[0];
    EXPECT_EQ(series.field("SeriesInstanceUID"), bigSeries);
    EXPECT_EQ(series.field("Modality"), "CT");
    EXPECT_EQ(series.field("SeriesDescription"), "fixture");
    EXPECT_EQ(series.field("NumberOfSeriesRelatedInstances"), std::to_string(bigInstances));
}

TEST_F(DimseOrthanc, CancelledFindSaysSo)
{
    // Set before the call, so this covers a find that is cancelled from the outset. A find reports
    // this as a failure, whereas a cancelled retrieve returns a report, because it may have files
    // to show.
    const VLCancelFlag cancelled{true};
    const auto matches = VLPacsClient::make(archive())->find(VLPacsQuery{}, cancelled);
    ASSERT_FALSE(matches.ok());
    EXPECT_EQ(matches.failure().reason, "cancelled");
}

TEST_F(DimseOrthanc, FindRefusesAnUnknownKeyword)
{
    VLPacsQuery query;
    query.keys = {{"NoSuchKeyword", "x"}};
    const auto matches = VLPacsClient::make(archive())->find(query, never_);
    ASSERT_FALSE(matches.ok());
    EXPECT_NE(matches.failure().reason.find("NoSuchKeyword"), std::string::npos);
}

TEST_F(DimseOrthanc, RetrievesCompressedSeriesAsTheyAreStored)
{
    struct Case {
        const char *study;
        const char *series;
        const char *syntax;
        bool move;
    };
    // Each compressed syntax is fetched by C-GET and by C-MOVE. The third case has no series and
    // so moves the whole study, which still comes to 4 files as the study has one series.
    const Case cases[] = {
        {jlsStudy, jlsSeries, UID_JPEGLSLosslessTransferSyntax, false},
        {j2kStudy, j2kSeries, UID_JPEG2000LosslessOnlyTransferSyntax, false},
        {j2kStudy, nullptr, UID_JPEG2000LosslessOnlyTransferSyntax, true},
        {jlsStudy, jlsSeries, UID_JPEGLSLosslessTransferSyntax, true},
    };
    for (const Case &c : cases) {
        TempDir dir;
        VLRetrieveRequest request;
        request.studyUID = c.study;
        // A null pointer must not reach the optional string: constructing a std::string from null
        // is undefined behaviour.
        if (c.series)
            request.seriesUID = c.series;
        request.dir = dir / "out";
        // A C-MOVE request names only the destination's AE title, and the archive looks up the
        // address in its own configuration. The title and port here must therefore agree with what
        // the archive was given for VLMOVE.
        if (c.move)
            request.moveTo = std::make_pair(std::string("VLMOVE"), uint16_t(11113));
        // The callback only has to have run at least once and to end with the right total; how
        // often it is called is left open.
        size_t calls = 0, lastExpected = 0;
        const auto report = VLPacsClient::make(archive())
                                ->retrieve(request, [&](size_t, size_t expected) { ++calls, lastExpected = expected; },
                                           never_);
        ASSERT_TRUE(report.ok()) << report.failure().reason;
        EXPECT_TRUE(report.value().complete()) << report.value().problem;
        EXPECT_EQ(report.value().files, 4u);
        EXPECT_EQ(report.value().expected, 4u);
        EXPECT_GT(calls, 0u);
        EXPECT_EQ(lastExpected, 4u);
        const std::vector<std::string> names = dicomFiles(request.dir);
        ASSERT_EQ(names.size(), 4u);
        for (const std::string &name : names)
            EXPECT_EQ(orthanc::transferSyntaxOf(request.dir / name), c.syntax) << name << (c.move ? " moved" : "");
    }
}

TEST_F(DimseOrthanc, CancelMidRetrieveLeavesOnlyWholeFiles)
{
    TempDir dir;
    VLCancelFlag cancel{false};
    const VLRetrieveRequest request = retrieveOf(bigStudy, bigSeries, dir / "out");
    // The progress callback sets the very flag the retrieve is watching once three instances have
    // arrived, and the "cancel ||" keeps it set on later calls. More instances may land before the
    // client stops, so the checks ask for fewer than 40 files and not for exactly three.
    const auto report = VLPacsClient::make(archive())->retrieve(
        request, [&](size_t received, size_t) { cancel = cancel || received >= 3; }, cancel);
    ASSERT_TRUE(report.ok()) << report.failure().reason;
    EXPECT_TRUE(report.value().cancelled);
    EXPECT_FALSE(report.value().complete());
    EXPECT_LT(report.value().files, bigInstances);
    // Ties the report to the disk: files that arrived whole are kept after a cancel, and a
    // leftover temporary file would make the two counts differ.
    EXPECT_EQ(dicomFiles(request.dir).size(), report.value().files);
    expectOnlyWholeFiles(request.dir);
}

TEST_F(DimseOrthanc, RefusesAnInstanceWhoseUidIsNotAUid)
{
    if (!badUploaded_)
        GTEST_SKIP() << "Orthanc refused the instance with the broken UID itself";
    TempDir dir;
    const VLRetrieveRequest request = retrieveOf(badStudy, std::nullopt, dir / "out");
    const auto report = VLPacsClient::make(archive())->retrieve(request, {}, never_);
    ASSERT_TRUE(report.ok()) << report.failure().reason;
    EXPECT_FALSE(report.value().complete());
    EXPECT_GE(report.value().failed, 1u);
    // The broken UID, joined to the request's folder "out", would resolve to a path directly in
    // dir: out/1.2.3/../../4 is dir/4. That is why the parent folder is counted below as well as
    // "out".
    EXPECT_EQ(report.value().files, 1u);
    // Nothing written anywhere but the one good file in the folder.
    EXPECT_EQ(dicomFiles(dir.path()).size(), 0u);
    EXPECT_EQ(dicomFiles(request.dir).size(), 1u);
    expectOnlyWholeFiles(request.dir);
}

TEST_F(DimseOrthanc, FetchServesACompleteSeriesFromTheCache)
{
    TempDir dir;
    VLPacsCache cache(dir.path());
    const auto client = VLPacsClient::make(archive());
    const VLRetrieveRequest request = retrieveOf(jlsStudy, jlsSeries);
    const auto first = VLPacsFetch::fetch(*client, cache, request, {}, never_);
    ASSERT_TRUE(first.ok()) << first.failure().reason;
    EXPECT_FALSE(first.value().fromCache);
    EXPECT_TRUE(first.value().report.complete());
    EXPECT_EQ(first.value().folder, dir / jlsStudy);
    // This record is what lets the second fetch below be served without the archive; it is asked
    // for by study and series together.
    EXPECT_TRUE(cache.isComplete(jlsStudy, std::string(jlsSeries)));
    // An archive that no longer answers does not matter to a complete series.
    auto gone = VLPacsClient::make(VLPacsNode::parse("dicom://ORTHANC@127.0.0.1:4299").value());
    // Nothing listens on port 4299, so any attempt to reach the archive would fail with a refused
    // connection. An ok result can only have come from the cache.
    const auto second = VLPacsFetch::fetch(*gone, cache, request, {}, never_);
    ASSERT_TRUE(second.ok()) << second.failure().reason;
    EXPECT_TRUE(second.value().fromCache);
}

TEST_F(DimseOrthanc, RefusesARetrievePastTheCacheLimit)
{
    TempDir dir;
    // The limit is 65,536 bytes. The 40 instances would have to average under 1,639 bytes each to
    // fit, so the retrieve has to be stopped on the way.
    VLPacsCache cache(dir.path(), 64 * 1024);
    const auto client = VLPacsClient::make(archive());
    const auto fetched =
        VLPacsFetch::fetch(*client, cache, retrieveOf(bigStudy, bigSeries), {}, never_);
    // Running into the limit is not a failure of the fetch: the result is ok, and the report
    // carries the problem and stays incomplete. The series must then not count as complete, or a
    // later fetch would serve a part of it as the whole.
    ASSERT_TRUE(fetched.ok()) << fetched.failure().reason;
    EXPECT_FALSE(fetched.value().report.complete());
    EXPECT_NE(fetched.value().report.problem.find("cache limit"), std::string::npos)
        << fetched.value().report.problem;
    EXPECT_FALSE(cache.isComplete(bigStudy, std::string(bigSeries)));
    EXPECT_LE(cache.sizeBytes(), cache.limitBytes());
}

TEST_F(DimseOrthanc, CommandLineModes)
{
    const std::optional<std::string> vlview = orthanc::env("VLVIEW_BINARY");
    if (!vlview)
        GTEST_SKIP() << "VLVIEW_BINARY is not set (the vlview executable is built with the windows)";
    TempDir dir;
    const std::string node = orthanc::env("VL_ORTHANC_DICOM").value();
    // Throws if the variable is missing, so VL_ORTHANC_WEB has to be set whenever VLVIEW_BINARY
    // is.
    const std::string web = orthanc::env("VL_ORTHANC_WEB").value();
    // Points the program at an empty cache and configuration, so the user's own are neither read
    // nor cleared, and the cache's location is known for the checks below.
    const std::vector<std::string> environment = {"XDG_CACHE_HOME=" + (dir / "cache").string(),
                                                  "XDG_CONFIG_HOME=" + (dir / "config").string()};
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> output; // pieces the standard output holds
        // Newlines expected on standard output; 0 means that nothing may be printed there, as for
        // arguments that are refused.
        size_t lines;
    };
    const std::string out = (dir / "volume.raw").string();
    // The cases run in order and share one cache, so clearing it has to stay last. A malformed
    // node exits with 2 and other failures with 1. A study the archive does not have still prints
    // its report line, with no files, but exits with 1. "--series" is the mode itself when it
    // comes first, and a filter followed by a UID when it follows "--export-raw".
    const Case cases[] = {
        {{"--pacs-echo", node}, 0, {"\"ok\":true", "\"ms\":"}, 1},
        {{"--pacs-echo", "dicom://ORTHANC@127.0.0.1:4299"}, 1, {"\"ok\":false", "connection refused"}, 1},
        {{"--pacs-echo", "dicom://WRONG@127.0.0.1:4242"}, 1, {"Called AE Title Not Recognized"}, 1},
        {{"--pacs-echo", "not-a-node"}, 2, {}, 0},
        {{"--pacs-find", node, "-k", "PatientName=DO*"}, 0, {"\"PatientName\":\"DOE^JOHN\"", "\"NumberOfInstances\":4"}, 1},
        {{"--pacs-find", node, "--level", "series", "--study", bigStudy, "-k", "SeriesNumber"}, 0,
         {"\"Modality\":\"CT\"", "\"SeriesInstanceUID\":\"" + std::string(bigSeries) + "\""}, 1},
        {{"--pacs-get", node, "--study", j2kStudy, "--to", (dir / "get").string()}, 0,
         {"\"files\":4", "\"failed\":0", "\"warnings\":0", "\"seconds\":", "\"bytes\":", "\"dir\":"}, 1},
        {{"--pacs-get", node, "--study", jlsStudy, "--series", jlsSeries, "--move-to", "VLMOVE:11113"}, 0,
         {"\"files\":4", (dir / "cache").string()}, 1},
        {{"--pacs-get", node, "--study", "1.2.3.4.5.6.7", "--to", (dir / "none").string()}, 1, {"\"files\":0"}, 1},
        {{"--pacs-get", node, "--study", "../1.2"}, 1, {}, 0},
        {{"--export-raw", out, node, "--study", bigStudy}, 0, {"\"width\":64"}, 1},
        {{"--export-raw", out, "--series", bigSeries, node, "--study", bigStudy}, 0, {"\"width\":64"}, 1},
        {{"--series", node, "--study", bigStudy}, 0, {bigSeries}, 1},
        {{"--series", node}, 1, {}, 0},
        // The same modes with the archive's DICOMweb service as the node.
        {{"--pacs-echo", web}, 0, {"\"ok\":true", "\"ms\":"}, 1},
        {{"--pacs-echo", "http://127.0.0.1:8099/dicom-web"}, 1, {"\"ok\":false", "\"error\":"}, 1},
        {{"--pacs-find", web, "-k", "PatientName=DO*"}, 0, {"\"PatientName\":\"DOE^JOHN\"", "\"NumberOfInstances\":4"}, 1},
        {{"--pacs-find", web, "--level", "series", "--study", bigStudy}, 0,
         {"\"Modality\":\"CT\"", "\"SeriesInstanceUID\":\"" + std::string(bigSeries) + "\""}, 1},
        {{"--pacs-get", web, "--study", j2kStudy, "--to", (dir / "web").string()}, 0,
         {"\"files\":4", "\"failed\":0", "\"dir\":"}, 1},
        {{"--export-raw", out, web, "--study", j2kStudy}, 0, {"\"width\":32"}, 1},
        {{"--pacs-clear-cache"}, 0, {"\"bytes\":", "\"dir\":"}, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {*vlview};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const orthanc::ProcessResult result = orthanc::run(argv, environment);
        std::string what;
        for (const std::string &arg : c.args)
            what += arg + " ";
        EXPECT_EQ(result.status, c.status) << what << "\n" << result.out;
        for (const std::string &piece : c.output)
            EXPECT_NE(result.out.find(piece), std::string::npos) << what << ": " << piece << "\n" << result.out;
        // Counts newline characters, so a last line without one is not counted: "a\nb" counts as
        // 1.
        EXPECT_EQ(static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n')), c.lines) << what;
    }
    // is_empty throws for a path that does not exist, so clearing must leave the folder itself in
    // place.
    EXPECT_TRUE(fs::is_empty(dir / "cache" / "vlview" / "vlview" / "pacs")); // cleared last
}

// Run on an archive of its own: it stops the archive.
TEST(ArchiveStops, MidRetrieveKeepsWhatArrivedMarkedIncomplete)
{
    // Repeated here because this test is outside the fixture, whose suite setup does not run when
    // this one is run alone.
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);
    const std::optional<std::string> pid = orthanc::env("VL_ORTHANC_PID");
    if (!orthanc::env("VL_ORTHANC_DICOM") || !pid)
        GTEST_SKIP() << "no archive: run through tests/net/with-orthanc.sh";
    TempDir dir;
    // Uploads the big series itself and does not rely on the fixture's uploads, as it runs on an
    // archive of its own. The source files go to a folder beside the cache, so they are not among
    // the files counted at the end.
    ASSERT_TRUE(orthanc::upload(orthanc::writeSeries(
        dir / "fixture", {"ROE^BIG", "20220301", bigStudy, bigSeries, bigInstances, EXS_LittleEndianExplicit, 64, std::nullopt})));
    VLPacsCache cache(dir / "cache");
    const auto client = VLPacsClient::make(archive());
    const VLCancelFlag never{false};
    bool stopped = false;
    const auto fetched = VLPacsFetch::fetch(
        *client, cache, retrieveOf(bigStudy, bigSeries),
        [&](size_t received, size_t) {
            // The flag keeps the signal from being sent again once it has been delivered; if kill
            // fails, the next progress call tries again. SIGKILL cannot be handled, so the archive
            // has no chance to finish the transfer or release the association.
            if (received >= 3 && !stopped)
                stopped = ::kill(static_cast<pid_t>(std::stol(*pid)), SIGKILL) == 0;
        },
        never);
    // Without this, a retrieve that was never interrupted would reach the checks below and fail
    // them for a misleading reason.
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(fetched.ok()) << fetched.failure().reason;
    const VLRetrieveReport &report = fetched.value().report;
    EXPECT_FALSE(report.complete());
    EXPECT_FALSE(report.problem.empty());
    // Three had arrived when the signal was sent, and others may already have been in transit, so
    // the count is checked only as a range from 3 to 39.
    EXPECT_GE(report.files, 3u);
    EXPECT_LT(report.files, bigInstances);
    EXPECT_FALSE(cache.isComplete(bigStudy, std::string(bigSeries)));
    // Every regular file in the folder is counted, so an instance cut off by the kill and left
    // behind under any name would break this equality.
    EXPECT_EQ(dicomFiles(fetched.value().folder).size(), report.files);
    expectOnlyWholeFiles(fetched.value().folder);
}

} // namespace
