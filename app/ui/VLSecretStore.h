#pragma once

// Where node passwords and tokens are kept: the platform's secret store, one
// entry per key. An implementation either keeps the secret there or fails
// with the reason; it never falls back to writing it somewhere in clear.

#include "VLResult.h"

#include <string>

class VLSecretStore {
public:
    virtual ~VLSecretStore() = default;

    virtual VLResult<bool> write(const std::string &key, const std::string &secret) = 0;
    // The secret, or why it cannot be had (none stored, no secret store here).
    virtual VLResult<std::string> read(const std::string &key) = 0;
    virtual VLResult<bool> remove(const std::string &key) = 0;
};
