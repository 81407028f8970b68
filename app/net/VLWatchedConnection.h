#pragma once

// A transport connection made by a VLWatchedTransport: everything goes to the
// connection it wraps (plain TCP or TLS), and it tells its transport when it
// closes, so the transport never touches a socket number the system may
// already have given to someone else.

#include <dcmtk/dcmnet/dcmtrans.h>

#include <memory>

class VLWatchedTransport;

class VLWatchedConnection : public DcmTransportConnection {
public:
    VLWatchedConnection(DcmNativeSocketType socket, std::unique_ptr<DcmTransportConnection> inner,
                        VLWatchedTransport &transport);
    ~VLWatchedConnection() override;

    // Ends the reading side: a read waiting on a silent peer returns at once,
    // while an abort can still be written.
    void shutDownReading();

    OFCondition serverSideHandshake() override { return inner_->serverSideHandshake(); }
    OFCondition clientSideHandshake() override { return inner_->clientSideHandshake(); }
    OFCondition renegotiate(const char *newSuite) override { return inner_->renegotiate(newSuite); }
    ssize_t read(void *buf, size_t nbyte) override { return inner_->read(buf, nbyte); }
    ssize_t write(void *buf, size_t nbyte) override { return inner_->write(buf, nbyte); }
    void close() override;
    void closeTransportConnection() override;
    unsigned long getPeerCertificateLength() override { return inner_->getPeerCertificateLength(); }
    unsigned long getPeerCertificate(void *buf, unsigned long bufLen) override
    {
        return inner_->getPeerCertificate(buf, bufLen);
    }
    OFBool networkDataAvailable(int timeout) override { return inner_->networkDataAvailable(timeout); }
    OFBool isTransparentConnection() override { return inner_->isTransparentConnection(); }
    OFString &dumpConnectionParameters(OFString &str) override { return inner_->dumpConnectionParameters(str); }

private:
    std::unique_ptr<DcmTransportConnection> inner_;
    VLWatchedTransport &transport_;
};
