#pragma once

// Our own storage service for C-MOVE: listens on a port under an AE title on
// its own thread while a move runs, accepts every storage SOP class in every
// transfer syntax we decode (compressed ones first, so the archive need not
// transcode) and writes what arrives through a VLInstanceWriter.

#include "VLInstanceWriter.h"
#include "VLResult.h"
#include "VLWatchedTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class VLStoreScpService;

class VLStoreScp {
public:
    VLStoreScp(std::string aeTitle, uint16_t port, VLInstanceWriter &writer);
    ~VLStoreScp();
    VLStoreScp(const VLStoreScp &) = delete;
    VLStoreScp &operator=(const VLStoreScp &) = delete;

    // Opens the port and starts accepting; why not when the port cannot be had.
    VLResult<bool> start();
    // Stops after the association running now (within about a second when idle).
    void stop();
    // Its connections, to be cut when the move is cancelled: an archive that
    // went quiet in the middle of a store would otherwise hold stop() until
    // its association times out.
    VLWatchedTransport &transport() { return transport_; }

private:
    VLWatchedTransport transport_; // outlives the service and its associations
    std::unique_ptr<VLStoreScpService> service_;
    std::thread thread_;
    uint16_t port_;
};
