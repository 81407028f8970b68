/*
 * Searches and retrieves over HTTP. A search builds a URL from the query, fetches it and hands the
 * JSON body to the match parser together with the list of keywords that went into the URL. A
 * retrieve first runs such a search to learn how many instances to expect, then feeds the
 * multipart answer through a reader whose callbacks drive an instance writer. Errors before the
 * transfer come back as failures; once data may have been stored, most troubles are put in the
 * report's problem text so that the counts survive.
 */
#include "VLDicomWebClient.h"

#include "VLUid.h"

#include "VLDicomJsonMatches.h"
#include "VLHttpExchange.h"
#include "VLHttpStream.h"
#include "VLInstanceWriter.h"
#include "VLLog.h"
#include "VLMultipartReader.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace {

const QByteArray acceptJson = "application/dicom+json, application/json";
const QByteArray acceptInstances = "multipart/related; type=\"application/dicom\"; transfer-syntax=*";

// Keywords are placed in the query text without escaping, so anything but ASCII letters and digits
// is turned away; an '&' or '=' would split the parameter.
bool isKeyword(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

} // namespace

VLDicomWebClient::VLDicomWebClient(VLPacsNode node) : node_(std::move(node)) {}

QUrl VLDicomWebClient::resource(const QString &path) const
{
    QUrl url(QString::fromStdString(node_.baseUrl));
    QString base = url.path();
    // Trailing slashes go so that the join has exactly one: a base path of "/dicom-web//" with
    // "studies" gives "/dicom-web/studies", and an empty base path gives "/studies".
    while (base.endsWith('/'))
        base.chop(1);
    url.setPath(base + "/" + path);
    return url;
}

std::vector<std::string> VLDicomWebClient::standardKeywords(VLPacsQuery::Level level)
{
    if (level == VLPacsQuery::Level::Study)
        return {"StudyInstanceUID", "PatientName",       "PatientID",       "StudyDate",
                "StudyTime",        "AccessionNumber",   "ModalitiesInStudy", "StudyDescription",
                "NumberOfStudyRelatedInstances"};
    return {"StudyInstanceUID", "SeriesInstanceUID", "PatientName",       "PatientID", "StudyDate",
            "Modality",         "SeriesNumber",      "SeriesDescription", "NumberOfSeriesRelatedInstances"};
}

VLResult<QUrl> VLDicomWebClient::queryUrl(const VLPacsQuery &query, std::vector<std::string> &keywords) const
{
    const bool series = query.level == VLPacsQuery::Level::Series;
    // Checked first because the UID becomes part of the path below.
    if (series && !VLUid::isValid(query.studyUID))
        return VLFailure{"a series search needs the study's UID, and \"" + query.studyUID + "\" is not a valid UID"};
    // The output list starts with the standard keywords and grows with the query's own. find
    // passes it on to the parser, so its order is the order of fields in a match. After a failure
    // further down it may be partly filled.
    keywords = standardKeywords(query.level);
    QString text;
    auto add = [&text](const QString &name, const QByteArray &value) {
        if (!text.isEmpty())
            text += '&';
        text += name + '=' + QString::fromLatin1(value);
    };
    for (const auto &[keyword, value] : query.keys) {
        if (!isKeyword(keyword) || VLDicomJsonMatches::tagKey(keyword).empty())
            return VLFailure{"\"" + keyword + "\" is not a DICOM keyword"};
        // A key without a value narrows nothing; it just asks for the attribute to be returned.
        // '*' and '?' stay unescaped as wildcards, so "DOE^J*" is sent as "DOE%5EJ*".
        if (!value.empty())
            add(QString::fromStdString(keyword), QUrl::toPercentEncoding(QString::fromStdString(value), "*?"));
        // A key such as PatientName is already among the standard ones and must not give a second
        // field.
        if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end())
            keywords.push_back(keyword);
    }
    for (const std::string &keyword : keywords)
        add("includefield", QByteArray::fromStdString(keyword));
    QUrl url = resource(series ? "studies/" + QString::fromStdString(query.studyUID) + "/series" : "studies");
    // The values are percent-encoded already, and strict mode keeps Qt from trying to repair them.
    url.setQuery(text, QUrl::StrictMode);
    return url;
}

