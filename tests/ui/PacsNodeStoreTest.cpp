/*
 * Checks that the node store writes a node's settings to an ini file, passes its secret to a
 * separate secret store, and refuses nodes that cannot work. The tests save through one store,
 * then look at the results through nodes(), secret() and the raw bytes of the file. The secret
 * store is either one in memory, which the test can inspect, or the platform's keychain, which is
 * expected to be unavailable. Each test that saves has its own temporary folder, so no settings
 * are shared.
 */
#include "PacsTestDoubles.h"
#include "TempDir.h"
#include "VLKeychainSecretStore.h"
#include "VLPacsNodeStore.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {

// Serves twice: as a node whose fields must survive a round trip, and as the valid starting point
// that the refusal cases spoil. It must therefore pass problem() as it stands.
VLPacsNode dicomNode()
{
    VLPacsNode node;
    node.name = "Archive";
    node.calledAE = "ORTHANC";
    node.host = "pacs.example";
    node.port = 4242;
    node.callingAE = "VIEWER1";
    node.tls = true;
    node.moveAE = "VLMOVE";
    node.movePort = 11113;
    node.connectTimeout = std::chrono::milliseconds(3000);
    return node;
}

// A user name is set for Basic alone, because a bearer token is sent without one. Callers that
// need two web nodes in one store must rename one, since the name is fixed here and names are
// unique.
VLPacsNode webNode(VLPacsNode::Auth auth, const std::string &secret)
{
    VLPacsNode node;
    node.kind = VLPacsNode::Kind::Web;
    node.name = "Web archive";
    node.baseUrl = "https://pacs.example/dicom-web";
    node.auth = auth;
    node.user = auth == VLPacsNode::Auth::Basic ? "reader" : "";
    node.secret = secret;
    node.trustUntrustedCertificate = true;
    return node;
}

// A file that cannot be opened reads as empty. A check that some text is absent therefore needs
// another that finds text known to be there.
QByteArray contents(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Whether any file under the folder holds the text.
bool anyFileHolds(const QString &folder, const std::string &text)
{
    // Hidden files are included, since a fallback store could well write to a dotfile, which the
    // iterator would otherwise pass over.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (contents(it.next()).contains(QByteArray::fromStdString(text)))
            return true;
    return false;
}

QString settingsFile(const TempDir &dir) { return QString::fromStdString((dir / "settings.ini").string()); }

} // namespace

// Every field comes back as saved; the secret comes back from the secret
// store, never from the settings file.
TEST(PacsNodeStore, RoundTripKeepsTheSecretOutOfTheSettings)
{
    TempDir dir;
    auto secrets = std::make_shared<MemorySecretStore>();
    // Covers a DICOM node and both kinds of web authentication. The bearer node is renamed in
    // place because webNode() would give it the same name as the basic one.
    const std::vector<VLPacsNode> saved = {dicomNode(), webNode(VLPacsNode::Auth::Basic, "pa55-Basic!"),
                                           [] {
                                               VLPacsNode node = webNode(VLPacsNode::Auth::Bearer, "t0ken-Bearer");
                                               node.name = "Token archive";
                                               return node;
                                           }()};
    {
        // The first store lives only in this block. The one made after it has to read the nodes
        // from the file, and shares nothing with the first but the secret store.
        VLPacsNodeStore store(secrets, settingsFile(dir));
        for (const VLPacsNode &node : saved) {
            VLResult<VLPacsNodeSaved> outcome = store.save(node);
            ASSERT_TRUE(outcome.ok()) << outcome.failure().reason;
            EXPECT_TRUE(outcome.value().secretKept);
        }
    }
    VLPacsNodeStore store(secrets, settingsFile(dir));
    const std::vector<VLPacsNode> loaded = store.nodes();
    ASSERT_EQ(loaded.size(), saved.size());
    // Compares by index, so the order of saving must be kept as well.
    for (size_t i = 0; i < saved.size(); ++i) {
        const VLPacsNode &a = saved[i];
        const VLPacsNode &b = loaded[i];
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.calledAE, a.calledAE);
        EXPECT_EQ(b.host, a.host);
        EXPECT_EQ(b.port, a.port);
        EXPECT_EQ(b.callingAE, a.callingAE);
        EXPECT_EQ(b.tls, a.tls);
        EXPECT_EQ(b.moveAE, a.moveAE);
        EXPECT_EQ(b.movePort, a.movePort);
        EXPECT_EQ(b.baseUrl, a.baseUrl);
        EXPECT_EQ(b.auth, a.auth);
        EXPECT_EQ(b.user, a.user);
        EXPECT_EQ(b.trustUntrustedCertificate, a.trustUntrustedCertificate);
        EXPECT_EQ(b.connectTimeout, a.connectTimeout);
        // Loaded nodes come without their secret; a caller that needs it has to ask secret() by
        // name.
        EXPECT_TRUE(b.secret.empty());
        if (!a.secret.empty()) {
            ASSERT_TRUE(store.secret(a.name).ok());
            EXPECT_EQ(store.secret(a.name).value(), a.secret);
            EXPECT_FALSE(contents(store.settingsFile()).contains(QByteArray::fromStdString(a.secret)));
        }
    }
    EXPECT_TRUE(contents(store.settingsFile()).contains("pacs.example"));
}

