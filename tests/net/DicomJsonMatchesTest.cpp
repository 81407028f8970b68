// QIDO-RS answers in the DICOM JSON model turned into matches, the query
// URLs built from a search, and which UIDs may name a file.

#include "VLDicomJsonMatches.h"
#include "VLDicomWebClient.h"
#include "VLUid.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <string>
#include <vector>

TEST(DicomJsonMatches, FieldsInTheOrderAskedFor)
{
    // Both matches leave out attributes, and the first lists its own in another order than the
    // keywords below, so a parser that followed the JSON would put the fields in the wrong places.
    const QByteArray json = R"([
      {"00100010": {"vr": "PN", "Value": [{"Alphabetic": "DOE^JANE", "Ideographic": "X"}]},
       "00080061": {"vr": "CS", "Value": ["CT", "MR"]},
       "00201208": {"vr": "IS", "Value": [463]},
       "00280030": {"vr": "DS", "Value": [0.5, 0.25]},
       "0020000D": {"vr": "UI", "Value": ["1.2.3"]},
       "00080020": {"vr": "DA"}},
      {"0020000D": {"vr": "UI", "Value": ["1.2.4"]}}
    ])";
    // This list alone sets the order and number of the fields. AccessionNumber is in neither match
    // and StudyDate comes without a Value, yet both must still get a field.
    const std::vector<std::string> keywords = {"StudyInstanceUID", "PatientName", "ModalitiesInStudy",
                                               "NumberOfStudyRelatedInstances", "PixelSpacing", "StudyDate",
                                               "AccessionNumber"};
    const auto matches = VLDicomJsonMatches::parse(json, keywords);
    ASSERT_TRUE(matches.ok()) << matches.failure().reason;
    ASSERT_EQ(matches.value().size(), 2u);
    // Several values are joined with a backslash, as in DICOM itself, so CT and MR become one
    // text. Numbers become text too (463, 0.5 and 0.25), and of a person name the Alphabetic form
    // is taken.
    const std::vector<std::pair<std::string, std::string>> first = {
        {"StudyInstanceUID", "1.2.3"}, {"PatientName", "DOE^JANE"},
        {"ModalitiesInStudy", "CT\\MR"}, {"NumberOfStudyRelatedInstances", "463"},
        {"PixelSpacing", "0.5\\0.25"}, {"StudyDate", ""},
        {"AccessionNumber", ""}};
    EXPECT_EQ(matches.value()[0].fields, first);
    // Since fields follow the keywords, index 0 is the study UID and index 1 the patient's name
    // even in a match that holds only the UID.
    EXPECT_EQ(matches.value()[1].fields[0].second, "1.2.4");
    EXPECT_EQ(matches.value()[1].fields[1].second, "");
}

TEST(DicomJsonMatches, AnswersThatAreNotMatches)
{
    // An answer without matches is a success with an empty list. A failure is JSON of the wrong
    // shape, such as an object where an array belongs or numbers where objects belong, and text
    // that is not JSON at all.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"", true}, {"[]", true}, {"{\"a\": 1}", false}, {"[1, 2]", false}, {"[{]", false}, {"<html>", false},
    };
    for (const auto &[json, ok] : cases) {
        const auto matches = VLDicomJsonMatches::parse(json, {"PatientName"});
        EXPECT_EQ(matches.ok(), ok) << json.toStdString();
        if (ok) {
            EXPECT_TRUE(matches.value().empty());
        }
    }
}

