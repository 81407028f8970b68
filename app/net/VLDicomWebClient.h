#pragma once

// An archive spoken to through DICOMweb: QIDO-RS to search, WADO-RS to
// retrieve, over Qt Network. Each call runs its own event loop, so it works
// on any thread that a QCoreApplication exists beside.

#include "VLPacsClient.h"

class VLDicomWebClient : public VLPacsClient {
public:
    explicit VLDicomWebClient(VLPacsNode node);

    VLResult<double> echo(const VLCancelFlag &cancel) override;
    VLResult<std::vector<VLPacsMatch>> find(const VLPacsQuery &query, const VLCancelFlag &cancel) override;
    VLResult<VLRetrieveReport> retrieve(const VLRetrieveRequest &request, const VLRetrieveProgress &progress,
                                        const VLCancelFlag &cancel) override;

private:
    VLPacsNode node_;
};