// Renaming moves the secret, saving without one keeps it, dropping the
// authentication or the node drops it.
TEST(PacsNodeStore, TheSecretFollowsTheNode)
{
    TempDir dir;
    auto secrets = std::make_shared<MemorySecretStore>();
    VLPacsNodeStore store(secrets, settingsFile(dir));
    VLPacsNode node = webNode(VLPacsNode::Auth::Bearer, "first-token");
    ASSERT_TRUE(store.save(node).ok());

    VLPacsNode renamed = node;
    renamed.name = "Renamed";
    renamed.secret.clear();
    // The second argument is the name under which the node was stored before. It turns the save
    // into an edit, so one node remains, and it tells the store where to find the secret that has
    // to move.
    ASSERT_TRUE(store.save(renamed, node.name).ok());
    ASSERT_EQ(store.nodes().size(), 1u);
    EXPECT_EQ(store.secret("Renamed").value(), "first-token");
    EXPECT_FALSE(store.secret(node.name).ok());

    renamed.auth = VLPacsNode::Auth::None;
    ASSERT_TRUE(store.save(renamed, "Renamed").ok());
    EXPECT_FALSE(store.secret("Renamed").ok());

    // Gives the node a secret again, so that removing it has something to drop. The map in memory
    // is then checked directly, as a leftover under any name would show there.
    renamed.auth = VLPacsNode::Auth::Bearer;
    renamed.secret = "second-token";
    ASSERT_TRUE(store.save(renamed, "Renamed").ok());
    ASSERT_TRUE(store.remove("Renamed").ok());
    EXPECT_TRUE(store.nodes().empty());
    EXPECT_TRUE(secrets->secrets.empty());
    EXPECT_FALSE(store.remove("Renamed").ok());
}

// Here (no D-Bus session) the platform's secret store is unavailable: the
// node is saved, the caller is told why its secret was not, and the secret
// is written nowhere, neither in our settings nor in any fallback file.
TEST(PacsNodeStore, WithoutASecretStoreTheSecretIsNotKept)
{
    TempDir dir;
    VLPacsNodeStore store(std::make_shared<VLKeychainSecretStore>(), settingsFile(dir));
    const std::string secret = "never-in-clear-7f3a";
    VLResult<VLPacsNodeSaved> saved = store.save(webNode(VLPacsNode::Auth::Basic, secret));
    ASSERT_TRUE(saved.ok()) << saved.failure().reason;
    EXPECT_FALSE(saved.value().secretKept);
    // The save succeeds, so the reason has to travel in the result and not as a failure.
    EXPECT_FALSE(saved.value().secretProblem.empty());
    EXPECT_EQ(store.nodes().size(), 1u);
    EXPECT_FALSE(store.secret("Web archive").ok());
    EXPECT_FALSE(anyFileHolds(QString::fromStdString(dir.path().string()), secret));
    // Also searches the user's general configuration folder, which lies outside the temporary one
    // and is where a fallback file might be put.
    EXPECT_FALSE(anyFileHolds(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), secret));
    EXPECT_TRUE(store.remove("Web archive").ok());
}

