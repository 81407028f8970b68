/*
 * Checks archive nodes, keeps them as a QSettings array and puts their credentials in a separate
 * secret store. The class holds no list of its own: each change reads the whole array, alters that
 * copy and writes it all back. save runs problem, then the name check, then write, then
 * keepSecret, so the settings are written before the secret store is touched. The name is the key
 * to both halves, which is why it must be unique and why a rename has to move the secret.
 */
#include "VLPacsNodeStore.h"

#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace {

const char *arrayKey = "pacs/nodes";

// One table serves both directions, so a name that is written can be read back. The names live in
// stored settings: change one, and nodes saved under the old name load as None.
const std::pair<VLPacsNode::Auth, const char *> authNames[] = {
    {VLPacsNode::Auth::None, "none"}, {VLPacsNode::Auth::Basic, "basic"}, {VLPacsNode::Auth::Bearer, "bearer"}};

QString authName(VLPacsNode::Auth auth)
{
    for (const auto &[value, name] : authNames)
        if (value == auth)
            return QString::fromLatin1(name);
    return QStringLiteral("none");
}

VLPacsNode::Auth authFromName(const QString &text)
{
    for (const auto &[value, name] : authNames)
        if (text == QLatin1String(name))
            return value;
    // Unknown or absent text ends up here. needsSecret is then false for the node, so its secret
    // is not asked for.
    return VLPacsNode::Auth::None;
}

QString text(const std::string &value) { return QString::fromStdString(value); }

// An application entity title: 1 to 16 characters of the default character
// repertoire, no backslash or control character, not only spaces.
std::optional<std::string> aeProblem(const std::string &title, const std::string &which)
{
    if (title.empty() || title.find_first_not_of(' ') == std::string::npos)
        return which + " AE title is empty";
    if (title.size() > 16)
        return which + " AE title is longer than 16 characters";
    // A byte of a non-ASCII character fails whether char is signed or not: it is either negative,
    // so below 0x20, or not below 0x7f.
    const bool plain = std::all_of(title.begin(), title.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
    if (!plain)
        return which + " AE title may hold only printable ASCII characters and no backslash";
    return std::nullopt;
}

std::optional<std::string> dimseProblem(const VLPacsNode &node)
{
    if (auto problem = aeProblem(node.calledAE, "The called"))
        return problem;
    if (auto problem = aeProblem(node.callingAE, "The calling"))
        return problem;
    // The slash, backslash and @ catch a URL or a user@host form entered in place of the bare
    // host.
    if (node.host.empty() || node.host.find_first_of(" \t/\\@") != std::string::npos)
        return "The host is not a host name or address";
    if (node.port == 0)
        return "The port must be between 1 and 65535";
    // A movePort of 0 means the node does not use C-MOVE, and moveAE may then stay empty.
    if (node.movePort != 0) {
        if (auto problem = aeProblem(node.moveAE, "The C-MOVE destination"))
            return problem;
    }
    return std::nullopt;
}

std::optional<std::string> webProblem(const VLPacsNode &node)
{
    // StrictMode makes QUrl refuse malformed text, where its default mode would try to mend it.
    const QUrl url(text(node.baseUrl), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        return "The base URL must be an http:// or https:// address with a host";
    // Only the user name is demanded. A missing password is dealt with later, when keepSecret
    // falls back on the stored one.
    if (node.auth == VLPacsNode::Auth::Basic && node.user.empty())
        return "Basic authentication needs a user name";
    return std::nullopt;
}

} // namespace

VLPacsNodeStore::VLPacsNodeStore(std::shared_ptr<VLSecretStore> secrets, const QString &settingsFile)
    : secrets_(std::move(secrets)),
      settings_(settingsFile.isEmpty() ? std::make_unique<QSettings>()
                                       : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat))
{
}

// Defined here because the header only declares QSettings, and destroying the unique_ptr needs the
// complete type.
VLPacsNodeStore::~VLPacsNodeStore() = default;

QString VLPacsNodeStore::settingsFile() const { return settings_->fileName(); }

