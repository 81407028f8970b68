#pragma once

// The archives the reader has set up. Every field of a node but its secret
// lives in QSettings (array "pacs/nodes"); the password or token goes to the
// secret store under the node's name and nowhere else. When the secret store
// cannot keep it (no Secret Service in the session, say) the node is still
// saved, the caller is told why, and the secret is asked for when needed:
// it is never written to the settings in clear.

#include "VLPacsNode.h"
#include "VLSecretStore.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

struct VLPacsNodeSaved {
    bool secretKept = true;    // false: the node needs a secret the store could not keep
    std::string secretProblem; // why, for the reader
};

class VLPacsNodeStore {
public:
    // The application's settings, or an INI file (tests).
    explicit VLPacsNodeStore(std::shared_ptr<VLSecretStore> secrets, const QString &settingsFile = {});
    ~VLPacsNodeStore();

    // Every node, in the order kept, without secrets.
    std::vector<VLPacsNode> nodes() const;
    std::optional<VLPacsNode> node(const std::string &name) const;

    // Adds the node (previousName empty; its name must be new) or replaces
    // the one called previousName. An empty secret on a node that needs one
    // keeps the secret stored before. Refuses a node that does not validate.
    VLResult<VLPacsNodeSaved> save(const VLPacsNode &node, const std::string &previousName = {});
    VLResult<bool> remove(const std::string &name);

    // The node's password or token from the secret store.
    VLResult<std::string> secret(const std::string &name) const;

    // Why the node cannot be used, or nothing when it can.
    static std::optional<std::string> problem(const VLPacsNode &node);
    static bool needsSecret(const VLPacsNode &node);

    QString settingsFile() const;

private:
    void write(const std::vector<VLPacsNode> &nodes);
    VLPacsNodeSaved keepSecret(const VLPacsNode &node, const std::string &previousName, bool hadSecret);
    static std::string secretKey(const std::string &name);

    std::shared_ptr<VLSecretStore> secrets_;
    std::unique_ptr<QSettings> settings_;
};
