// Retrieves a study or series through the DICOMweb client, for timing against
// curl in compare_wado_curl.sh:
//
//   bench_wado_retrieve BASE_URL STUDY_UID DIR [SERIES_UID]
//
// Prints one JSON line: files, bytes, failed, expected, complete, seconds.

#include "VLDicomWebClient.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s BASE_URL STUDY_UID DIR [SERIES_UID]\n", argv[0]);
        return 2;
    }
    VLPacsNode node;
    node.kind = VLPacsNode::Kind::Web;
    node.baseUrl = argv[1];
    VLRetrieveRequest request;
    request.studyUID = argv[2];
    request.dir = argv[3];
    if (argc > 4)
        request.seriesUID = std::string(argv[4]);
    VLCancelFlag cancel{false};
    const auto report = VLDicomWebClient(node).retrieve(request, {}, cancel);
    if (!report.ok()) {
        std::printf("{\"ok\":false,\"error\":\"%s\"}\n", report.failure().reason.c_str());
        return 1;
    }
    const VLRetrieveReport &r = report.value();
    std::printf("{\"files\":%zu,\"bytes\":%zu,\"failed\":%zu,\"expected\":%zu,\"complete\":%s,\"seconds\":%.3f}\n",
                r.files, r.bytes, r.failed, r.expected, r.complete() ? "true" : "false", r.seconds);
    return r.complete() ? 0 : 1;
}