// Times a study search limited to one match, in milliseconds: 2500000 ns gives 2.5. The body is
// not parsed, so the result tells that the exchange worked, not what the archive holds.
VLResult<double> VLDicomWebClient::echo(const VLCancelFlag &cancel)
{
    QUrl url = resource("studies");
    url.setQuery("limit=1");
    QElapsedTimer clock;
    clock.start();
    const auto answer = VLHttpExchange(node_, cancel).get(url, acceptJson);
    if (!answer.ok())
        return answer.failure();
    if (answer.value().cancelled)
        return VLFailure{"cancelled"};
    return double(clock.nsecsElapsed()) / 1e6;
}

VLResult<std::vector<VLPacsMatch>> VLDicomWebClient::find(const VLPacsQuery &query, const VLCancelFlag &cancel)
{
    std::vector<std::string> keywords;
    const auto url = queryUrl(query, keywords);
    if (!url.ok())
        return url.failure();
    const auto answer = VLHttpExchange(node_, cancel).get(url.value(), acceptJson);
    if (!answer.ok())
        return answer.failure();
    if (answer.value().cancelled)
        return VLFailure{"cancelled"};
    // A body cut short is refused here with its cause, before the parser would call it bad JSON.
    if (!answer.value().brokenOff.empty())
        return VLFailure{"the answer broke off: " + answer.value().brokenOff};
    return VLDicomJsonMatches::parse(answer.value().body, keywords);
}

VLResult<size_t> VLDicomWebClient::instanceCount(const VLRetrieveRequest &request, const VLCancelFlag &cancel)
{
    VLPacsQuery query;
    query.level = request.seriesUID ? VLPacsQuery::Level::Series : VLPacsQuery::Level::Study;
    query.studyUID = request.studyUID;
    // For a series the study UID travels in the path and the series UID as a matching key; for a
    // study the UID itself is the key.
    if (request.seriesUID)
        query.keys.emplace_back("SeriesInstanceUID", *request.seriesUID);
    else
        query.keys.emplace_back("StudyInstanceUID", request.studyUID);
    const auto matches = find(query, cancel);
    if (!matches.ok())
        return matches.failure();
    // No match at all is a failure, which stops retrieve before it creates the folder.
    if (matches.value().empty())
        return VLFailure{std::string("the archive has no ") + (request.seriesUID ? "series " : "study ") +
                         (request.seriesUID ? *request.seriesUID : request.studyUID)};
    const char *countKeyword = request.seriesUID ? "NumberOfSeriesRelatedInstances" : "NumberOfStudyRelatedInstances";
    // Just the first match is read. An empty count converts to 0, which callers take as "not
    // said".
    for (const auto &[keyword, value] : matches.value().front().fields)
        if (keyword == countKeyword)
            return size_t(std::strtoull(value.c_str(), nullptr, 10));
    return size_t(0);
}

