#pragma once

// A DICOM archive that accepts the association and then never answers: its
// C-ECHO, C-FIND, C-GET and C-MOVE requests go unanswered. Given a move
// destination, it first opens a storage association to it and then sends
// nothing there either, as an archive that hangs in the middle of a move.
//
// It gives up on its own after half a minute, so a client that cannot cancel
// fails its test instead of hanging it. Runs on its own thread on 127.0.0.1.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

class SilentArchiveService;

class SilentArchive {
public:
    using Destination = std::pair<std::string, uint16_t>; // AE title, port on 127.0.0.1

    explicit SilentArchive(std::optional<Destination> moveDestination = std::nullopt);
    ~SilentArchive();
    SilentArchive(const SilentArchive &) = delete;
    SilentArchive &operator=(const SilentArchive &) = delete;

    bool ok() const { return listening_; }
    uint16_t port() const { return port_; }
    static constexpr const char *aeTitle = "SILENT";

    // A port on 127.0.0.1 that nothing listens on just now.
    static uint16_t unusedPort();

private:
    std::unique_ptr<SilentArchiveService> service_;
    std::thread thread_;
    uint16_t port_ = 0;
    bool listening_ = false;
};
