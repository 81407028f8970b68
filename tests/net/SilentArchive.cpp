/*
 * Plays an archive that accepts associations and then never answers, for testing how a client
 * copes with silence. The constructor configures a DCMTK SCP on an unused port and runs its accept
 * loop on a thread; a command that arrives there waits until release() is called or 30 seconds
 * pass. Given a destination, a C-MOVE request also opens a storage association to it and sends
 * nothing over it. The destructor sets the stop flag, releases a waiting handler, wakes the
 * listener and joins the thread, in that order.
 */
#include "SilentArchive.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scp.h>
#include <dcmtk/dcmnet/scu.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Returns a connected or bound socket that the caller must close, or -1. Binding to port 0 lets
// the system pick a free port.
int loopbackSocket(uint16_t port, bool connectToIt)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int done = connectToIt ? ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address)
                                 : ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (done != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class SilentArchiveService : public DcmSCP {
public:
    explicit SilentArchiveService(std::optional<SilentArchive::Destination> destination)
        : destination_(std::move(destination))
    {
    }

    // Written by the destroying thread and read by the accept thread, hence atomic.
    std::atomic<bool> stopping{false};

    void release()
    {
        {
            // Changing the flag under the mutex keeps the waiter from missing the wake between
            // testing the flag and going to sleep.
            const std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }

protected:
    OFCondition handleIncomingCommand(T_DIMSE_Message *message, const DcmPresentationContextInfo &) override
    {
        // Declared outside the if so that the storage association stays open through the whole
        // wait below.
        std::unique_ptr<DcmSCU> storage;
        if (message->CommandField == DIMSE_C_MOVE_RQ && destination_)
            storage = openStorage();
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers spurious wakes and a release() that came before the wait, in which
        // case it returns at once.
        wake_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
        // Ends the association without a word, as a hung server would.
        return DIMSE_ILLEGALASSOCIATION;
    }
    OFBool stopAfterConnectionTimeout() override { return stopping.load(); }
    OFBool stopAfterCurrentAssociation() override { return stopping.load(); }

private:
    // The outcome of the connection is not reported: the object is returned either way, and the
    // C-MOVE stays unanswered in both cases.
    std::unique_ptr<DcmSCU> openStorage() const
    {
        auto storage = std::make_unique<DcmSCU>();
        storage->setAETitle(SilentArchive::aeTitle);
        storage->setPeerAETitle(destination_->first.c_str());
        storage->setPeerHostName("127.0.0.1");
        storage->setPeerPort(destination_->second);
        OFList<OFString> syntaxes;
        syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
        syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
        storage->addPresentationContext(UID_CTImageStorage, syntaxes);
        if (storage->initNetwork().good())
            storage->negotiateAssociation();
        return storage;
    }

    std::optional<SilentArchive::Destination> destination_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_ and never set back, so commands after a release do not wait.
    bool released_ = false;
};

SilentArchive::SilentArchive(std::optional<Destination> moveDestination)
    : service_(std::make_unique<SilentArchiveService>(std::move(moveDestination))), port_(unusedPort())
{
    service_->setAETitle(aeTitle);
    service_->setPort(port_);
    // Not blocking, so the thread sees the stop flag within a second when idle.
    service_->setConnectionBlockingMode(DUL_NOBLOCK);
    service_->setConnectionTimeout(1);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    for (const char *model : {UID_VerificationSOPClass, UID_FINDStudyRootQueryRetrieveInformationModel,
                              UID_GETStudyRootQueryRetrieveInformationModel,
                              UID_MOVEStudyRootQueryRetrieveInformationModel})
        service_->addPresentationContext(model, syntaxes);
    // On failure listening_ is not set and no thread starts; the destructor handles that through
    // joinable().
    if (port_ == 0 || service_->openListenPort().bad())
        return;
    listening_ = true;
    // Started last, once the service is fully set up. The thread uses this object until the
    // destructor joins it.
    thread_ = std::thread([this] { service_->acceptAssociations(); });
}

SilentArchive::~SilentArchive()
{
    // Set before release(): a handler that returned first could find the flag still false, and the
    // service would go on to wait for another association.
    service_->stopping = true;
    service_->release();
    if (thread_.joinable()) {
        // A connection that closes at once wakes the listener now.
        const int fd = loopbackSocket(port_, true);
        if (fd >= 0)
            ::close(fd);
        // The service must outlive the thread that runs in it, so the join comes before the
        // members are destroyed.
        thread_.join();
    }
}

// Binds to port 0, asks which port the system chose and closes the socket again. The port is free
// but not reserved on return, so the constructor still checks openListenPort(). Returns 0 on
// failure.
uint16_t SilentArchive::unusedPort()
{
    const int fd = loopbackSocket(0, false);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const bool named = ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    return named ? ntohs(address.sin_port) : 0;
}
