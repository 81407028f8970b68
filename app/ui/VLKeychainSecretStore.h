#pragma once

// The secret store through QtKeychain (Secret Service, KWallet, ...), under
// the service name "vlview". Each call waits for its job in a local event
// loop, so it must run on a thread with a Qt event dispatcher (the GUI
// thread). The insecure plain-text fallback QtKeychain offers stays off: with
// no secret store in the session the calls fail and say so.

#include "VLSecretStore.h"

class VLKeychainSecretStore : public VLSecretStore {
public:
    static constexpr const char *service = "vlview";

    VLResult<bool> write(const std::string &key, const std::string &secret) override;
    VLResult<std::string> read(const std::string &key) override;
    VLResult<bool> remove(const std::string &key) override;
};