// Nodes that cannot be used are refused with a sentence saying why.
TEST(PacsNodeStore, RefusesNodesThatCannotBeUsed)
{
    struct Case {
        const char *what;
        std::function<void(VLPacsNode &)> change;
        const char *problem; // part of the message; empty when the node is fine
    };
    // Each DICOM row spoils one field of a valid node, and the web rows replace the whole node
    // first. AE titles may have 16 characters, so the 17 of SEVENTEEN_CHARS_X are just one too
    // many. A name of a single space counts as no name.
    const std::vector<Case> cases = {
        {"fine DICOM", [](VLPacsNode &) {}, ""},
        {"no name", [](VLPacsNode &n) { n.name = " "; }, "name"},
        {"empty called AE", [](VLPacsNode &n) { n.calledAE = ""; }, "called AE title is empty"},
        {"long calling AE", [](VLPacsNode &n) { n.callingAE = "SEVENTEEN_CHARS_X"; }, "longer than 16"},
        {"backslash in AE", [](VLPacsNode &n) { n.calledAE = "A\\B"; }, "backslash"},
        {"port 0", [](VLPacsNode &n) { n.port = 0; }, "between 1 and 65535"},
        {"no host", [](VLPacsNode &n) { n.host = ""; }, "host"},
        {"C-MOVE without AE", [](VLPacsNode &n) { n.moveAE = ""; }, "C-MOVE destination AE title is empty"},
        {"fine web", [](VLPacsNode &n) { n = webNode(VLPacsNode::Auth::None, ""); }, ""},
        {"ftp URL", [](VLPacsNode &n) { n = webNode(VLPacsNode::Auth::None, ""); n.baseUrl = "ftp://pacs/x"; }, "http"},
        {"no host URL", [](VLPacsNode &n) { n = webNode(VLPacsNode::Auth::None, ""); n.baseUrl = "http://"; }, "http"},
        {"not a URL", [](VLPacsNode &n) { n = webNode(VLPacsNode::Auth::None, ""); n.baseUrl = "pacs example"; }, "http"},
        {"basic, no user",
         [](VLPacsNode &n) {
             n = webNode(VLPacsNode::Auth::Basic, "x");
             n.user = "";
         },
         "user name"},
    };
    for (const Case &c : cases) {
        VLPacsNode node = dicomNode();
        c.change(node);
        const std::optional<std::string> problem = VLPacsNodeStore::problem(node);
        // The two fine rows guard against a check that refuses everything, which would satisfy all
        // the other rows.
        if (std::string(c.problem).empty()) {
            EXPECT_FALSE(problem) << c.what << ": " << problem.value_or("");
        } else {
            ASSERT_TRUE(problem) << c.what;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << c.what << ": " << *problem;
        }
    }
    TempDir dir;
    VLPacsNodeStore store(std::make_shared<MemorySecretStore>(), settingsFile(dir));
    ASSERT_TRUE(store.save(dicomNode()).ok());
    // A clash depends on what is already stored, so it is tested through save() and not problem().
    // The twin is a web node beside a DICOM node, which shows that names are unique across both
    // kinds. Passing its own name as the former one makes the same save an edit.
    VLPacsNode twin = webNode(VLPacsNode::Auth::None, "");
    twin.name = dicomNode().name;
    EXPECT_FALSE(store.save(twin).ok()) << "a new node with a name taken";
    EXPECT_TRUE(store.save(twin, twin.name).ok()) << "an edit keeps its own name";
}
