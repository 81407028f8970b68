// The DICOMweb client against a small server this test writes and starts
// (Python's http.server): HTTP errors, broken multipart streams, an instance
// with a UID that must not name a file, credentials, and TLS with a
// certificate made here with openssl.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLLog.h"
#include "VLDicomWebClient.h"
#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Serves <root>/good1.dcm, good2.dcm, baduid.dcm. The first path component
// picks the behaviour; QIDO-RS answers give the instance count the behaviour
// promises.
const char *serverScript = R"PY(
import base64, http.server, os, socketserver, ssl, sys
root = sys.argv[1]
B = b'b0undary'
MODES = {
    'ok': (['good1.dcm', 'good2.dcm'], 2), 'short': (['good1.dcm', 'good2.dcm'], 3),
    'baduid': (['good1.dcm', 'baduid.dcm'], 2), 'wrongboundary': (['good1.dcm'], 1),
    'truncated': (['good1.dcm'], 2), 'basic': (['good1.dcm', 'good2.dcm'], 2),
    'bearer': (['good1.dcm', 'good2.dcm'], 2),
}
AUTH = {'basic': 'Basic ' + base64.b64encode(b'vl:s3cret&more').decode(), 'bearer': 'Bearer t0ken.abc'}

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        parts = self.path.split('?')[0].strip('/').split('/')
        mode, rest = parts[0], parts[1:]
        if mode in ('moved', 'elsewhere'):
            host = '127.0.0.1' if mode == 'moved' else 'localhost'
            self.send_response(302)
            query = self.path.partition('?')[2]
            self.send_header('Location', 'http://%s:%d/ok/%s?%s' % (host, self.server.server_address[1],
                                                                   '/'.join(rest), query))
            self.send_header('Content-Length', '0')
            return self.end_headers()
        if mode.startswith('e') and mode[1:].isdigit():
            return self.send_error(int(mode[1:]))
        if mode in AUTH and self.headers.get('Authorization') != AUTH[mode]:
            # Asks for credentials the way a real archive does.
            self.send_response(401)
            self.send_header('WWW-Authenticate', 'Basic realm="archive"')
            self.send_header('Content-Length', '0')
            return self.end_headers()
        files, count = MODES[mode]
        if rest and rest[-1] in ('studies', 'series'):
            body = ('[{"00201208": {"vr": "IS", "Value": [%d]}, "00201209": {"vr": "IS", "Value": [%d]}}]'
                    % (count, count)).encode()
            self.send_response(200)
            self.send_header('Content-Type', 'application/dicom+json')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            return self.wfile.write(body)
        body = b'preamble\r\n'
        for name in files:
            with open(os.path.join(root, name), 'rb') as f:
                body += b'--' + B + b'\r\nContent-Type: application/dicom\r\n\r\n' + f.read() + b'\r\n'
        if mode == 'truncated':
            with open(os.path.join(root, 'good2.dcm'), 'rb') as f:
                body += b'--' + B + b'\r\nContent-Type: application/dicom\r\n\r\n' + f.read()[:300]
        else:
            body += b'--' + B + b'--\r\n'
        boundary = 'other' if mode == 'wrongboundary' else B.decode()
        self.send_response(200)
        self.send_header('Content-Type', 'multipart/related; type="application/dicom"; boundary="%s"' % boundary)
        self.end_headers()
        self.wfile.write(body)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(('127.0.0.1', 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// The client names files after the SOP Instance UID inside them, so the expected names are good1
// and good2 with .dcm added, whatever the files are called on the server.
const std::string studyUid = "1.2.826.0.1.3680043.9.7001.1";
const std::string good1 = "1.2.826.0.1.3680043.9.7001.1.1.1";
const std::string good2 = "1.2.826.0.1.3680043.9.7001.1.1.2";

// Runs the script above as a child process for as long as the object lives. The constructor
// returns once the script has printed its port or the wait has run out. If anything fails on the
// way the port stays 0, so a test has to check port() before it uses the server.
class LocalServer {
public:
    LocalServer(const std::filesystem::path &root, bool tls)
    {
        // The temporary stream is closed at the end of the statement, so the script is complete on
        // disk before Python reads it.
        std::ofstream(root / "server.py") << serverScript;
        // The script takes the folder to serve as its first argument. It switches to TLS only when
        // a certificate and a key follow.
        QStringList args{QString::fromStdString((root / "server.py").string()), QString::fromStdString(root.string())};
        if (tls) {
            QProcess openssl;
            // Makes a self-signed certificate that lasts one day. With -nodes the key has no
            // passphrase, so the script can load it without being prompted.
            openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                      "/CN=127.0.0.1", "-keyout", QString::fromStdString((root / "key.pem").string()),
                                      "-out", QString::fromStdString((root / "cert.pem").string())});
            // Leaving here means Python is never started and the port stays 0, which the TLS test
            // reports as a server that did not start.
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                return;
            // The order matters: the script loads its second argument as the certificate and its
            // third as the key.
            args << QString::fromStdString((root / "cert.pem").string())
                 << QString::fromStdString((root / "key.pem").string());
        }
        process_.start("python3", args);
        // The script binds to port 0, so the system picks a free port, and prints the number once
        // the socket is listening. The line is therefore both the port and the sign that requests
        // can be sent, with no need to sleep or retry.
        if (process_.waitForReadyRead(20000))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~LocalServer()
    {
        // The script serves forever and would not end by itself. Waiting afterwards lets the
        // process end before the QProcess is destroyed.
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }
    std::string base(const std::string &scheme, const std::string &mode) const
    {
        // The mode becomes the first component of the path, which the script cuts off to choose
        // its behaviour. The rest is an ordinary DICOMweb path.
        return scheme + "://127.0.0.1:" + std::to_string(port_) + "/" + mode;
    }

private:
    QProcess process_;
    int port_ = 0;
};

// One plain HTTP server and one folder of instances serve the whole suite, as starting Python for
// each test would be slow. The tests share both through static members, so they must not change
// the folder's instances, and each retrieve writes into a folder of its own.
class DicomWebLocalServer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt's process and network classes need an application object, so this comes before the
        // server is started.
        webtest::ensureCoreApplication();
        dir_ = new TempDir;
        webtest::Instance instance;
        instance.sop = good1;
        webtest::writeInstance(instance, *dir_ / "good1.dcm");
        instance.sop = good2;
        webtest::writeInstance(instance, *dir_ / "good2.dcm");
        // Used as a file name, this UID would lead out of the target folder. The client has to
        // refuse the instance although its file is otherwise written like the other two.
        instance.sop = "1.2/../3";
        webtest::writeInstance(instance, *dir_ / "baduid.dcm");
        server_ = new LocalServer(dir_->path(), false);
    }
    static void TearDownTestSuite()
    {
        // The server goes first because its process still serves files from the folder.
        delete server_;
        delete dir_;
    }
    static VLPacsNode node(const std::string &url)
    {
        VLPacsNode node;
        node.kind = VLPacsNode::Kind::Web;
        node.baseUrl = url;
        // Ten seconds leaves room for a slow machine. The test of a silent archive shortens it.
        node.connectTimeout = std::chrono::milliseconds(10000);
        return node;
    }

    static TempDir *dir_;
    static LocalServer *server_;
};
TempDir *DicomWebLocalServer::dir_ = nullptr;
LocalServer *DicomWebLocalServer::server_ = nullptr;

} // namespace

