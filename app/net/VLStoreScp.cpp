/*
 * Runs a DCMTK storage provider on a thread of its own. The constructor settles port, timeouts and
 * presentation contexts; start() then opens the port and hands the accept loop to the thread. Each
 * C-STORE is received into memory, given to the instance writer and answered by whether the write
 * succeeded. stop() raises a flag shared with that thread, wakes the listener and joins.
 */
#include "VLStoreScp.h"

#include "VLDimseSyntaxes.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection that closes at once wakes the listener up, so it sees the
// stop flag now rather than after its next one-second timeout.
void knock(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A knock that fails costs only time: the listener still reads the flag at its next timeout.
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::close(fd);
}

} // namespace

class VLStoreScpService : public DcmSCP {
public:
    VLStoreScpService(VLInstanceWriter &writer, VLWatchedTransport &transport)
        : writer_(writer), transport_(transport)
    {
    }
    // Set on the thread that calls stop() and read on the accepting thread, hence atomic.
    std::atomic<bool> stopping{false};

protected:
    // DcmSCP makes its network only when it starts listening; the incoming
    // connections go through our transport from the first one on.
    OFCondition waitForAssociationRQ(T_ASC_Network *network) override
    {
        if (!transportSet_) {
            // The 0 leaves ownership with us: the transport is a member of VLStoreScp, so DCMTK
            // must not delete it.
            const OFCondition set = ASC_setTransportLayer(network, &transport_, 0);
            if (set.bad())
                return set;
            transportSet_ = true;
        }
        return DcmSCP::waitForAssociationRQ(network);
    }
    OFCondition handleIncomingCommand(T_DIMSE_Message *incomingMsg,
                                      const DcmPresentationContextInfo &presInfo) override
    {
        // Other commands, such as the C-ECHO of the verification context, are left to the base
        // class.
        if (incomingMsg->CommandField != DIMSE_C_STORE_RQ)
            return DcmSCP::handleIncomingCommand(incomingMsg, presInfo);
        T_DIMSE_C_StoreRQ &request = incomingMsg->msg.CStoreRQ;
        DcmDataset *dataset = nullptr;
        const OFCondition received = receiveSTORERequest(request, presInfo.presentationContextID, dataset);
        if (received.bad()) {
            delete dataset;
            return received;
        }
        // A failed write is reported to the sender as a status for this one instance; the
        // association itself goes on.
        const bool written = writer_.write(dataset).ok();
        return sendSTOREResponse(presInfo.presentationContextID, request,
                                 written ? STATUS_Success : STATUS_STORE_Error_CannotUnderstand);
    }
    OFBool stopAfterConnectionTimeout() override { return stopping.load(); }
    OFBool stopAfterCurrentAssociation() override { return stopping.load(); }

private:
    VLInstanceWriter &writer_;
    VLWatchedTransport &transport_;
    bool transportSet_ = false;
};

// transport_ is declared before service_, so it exists when the service takes its reference and is
// destroyed after it.
VLStoreScp::VLStoreScp(std::string aeTitle, uint16_t port, VLInstanceWriter &writer)
    : service_(std::make_unique<VLStoreScpService>(writer, transport_)), port_(port)
{
    service_->setAETitle(aeTitle.c_str());
    service_->setPort(port);
    // Not blocking, so the thread looks at the stop flag every second when idle.
    service_->setConnectionBlockingMode(DUL_NOBLOCK);
    service_->setConnectionTimeout(1);
    service_->setDIMSETimeout(60);
    service_->setACSETimeout(30);
    OFList<OFString> syntaxes;
    for (const char *syntax : VLDimseSyntaxes::received())
        syntaxes.push_back(syntax);
    for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i)
        service_->addPresentationContext(dcmAllStorageSOPClassUIDs[i], syntaxes);
    OFList<OFString> plain;
    // Verification carries no dataset, so the uncompressed syntaxes are enough.
    plain.push_back(UID_LittleEndianExplicitTransferSyntax);
    plain.push_back(UID_LittleEndianImplicitTransferSyntax);
    service_->addPresentationContext(UID_VerificationSOPClass, plain);
}

VLStoreScp::~VLStoreScp()
{
    // Destroying a std::thread that is still joinable would end the program.
    stop();
}

VLResult<bool> VLStoreScp::start()
{
    // Opened on the caller's thread, so a port already in use comes back as a result and no thread
    // is started.
    const OFCondition opened = service_->openListenPort();
    if (opened.bad())
        return VLFailure{"cannot listen on port " + std::to_string(port_) + " for the move: " + opened.text()};
    thread_ = std::thread([this] { service_->acceptAssociations(); });
    return true;
}

void VLStoreScp::stop()
{
    // Raised before the knock, or the woken listener could find it still false and wait again.
    service_->stopping = true;
    // Not joinable when start() never ran or failed, or after an earlier stop(), so repeated calls
    // do nothing more.
    if (thread_.joinable()) {
        knock(port_);
        thread_.join();
    }
}
