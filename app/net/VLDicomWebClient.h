#pragma once

// An archive spoken to through DICOMweb: QIDO-RS to search, WADO-RS to
// retrieve, over Qt Network. Each call runs its own event loop, so it works
// on any thread that a QCoreApplication exists beside.

#include "VLPacsClient.h"

#include <QUrl>

#include <string>
#include <vector>

class VLDicomWebClient : public VLPacsClient {
public:
    explicit VLDicomWebClient(VLPacsNode node);

    VLResult<double> echo(const VLCancelFlag &cancel) override;
    VLResult<std::vector<VLPacsMatch>> find(const VLPacsQuery &query, const VLCancelFlag &cancel) override;
    VLResult<VLRetrieveReport> retrieve(const VLRetrieveRequest &request, const VLRetrieveProgress &progress,
                                        const VLCancelFlag &cancel) override;

    // The keywords a match carries at each level before those the query adds.
    static std::vector<std::string> standardKeywords(VLPacsQuery::Level level);
    // The QIDO-RS URL for a query: keyword=value for each key with a value,
    // includefield for each keyword asked for. A failure for a study UID that
    // is not a valid UID, or a keyword the DICOM dictionary does not know.
    VLResult<QUrl> queryUrl(const VLPacsQuery &query, std::vector<std::string> &keywords) const;

private:
    QUrl resource(const QString &path) const;
    // How many instances the archive holds for the study or series (0: it does not say).
    VLResult<size_t> instanceCount(const VLRetrieveRequest &request, const VLCancelFlag &cancel);

    VLPacsNode node_;
};
