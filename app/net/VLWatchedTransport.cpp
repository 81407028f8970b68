#include "VLWatchedTransport.h"

#include "VLWatchedConnection.h"

#include <dcmtk/dcmnet/dcmtrans.h>

#include <memory>

VLWatchedTransport::~VLWatchedTransport() = default;

// A plain node's connections are plain whatever the association asks for,
// since DcmSCU takes a transport layer of its own only as a secure one.
DcmTransportConnection *VLWatchedTransport::createConnection(DcmNativeSocketType openSocket, OFBool useSecureLayer)
{
    std::unique_ptr<DcmTransportConnection> inner(tls_ ? tls_->createConnection(openSocket, useSecureLayer)
                                                       : new DcmTCPConnection(openSocket));
    if (!inner)
        return nullptr;
    auto *connection = new VLWatchedConnection(openSocket, std::move(inner), *this);
    const std::lock_guard<std::mutex> lock(mutex_);
    open_.insert(connection);
    if (cut_)
        connection->shutDownReading();
    return connection;
}

void VLWatchedTransport::cut()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    cut_ = true;
    for (VLWatchedConnection *connection : open_)
        connection->shutDownReading();
}

bool VLWatchedTransport::isCut() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return cut_;
}

void VLWatchedTransport::forget(VLWatchedConnection *connection)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(connection);
}