TEST_F(DicomWebLocalServer, RetrieveOutcomes)
{
    // Without this check a missing Python would show up as a connection failure in every case
    // below.
    ASSERT_GT(server_->port(), 0) << "the test server did not start (python3 missing?)";
    // A case that names a failure expects the retrieve to return no report, and the fields after
    // it are then not looked at. The other cases expect a report, even an incomplete one.
    struct Case {
        std::string mode;
        VLPacsNode::Auth auth = VLPacsNode::Auth::None;
        std::string secret;
        std::string failure; // a part of the failure, when the retrieve cannot run at all
        bool complete = false;
        size_t files = 0, failed = 0;
        std::vector<std::string> names; // the folder afterwards
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"ok", {}, "", "", true, 2, 0, {good1 + ".dcm", good2 + ".dcm"}, ""},
        {"short", {}, "", "", false, 2, 0, {good1 + ".dcm", good2 + ".dcm"}, "2 of 3 instances"},
        {"baduid", {}, "", "", false, 1, 1, {good1 + ".dcm"}, "refused"},
        {"wrongboundary", {}, "", "", false, 0, 0, {}, "never shows its boundary"},
        {"truncated", {}, "", "", false, 1, 0, {good1 + ".dcm"},
         "truncated: it ends without its closing delimiter, after 1 complete"},
        {"e401", {}, "", "HTTP 401 Unauthorized (http://127.0.0.1:PORT/e401/studies", false, 0, 0, {}, ""},
        {"e403", {}, "", "HTTP 403 Forbidden", false, 0, 0, {}, ""},
        {"e404", {}, "", "HTTP 404 Not Found", false, 0, 0, {}, ""},
        {"e500", {}, "", "HTTP 500 Internal Server Error", false, 0, 0, {}, ""},
        {"basic", VLPacsNode::Auth::Basic, "s3cret&more", "", true, 2, 0, {good1 + ".dcm", good2 + ".dcm"}, ""},
        {"basic", VLPacsNode::Auth::Basic, "wr0ng-secret", "HTTP 401 Unauthorized", false, 0, 0, {}, ""},
        {"bearer", VLPacsNode::Auth::Bearer, "t0ken.abc", "", true, 2, 0, {good1 + ".dcm", good2 + ".dcm"}, ""},
        {"bearer", VLPacsNode::Auth::Bearer, "wr0ng-token", "HTTP 401 Unauthorized", false, 0, 0, {}, ""},
        {"moved", VLPacsNode::Auth::Bearer, "t0ken", "", true, 2, 0, {good1 + ".dcm", good2 + ".dcm"}, ""},
        {"elsewhere", VLPacsNode::Auth::Bearer, "t0ken", "redirects to another server", false, 0, 0, {}, ""},
    };
    // Everything the client logs meanwhile, to check that no secret reaches the log.
    std::string logged;
    // The sink writes through a plain pointer to logged, so logged has to live until the sink is
    // taken away after the loop.
    vlSetLogSink([](const std::string &line, void *to) { *static_cast<std::string *>(to) += line + "\n"; }, &logged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode + " " + c.secret);
        // Each case gets a new folder, so the names found afterwards come from this retrieve
        // alone.
        TempDir out;
        VLPacsNode web = node(server_->base("http", c.mode));
        web.auth = c.auth;
        // The script's Basic mode expects exactly this user together with the right password.
        web.user = "vl";
        web.secret = c.secret;
        VLDicomWebClient client(web);
        VLRetrieveRequest request;
        request.studyUID = studyUid;
        request.dir = out / "study";
        VLCancelFlag cancel{false};
        size_t calls = 0;
        const auto report = client.retrieve(request, [&](size_t, size_t) { ++calls; }, cancel);
        if (!c.failure.empty()) {
            ASSERT_FALSE(report.ok());
            std::string expected = c.failure;
            // The port is known only at run time, so the table holds the four letters PORT, which
            // are swapped for the number here.
            if (const size_t at = expected.find("PORT"); at != std::string::npos)
                expected.replace(at, 4, std::to_string(server_->port()));
            EXPECT_NE(report.failure().reason.find(expected), std::string::npos) << report.failure().reason;
            if (!c.secret.empty()) {
                // The reason may quote the URL and the server's status, but never the password or
                // token that was sent.
                EXPECT_EQ(report.failure().reason.find(c.secret), std::string::npos);
            }
            // A failed retrieve has no report to read, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(report.ok()) << report.failure().reason;
        EXPECT_EQ(report.value().complete(), c.complete) << report.value().problem;
        EXPECT_EQ(report.value().files, c.files);
        EXPECT_EQ(report.value().failed, c.failed);
        EXPECT_NE(report.value().problem.find(c.problem), std::string::npos) << report.value().problem;
        EXPECT_EQ(webtest::namesIn(request.dir), c.names); // no temporary file left, nothing under a bad name
        // Taking the four characters of .dcm off the name leaves the UID, which the file must
        // carry inside. This catches an instance filed under another one's name.
        for (const std::string &name : c.names)
            EXPECT_TRUE(webtest::readsWhole(request.dir / name, name.substr(0, name.size() - 4)));
        // Progress must be reported for each instance, refused ones included. More calls are
        // allowed, so this is only a lower bound.
        EXPECT_GE(calls, c.files + c.failed);
    }
    // The sink is removed before the log is searched, so nothing is added to logged from here on.
    vlSetLogSink(nullptr, nullptr);
    // The baduid case must leave a trace in the log as well as in its report.
    EXPECT_NE(logged.find("refused an instance whose SOP Instance UID is not a valid UID"), std::string::npos);
    // The secrets are searched for only now, over the log of all cases together, so one that
    // surfaced late or during another case is found too. The wrong ones count as well.
    for (const Case &c : cases) {
        if (!c.secret.empty()) {
            EXPECT_EQ(logged.find(c.secret), std::string::npos) << c.secret;
        }
    }
}