std::vector<VLPacsNode> VLPacsNodeStore::nodes() const
{
    std::vector<VLPacsNode> nodes;
    // The size is 0 when no array was ever written, so a first run returns an empty list. Until
    // endArray, keys are taken relative to the array, so the two calls must stay paired.
    const int size = settings_->beginReadArray(arrayKey);
    for (int i = 0; i < size; ++i) {
        settings_->setArrayIndex(i);
        VLPacsNode node;
        node.name = settings_->value("name").toString().toStdString();
        // Only the word web makes a web node. The dicom that write stores for the other kind falls
        // through to Dimse, as a missing key does.
        node.kind = settings_->value("kind").toString() == "web" ? VLPacsNode::Kind::Web : VLPacsNode::Kind::Dimse;
        node.calledAE = settings_->value("calledAE").toString().toStdString();
        node.host = settings_->value("host").toString().toStdString();
        // The defaults here and below let a node load when keys are missing: port 104, calling
        // title VLVIEW, no C-MOVE and a ten-second connect timeout.
        node.port = uint16_t(settings_->value("port", 104).toUInt());
        node.callingAE = settings_->value("callingAE", "VLVIEW").toString().toStdString();
        node.tls = settings_->value("tls", false).toBool();
        node.moveAE = settings_->value("moveAE").toString().toStdString();
        node.movePort = uint16_t(settings_->value("movePort", 0).toUInt());
        node.baseUrl = settings_->value("baseUrl").toString().toStdString();
        node.auth = authFromName(settings_->value("auth").toString());
        node.user = settings_->value("user").toString().toStdString();
        node.trustUntrustedCertificate = settings_->value("trustUntrustedCertificate", false).toBool();
        node.connectTimeout = std::chrono::milliseconds(settings_->value("connectTimeoutMs", 10000).toLongLong());
        nodes.push_back(std::move(node));
    }
    settings_->endArray();
    return nodes;
}

std::optional<VLPacsNode> VLPacsNodeStore::node(const std::string &name) const
{
    // Names are compared exactly, case included, here and in the other lookups.
    for (VLPacsNode &node : nodes())
        if (node.name == name)
            return node;
    return std::nullopt;
}

// Everything but the secret: that field is deliberately not among the keys.
void VLPacsNodeStore::write(const std::vector<VLPacsNode> &nodes)
{
    // Clearing first drops what a longer list left behind: going from three nodes to two would
    // otherwise leave the third one's keys in the settings.
    settings_->remove(arrayKey);
    settings_->beginWriteArray(arrayKey, int(nodes.size()));
    for (int i = 0; i < int(nodes.size()); ++i) {
        const VLPacsNode &node = nodes[size_t(i)];
        settings_->setArrayIndex(i);
        settings_->setValue("name", text(node.name));
        settings_->setValue("kind", node.kind == VLPacsNode::Kind::Web ? "web" : "dicom");
        settings_->setValue("calledAE", text(node.calledAE));
        settings_->setValue("host", text(node.host));
        settings_->setValue("port", unsigned(node.port));
        settings_->setValue("callingAE", text(node.callingAE));
        settings_->setValue("tls", node.tls);
        settings_->setValue("moveAE", text(node.moveAE));
        settings_->setValue("movePort", unsigned(node.movePort));
        settings_->setValue("baseUrl", text(node.baseUrl));
        settings_->setValue("auth", authName(node.auth));
        settings_->setValue("user", text(node.user));
        settings_->setValue("trustUntrustedCertificate", node.trustUntrustedCertificate);
        settings_->setValue("connectTimeoutMs", qlonglong(node.connectTimeout.count()));
    }
    settings_->endArray();
    // Asks QSettings to write now and not later from the event loop, before the caller turns to
    // the secret store.
    settings_->sync();
}