VLResult<VLRetrieveReport> VLDicomWebClient::retrieve(const VLRetrieveRequest &request,
                                                      const VLRetrieveProgress &progress, const VLCancelFlag &cancel)
{
    // The UIDs become part of the URL's path: only real UIDs go there.
    if (std::string problem = request.uidProblem(); !problem.empty())
        return VLFailure{problem};
    if (request.moveTo)
        return VLFailure{"a DICOMweb archive sends instances itself; moving them to another AE is for DICOM nodes"};

    // Started before the count query, so the reported seconds cover both requests.
    QElapsedTimer clock;
    clock.start();
    VLRetrieveReport report;
    const auto expected = instanceCount(request, cancel);
    // A cancel during the count query gives a cancelled report, whereas other trouble with that
    // query ends the call as a failure.
    if (!expected.ok() && cancel.load()) {
        report.cancelled = true;
        report.problem = "cancelled";
        return report;
    }
    if (!expected.ok())
        return expected.failure();
    report.expected = expected.value();
    if (progress)
        progress(0, report.expected);

    std::error_code ec;
    std::filesystem::create_directories(request.dir, ec);
    if (ec)
        return VLFailure{"cannot make " + request.dir.string() + ": " + ec.message()};
    // Clears leftovers before this call's writer exists, so that none of its own files can be hit.
    VLInstanceWriter::removeTemporaries(request.dir);

    QString path = "studies/" + QString::fromStdString(request.studyUID);
    if (request.seriesUID)
        path += "/series/" + QString::fromStdString(*request.seriesUID);
    const QUrl url = resource(path);

    VLInstanceWriter writer(request.dir);
    std::unique_ptr<VLMultipartReader> reader;
    std::string refusal;
    VLMultipartReader::Sink sink;
    // The callbacks hold references to locals of this function, so the reader must not be used
    // beyond it. A false from one of them tells the reader to stop.
    sink.beginPart = [&](const VLMultipartReader::Headers &) { return writer.beginPart(); };
    sink.partData = [&](const char *data, size_t size) { return writer.partData(data, size); };
    sink.endPart = [&] {
        if (!writer.endPart())
            return false;
        // Refused instances count as progress too, so the figure can still reach the expected
        // total when some are turned away.
        if (progress)
            progress(writer.files() + writer.refused(), report.expected);
        return !cancel.load();
    };
    // Creates the reader from the boundary in the response's Content-Type, so it has to run before
    // consume, which uses the reader without a check. For any other content type it notes the
    // refusal and returns false. The quoted type is held to 200 characters to keep the message
    // short.
    auto start = [&](const VLHttpExchange::Response &response) {
        const auto boundary = VLMultipartReader::boundaryFrom(response.contentType.toStdString());
        if (!response.contentType.trimmed().toLower().startsWith("multipart/related") || !boundary) {
            refusal = "the archive did not answer with a multipart/related stream with a boundary (Content-Type \"" +
                      response.contentType.left(200).toStdString() + "\")";
            return false;
        }
        reader = std::make_unique<VLMultipartReader>(*boundary, sink);
        return true;
    };
    auto consume = [&](const char *data, size_t size) { return reader->feed(data, size) && !cancel.load(); };

    // Read straight from the socket on this thread; a redirect is asked again
    // through Qt Network, which follows it to the same server only.
    auto answer = VLHttpStream(node_, cancel).get(url, acceptInstances, start, consume);
    if (answer.ok() && answer.value().status >= 300 && answer.value().status < 400)
        answer = VLHttpExchange(node_, cancel).get(url, acceptInstances, start, consume);
    if (!answer.ok())
        return answer.failure();
    if (!refusal.empty())
        return VLFailure{refusal + " (" + VLHttpExchange::shown(url) + ")"};

    const VLHttpExchange::Response &response = answer.value();
    report.cancelled = response.cancelled || cancel.load();
    // Causes come before their effects: a cancel or a writer error also leaves the stream
    // incomplete, and testing the stream first would blame the archive. finish() is asked last,
    // when nothing else explains a short stream.
    if (report.cancelled) {
        report.problem = "cancelled";
    } else if (!writer.error().empty()) {
        report.problem = writer.error();
    } else if (!response.brokenOff.empty()) {
        report.problem = "the archive stopped sending: " + response.brokenOff;
    } else if (reader && !reader->finish()) {
        report.problem = "the stream from the archive is broken: " + reader->error();
    }
    // A part still open at the end is given up before the totals are read.
    writer.abandonPart();
    report.files = writer.files();
    report.bytes = writer.bytes();
    report.failed = writer.refused();
    // With 120 expected, 118 stored and 2 refused, the refusals are the problem named. With 118
    // stored and none refused, the next test reports the shortage.
    if (report.problem.empty() && report.failed > 0)
        report.problem = std::to_string(report.failed) + " instance(s) refused";
    if (report.problem.empty() && report.expected > 0 && report.files < report.expected)
        report.problem = std::to_string(report.files) + " of " + std::to_string(report.expected) + " instances arrived";
    // A stream that breaks off short of the closing delimiter is short even
    // when the archive did not say how many instances to expect.
    if (!report.problem.empty() && !report.cancelled && report.failed == 0 && report.files >= report.expected)
        report.failed = 1;
    report.seconds = double(clock.nsecsElapsed()) / 1e9;
    return report;
}