TEST_F(DicomWebLocalServer, ArchiveDownOrSilentSaysWhy)
{
    QTcpServer probe; // a port that was free a moment ago and has no listener now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), after which the probe no longer has one.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QTcpServer silent; // accepts connections and never answers
    // The system completes connections to a listening socket even if the program never accepts
    // them. The client therefore connects, sends its request and waits in vain.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    // A closed port is turned down at once, while the silent one runs into the timeout. The 0.3 s
    // in the text is the 300 ms set in the loop, so the two must be changed together.
    const std::vector<std::pair<quint16, std::string>> cases = {
        {closedPort, "refused"},
        {silent.serverPort(), "no answer from 127.0.0.1:" + std::to_string(silent.serverPort()) + " within 0.3 s"},
    };
    for (const auto &[port, why] : cases) {
        VLPacsNode web = node("http://127.0.0.1:" + std::to_string(port) + "/dicom-web");
        // The timeout has to cover the wait for an answer and not just the connecting, since the
        // silent server does accept the connection.
        web.connectTimeout = std::chrono::milliseconds(300);
        VLCancelFlag cancel{false};
        const auto echo = VLDicomWebClient(web).echo(cancel);
        ASSERT_FALSE(echo.ok());
        EXPECT_NE(echo.failure().reason.find(why), std::string::npos) << echo.failure().reason;
    }
}

