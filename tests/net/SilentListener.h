#pragma once

// A TCP port on 127.0.0.1 that takes connections and never says a word: the
// system completes each connection in the listen queue, nothing reads it.
// An archive whose server has hung looks like this from outside.

#include <cstdint>

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};
