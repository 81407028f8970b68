#include "VLWatchedConnection.h"

#include "VLWatchedTransport.h"

#include <sys/socket.h>

VLWatchedConnection::VLWatchedConnection(DcmNativeSocketType socket, std::unique_ptr<DcmTransportConnection> inner,
                                         VLWatchedTransport &transport)
    : DcmTransportConnection(socket), inner_(std::move(inner)), transport_(transport)
{
}

VLWatchedConnection::~VLWatchedConnection()
{
    transport_.forget(this);
}

void VLWatchedConnection::shutDownReading()
{
    ::shutdown(getSocket(), SHUT_RD);
}

// Forgotten before the socket closes, so a cut from another thread cannot
// reach a socket number that is free again.
void VLWatchedConnection::close()
{
    transport_.forget(this);
    inner_->close();
}

void VLWatchedConnection::closeTransportConnection()
{
    transport_.forget(this);
    inner_->closeTransportConnection();
}