TEST_F(DicomWebLocalServer, UntrustedCertificateRefusedUnlessTrusted)
{
    // A second server over the same folder, with its own process and port. The plain one keeps
    // running beside it.
    LocalServer tlsServer(dir_->path(), true);
    ASSERT_GT(tlsServer.port(), 0) << "the TLS test server did not start (openssl or python3 missing?)";
    VLCancelFlag cancel{false};
    VLPacsNode web = node(tlsServer.base("https", "ok"));

    // The certificate is self-signed and no authority vouches for it, so the default settings must
    // turn the connection down.
    const auto refused = VLDicomWebClient(web).echo(cancel);
    ASSERT_FALSE(refused.ok());
    // rfind with position 0 matches only at the very start, so this checks that the reason begins
    // with the prefix.
    EXPECT_EQ(refused.failure().reason.rfind("TLS: ", 0), 0u) << refused.failure().reason;

    // Only this flag changes between the two calls. The server and its certificate stay the same,
    // so the flag alone decides the outcome.
    web.trustUntrustedCertificate = true;
    const auto trusted = VLDicomWebClient(web).echo(cancel);
    EXPECT_TRUE(trusted.ok()) << trusted.failure().reason;

    // The retrieve's stream goes through the same trust decision.
    TempDir out;
    VLRetrieveRequest request;
    request.studyUID = studyUid;
    request.dir = out / "study";
    // An empty progress function is passed, so the retrieve also has to work when nobody listens
    // to its progress.
    const auto report = VLDicomWebClient(web).retrieve(request, {}, cancel);
    ASSERT_TRUE(report.ok()) << report.failure().reason;
    // Complete here means that the two instances promised by the ok mode were both filed.
    EXPECT_TRUE(report.value().complete()) << report.value().problem;
    EXPECT_EQ(webtest::namesIn(request.dir), (std::vector<std::string>{good1 + ".dcm", good2 + ".dcm"}));
}
