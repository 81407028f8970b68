#pragma once

// An archive spoken to through DICOM networking (DCMTK's dcmnet): C-ECHO,
// C-FIND at study and series level (Study Root), C-GET (the storage
// sub-operations come back on our own association) and C-MOVE to our own
// storage service listening while the move runs.

#include "VLPacsClient.h"

#include <memory>

class DcmTransportLayer;
class OFCondition;
class VLDimseScu;
class VLWatchedTransport;

class VLDimseClient : public VLPacsClient {
public:
    explicit VLDimseClient(VLPacsNode node);

    VLResult<double> echo(const VLCancelFlag &cancel) override;
    VLResult<std::vector<VLPacsMatch>> find(const VLPacsQuery &query, const VLCancelFlag &cancel) override;
    VLResult<VLRetrieveReport> retrieve(const VLRetrieveRequest &request, const VLRetrieveProgress &progress,
                                        const VLCancelFlag &cancel) override;

private:
    void configure(VLDimseScu &scu) const;
    // The TLS layer of a TLS node (made once), else nothing; why not when it cannot be made.
    VLResult<DcmTransportLayer *> tlsLayer();
    // Negotiates the association over transport; why it failed, in the
    // reader's words ("cancelled" once the transport is cut).
    VLResult<bool> connect(VLDimseScu &scu, VLWatchedTransport &transport);
    std::string connectionFailure(const OFCondition &condition) const;
    std::string address() const;
    // The SOP classes the archive says the study holds (empty when it does not say).
    std::vector<std::string> studyClasses(VLDimseScu &scu, const std::string &studyUID) const;
    void addStorageContexts(VLDimseScu &scu, const std::vector<std::string> &studyClasses) const;
    void runRetrieve(VLDimseScu &scu, const VLRetrieveRequest &request, VLRetrieveReport &report) const;

    VLPacsNode node_;
    std::shared_ptr<DcmTransportLayer> tls_; // made on first use, for TLS nodes
};
