#pragma once

// DCMTK's service class user with what a retrieve needs on top: C-GET's
// storage sub-operations written through a VLInstanceWriter, the archive's
// sub-operation counters kept from every C-GET or C-MOVE response, progress
// per instance, and the cancel flag checked at every response and instance
// (a cancel sends C-CANCEL and ends the session; the caller then aborts the
// association, or lets it go where the cancel cut its connection).

#include "VLInstanceWriter.h"
#include "VLPacsClient.h"

#include <dcmtk/dcmnet/scu.h>

struct VLSubOperations {
    size_t remaining = 0;
    size_t completed = 0;
    size_t failed = 0;
    size_t warnings = 0;
    uint16_t status = 0;
    bool final = false; // a response with a status other than pending arrived
    size_t expected() const { return remaining + completed + failed + warnings; }
};

class VLDimseScu : public DcmSCU {
public:
    explicit VLDimseScu(const VLCancelFlag &cancel);

    // Where C-GET's instances go and whom to tell; both outlive the session.
    void setRetrieveTargets(VLInstanceWriter *writer, const VLRetrieveProgress *progress);
    // The transport the association's connection is made by (TLS or plain,
    // cut on cancel); the layer outlives the association.
    OFCondition useTransport(DcmTransportLayer *layer) { return useSecureConnection(layer); }
    // The context the find, get or move is sent on, which C-CANCEL goes to.
    void setRequestContext(T_ASC_PresentationContextID context) { requestContext_ = context; }
    const VLSubOperations &subOperations() const { return subOperations_; }
    bool cancelled() const { return cancel_.load(); }

protected:
    OFCondition handleFINDResponse(const T_ASC_PresentationContextID presID, QRResponse *response,
                                   OFBool &waitForNextResponse) override;
    OFCondition handleCGETResponse(const T_ASC_PresentationContextID presID, RetrieveResponse *response,
                                   OFBool &continueCGETSession) override;
    OFCondition handleMOVEResponse(const T_ASC_PresentationContextID presID, RetrieveResponse *response,
                                   OFBool &waitForNextResponse) override;
    OFCondition handleSTORERequest(const T_ASC_PresentationContextID presID, DcmDataset *incomingObject,
                                   OFBool &continueCGETSession, Uint16 &cStoreReturnStatus) override;

private:
    // What C-GET and C-MOVE do with each response: keep its counters, report
    // progress and end the session when stopping.
    void afterRetrieveResponse(const RetrieveResponse *response, OFBool &goOn);
    void record(const RetrieveResponse &response);
    // Whether to stop (cancelled, or the byte limit reached); sends C-CANCEL the first time.
    bool stopping();
    void reportProgress() const;

    const VLCancelFlag &cancel_;
    VLInstanceWriter *writer_ = nullptr;
    const VLRetrieveProgress *progress_ = nullptr;
    VLSubOperations subOperations_;
    bool cancelSent_ = false;
    T_ASC_PresentationContextID requestContext_ = 0;
};
