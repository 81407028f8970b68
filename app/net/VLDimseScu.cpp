/*
 * Steers DCMTK's find, get and move sessions: each response goes through the base class first, and
 * its go-on flag is then cleared when the cancel flag or the writer's limit says stop. Counters
 * from the responses and the writer's file count feed the progress callback. The retrieve targets
 * must be set before a C-GET, or its instances are refused, and the request context must be set
 * before a C-CANCEL can be sent.
 */
#include "VLDimseScu.h"

#include <dcmtk/dcmnet/dimse.h>

namespace {

bool isPending(uint16_t status)
{
    return status == STATUS_Pending || status == 0xff01;
}

} // namespace

VLDimseScu::VLDimseScu(const VLCancelFlag &cancel) : cancel_(cancel) {}

void VLDimseScu::setRetrieveTargets(VLInstanceWriter *writer, const VLRetrieveProgress *progress)
{
    writer_ = writer;
    progress_ = progress;
}

OFCondition VLDimseScu::handleFINDResponse(const T_ASC_PresentationContextID presID, QRResponse *response,
                                           OFBool &waitForNextResponse)
{
    const OFCondition handled = DcmSCU::handleFINDResponse(presID, response, waitForNextResponse);
    if (waitForNextResponse && stopping())
        waitForNextResponse = OFFalse;
    return handled;
}

void VLDimseScu::record(const RetrieveResponse &response)
{
    subOperations_.remaining = response.m_numberOfRemainingSubops;
    subOperations_.completed = response.m_numberOfCompletedSubops;
    subOperations_.failed = response.m_numberOfFailedSubops;
    subOperations_.warnings = response.m_numberOfWarningSubops;
    subOperations_.status = response.m_status;
    subOperations_.final = !isPending(response.m_status);
}

bool VLDimseScu::stopping()
{
    // Without a writer only the cancel flag can stop the session.
    const bool stop = cancel_ || (writer_ && writer_->overLimit());
    // The archive is told once, so it stops sending; the association is aborted after.
    if (stop && !cancelSent_ && requestContext_ != 0) {
        cancelSent_ = true;
        sendCANCELRequest(requestContext_);
    }
    return stop;
}

void VLDimseScu::reportProgress() const
{
    // With 7 remaining, 2 completed and 1 failed, the total passed on is 10; until a first
    // response is recorded it is 0.
    if (progress_ && *progress_ && writer_)
        (*progress_)(writer_->files(), subOperations_.expected());
}

OFCondition VLDimseScu::handleCGETResponse(const T_ASC_PresentationContextID presID, RetrieveResponse *response,
                                           OFBool &continueCGETSession)
{
    const OFCondition handled = DcmSCU::handleCGETResponse(presID, response, continueCGETSession);
    afterRetrieveResponse(response, continueCGETSession);
    return handled;
}

OFCondition VLDimseScu::handleMOVEResponse(const T_ASC_PresentationContextID presID, RetrieveResponse *response,
                                           OFBool &waitForNextResponse)
{
    const OFCondition handled = DcmSCU::handleMOVEResponse(presID, response, waitForNextResponse);
    afterRetrieveResponse(response, waitForNextResponse);
    return handled;
}

void VLDimseScu::afterRetrieveResponse(const RetrieveResponse *response, OFBool &goOn)
{
    if (response)
        record(*response);
    reportProgress();
    // The flag is tested first, so no C-CANCEL goes out from here once the base class has ended
    // the session.
    if (goOn && stopping())
        goOn = OFFalse;
}

OFCondition VLDimseScu::handleSTORERequest(const T_ASC_PresentationContextID, DcmDataset *incomingObject,
                                           OFBool &continueCGETSession, Uint16 &cStoreReturnStatus)
{
    // With nowhere to write, the dataset is freed here. EC_Normal lets the session go on; the
    // refusal travels only in the store status.
    if (writer_ == nullptr) {
        delete incomingObject;
        cStoreReturnStatus = STATUS_STORE_Refused_OutOfResources;
        return EC_Normal;
    }
    const VLResult<uint64_t> written = writer_->write(incomingObject);
    // A failed write marks this one instance as failed and does not end the session by itself.
    cStoreReturnStatus = written.ok() ? STATUS_Success : STATUS_STORE_Error_CannotUnderstand;
    reportProgress();
    if (stopping())
        continueCGETSession = OFFalse;
    return EC_Normal;
}