VLResult<VLPacsNodeSaved> VLPacsNodeStore::save(const VLPacsNode &node, const std::string &previousName)
{
    if (auto why = problem(node))
        return VLFailure{*why};
    // A new node (no previous name) must not take an existing node's name.
    const std::string replaced = previousName;
    std::vector<VLPacsNode> all = nodes();
    // A node being replaced may keep its own name. Saving A as A passes; renaming A to B is
    // refused if B exists, and so is adding a new A while there is an A.
    const bool clash = std::any_of(all.begin(), all.end(), [&](const VLPacsNode &other) {
        return other.name == node.name && (replaced.empty() || other.name != replaced);
    });
    if (clash)
        return VLFailure{"A node called \"" + node.name + "\" exists already"};
    VLPacsNode kept = node;
    kept.secret.clear();
    auto at = std::find_if(all.begin(), all.end(), [&](const VLPacsNode &other) { return other.name == replaced; });
    // Must be read from the old entry before it is overwritten below; it tells keepSecret whether
    // there is an old secret to remove.
    const bool hadSecret = at != all.end() && needsSecret(*at);
    // No match means append, which covers a new node and also a previous name that has since gone
    // from the settings.
    if (at != all.end())
        *at = kept;
    else
        all.push_back(kept);
    write(all);
    // A new node passes its own name as the previous one, so that keepSecret does not take it for
    // a rename.
    return keepSecret(node, replaced.empty() ? node.name : replaced, hadSecret);
}

// The secret follows the node: written when given, moved when the node was
// renamed, dropped when the node no longer needs one.
// The secret store is only asked when a secret is involved: on a desktop
// without one each call may wait for D-Bus.
VLPacsNodeSaved VLPacsNodeStore::keepSecret(const VLPacsNode &node, const std::string &previousName, bool hadSecret)
{
    VLPacsNodeSaved saved;
    const bool renamed = previousName != node.name;
    if (!needsSecret(node)) {
        // The secret is still filed under the name the node had before this save.
        if (hadSecret)
            secrets_->remove(secretKey(previousName));
        return saved;
    }
    std::string secret = node.secret;
    // An empty secret means none was typed, so the stored one stays in force.
    if (secret.empty()) {
        VLResult<std::string> before = secrets_->read(secretKey(previousName));
        // The node is already in the settings by now, so a failure is reported in the result and
        // does not undo the save.
        if (!before.ok()) {
            saved.secretKept = false;
            saved.secretProblem = before.failure().reason;
            return saved;
        }
        // With the same name and nothing typed, the secret already sits under the right key.
        if (!renamed)
            return saved;
        secret = before.value();
    }
    VLResult<bool> written = secrets_->write(secretKey(node.name), secret);
    if (!written.ok()) {
        saved.secretKept = false;
        saved.secretProblem = written.failure().reason;
        return saved;
    }
    // The old key goes only after the write under the new one has succeeded, so a failed write
    // leaves the earlier secret in place. Renaming A to B reads "pacs node A", writes "pacs node
    // B", then removes "pacs node A".
    if (renamed && hadSecret)
        secrets_->remove(secretKey(previousName));
    return saved;
}

VLResult<bool> VLPacsNodeStore::remove(const std::string &name)
{
    std::vector<VLPacsNode> all = nodes();
    const auto at = std::find_if(all.begin(), all.end(), [&](const VLPacsNode &node) { return node.name == name; });
    if (at == all.end())
        return VLFailure{"No node is called \"" + name + "\""};
    // Worked out before the erase, which invalidates the iterator.
    const bool hadSecret = needsSecret(*at);
    all.erase(at);
    write(all);
    // A secret that cannot be removed (no secret store) was never stored either.
    if (hadSecret)
        secrets_->remove(secretKey(name));
    return true;
}

VLResult<std::string> VLPacsNodeStore::secret(const std::string &name) const
{
    return secrets_->read(secretKey(name));
}

// Does not look at the secret, so a node can pass and still lack its password.
std::optional<std::string> VLPacsNodeStore::problem(const VLPacsNode &node)
{
    if (node.name.empty() || node.name.find_first_not_of(' ') == std::string::npos)
        return "The node needs a name";
    return node.kind == VLPacsNode::Kind::Web ? webProblem(node) : dimseProblem(node);
}

bool VLPacsNodeStore::needsSecret(const VLPacsNode &node)
{
    // A Dimse node needs none, whatever its auth field holds.
    return node.kind == VLPacsNode::Kind::Web && node.auth != VLPacsNode::Auth::None;
}

// Stored secrets are found by this exact text; with another prefix the existing ones would no
// longer be found.
std::string VLPacsNodeStore::secretKey(const std::string &name) { return "pacs node " + name; }