TEST(DicomWebQuery, KeysBecomeParametersAndIncludedFields)
{
    VLPacsNode node;
    node.kind = VLPacsNode::Kind::Web;
    // The base URL ends in a slash, and the path expected below shows that it is not doubled when
    // studies is appended.
    node.baseUrl = "http://archive.example:8042/dicom-web/";
    VLDicomWebClient client(node);

    VLPacsQuery query;
    query.keys = {{"PatientName", "DOE^*"}, {"StudyDate", "20240101-20241231"}, {"AccessionNumber", ""},
                  {"ReferringPhysicianName", ""}};
    std::vector<std::string> keywords;
    // Besides the URL, the call fills keywords, the kind of list that parse takes to put the
    // fields in order.
    const auto url = client.queryUrl(query, keywords);
    ASSERT_TRUE(url.ok()) << url.failure().reason;
    EXPECT_EQ(url.value().path().toStdString(), "/dicom-web/studies");
    const QUrlQuery items(url.value());
    // The value is compared fully decoded, so it does not matter which characters were
    // percent-encoded on the way.
    EXPECT_EQ(items.queryItemValue("PatientName", QUrl::FullyDecoded).toStdString(), "DOE^*");
    EXPECT_EQ(items.queryItemValue("StudyDate").toStdString(), "20240101-20241231");
    // AccessionNumber must not turn into a condition of the search. The fields that are merely
    // wanted back travel as includefield, as the next checks show.
    EXPECT_FALSE(items.hasQueryItem("AccessionNumber"));
    const QStringList included = items.allQueryItemValues("includefield");
    EXPECT_TRUE(included.contains("ReferringPhysicianName"));
    // The query never asked for the instance count, so the client adds this field by itself.
    EXPECT_TRUE(included.contains("NumberOfStudyRelatedInstances"));
    EXPECT_EQ(keywords.back(), "ReferringPhysicianName");

    // At series level the study UID becomes part of the path, so studyUID has to be set along with
    // the level.
    query.level = VLPacsQuery::Level::Series;
    query.studyUID = "1.2.840.5";
    query.keys = {{"Modality", "CT"}};
    const auto series = client.queryUrl(query, keywords);
    ASSERT_TRUE(series.ok());
    EXPECT_EQ(series.value().path().toStdString(), "/dicom-web/studies/1.2.840.5/series");

    // Text from outside never shapes the path or the query's structure.
    for (const char *badStudy : {"1.2/../3", "", "1.2&x=1"}) {
        // The UID is placed in the path unescaped, so it must be refused, not repaired: 1.2/../3
        // would climb out of its path segment and 1.2&x=1 carries query syntax.
        query.studyUID = badStudy;
        EXPECT_FALSE(client.queryUrl(query, keywords).ok()) << badStudy;
    }
    // With a valid UID back in place, the failures below can only come from the keyword.
    query.studyUID = "1.2.3";
    for (const char *badKeyword : {"Patient&Name", "NoSuchKeyword", ""}) {
        query.keys = {{badKeyword, "x"}};
        EXPECT_FALSE(client.queryUrl(query, keywords).ok()) << badKeyword;
    }
    // Unlike keywords, values are free text and are escaped instead of refused. Unescaped, this
    // one would fall apart into PatientName=A, a second parameter B=C and the fragment D.
    query.keys = {{"PatientName", "A&B=C#D"}};
    const auto escaped = client.queryUrl(query, keywords);
    ASSERT_TRUE(escaped.ok());
    EXPECT_EQ(QUrlQuery(escaped.value()).queryItemValue("PatientName", QUrl::FullyDecoded).toStdString(), "A&B=C#D");
}

TEST(WebPartUid, OnlyValidUidsNameFiles)
{
    // A valid UID has at most 64 characters and consists of numbers separated by single dots. A
    // number may be 0 but may not start with 0, so 1.0.3 passes and 1.02 does not. This also keeps
    // slashes, backslashes and ".." out of file names.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1.2.840.10008.5.1.4.1.1.2", true},
        {"0", true},
        {"1.0.3", true},
        {std::string(64, '1'), true},
        {std::string(65, '1'), false},
        {"", false},
        {"1.2/../3", false},
        {"..", false},
        {"1..2", false},
        {".1.2", false},
        {"1.2.", false},
        {"1.02", false},
        {"1.2 ", false},
        {"1.2\\3", false},
        {"a.b", false},
    };
    for (const auto &[uid, valid] : cases)
        EXPECT_EQ(VLUid::isValid(uid), valid) << uid;
}
