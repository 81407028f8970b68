#pragma once

// The transport layer of our associations, which can cut them from another
// thread. DCMTK reads with a timeout of its own (a minute for an archive that
// stops answering) and looks at nothing else meanwhile; cutting the reading
// side of the socket ends such a read at once, so a cancel need not wait for
// the timeout. Connections go through the TLS layer when one is given, else
// they are plain TCP.
//
// Outlives every association made through it.

#include <dcmtk/dcmnet/dcmlayer.h>

#include <mutex>
#include <set>

class VLWatchedConnection;

class VLWatchedTransport : public DcmTransportLayer {
public:
    explicit VLWatchedTransport(DcmTransportLayer *tls = nullptr) : tls_(tls) {}
    ~VLWatchedTransport() override;

    DcmTransportConnection *createConnection(DcmNativeSocketType openSocket, OFBool useSecureLayer) override;

    // Cuts every open connection and each one made from now on.
    void cut();
    bool isCut() const;

    // A connection that closes; it is not cut after this.
    void forget(VLWatchedConnection *connection);

private:
    DcmTransportLayer *tls_;
    mutable std::mutex mutex_;
    std::set<VLWatchedConnection *> open_;
    bool cut_ = false;
};
