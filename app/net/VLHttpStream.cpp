/*
 * Fetches one URL over a plain or TLS socket, holding the caller in a local event loop until the
 * answer ends. Socket signals drive it: once the connection is ready the request goes out,
 * arriving bytes collect as the head up to its blank line, then start may turn the answer down and
 * consumer gets the body piece by piece. A timer in the same loop watches for cancel and silence.
 * The lambdas share the locals of get(), and what they leave there decides the result through an
 * ordered series of checks after the loop.
 */
#include "VLHttpStream.h"

#include "VLTlsTrust.h"


#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr size_t chunkBytes = 1 << 20;
// Caps what Qt holds unread, so a slow consumer makes the server wait instead of letting memory
// fill.
constexpr qint64 socketBufferBytes = 8 << 20;

QByteArray requestText(const QUrl &url, const QByteArray &accept, const VLPacsNode &node)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = "[" + host + "]"; // an IPv6 address
    if (url.port() != -1)
        host += ":" + QByteArray::number(url.port());
    QByteArray text = "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: " + accept +
                      "\r\nUser-Agent: vlview\r\n";
    if (node.auth == VLPacsNode::Auth::Basic)
        text += "Authorization: Basic " + QByteArray::fromStdString(node.user + ":" + node.secret).toBase64() + "\r\n";
    else if (node.auth == VLPacsNode::Auth::Bearer)
        text += "Authorization: Bearer " + QByteArray::fromStdString(node.secret) + "\r\n";
    return text + "\r\n";
}

// The status line and headers; false when they are not HTTP.
bool parseHead(const QByteArray &head, VLHttpExchange::Response &response, QByteArray &reason,
               std::optional<qint64> &length, bool &chunked)
{
    // Lines are cut at the line feed; trimming each one later removes its carriage return.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> status = lines.front().trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/"))
        return false;
    bool ok = false;
    response.status = status[1].toInt(&ok);
    if (!ok)
        return false;
    // The 2 stands for the two separating spaces: "HTTP/1.1 404 Not Found" gives 8 + 3 + 2 = 13,
    // leaving "Not Found". Without a reason phrase the result is empty.
    reason = lines.front().trimmed().mid(status[0].size() + status[1].size() + 2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // length stays unset when there is no Content-Length, which differs from a length of 0.
        // Any transfer coding other than identity sets chunked, since the body would not be plain
        // bytes.
        if (name == "content-type")
            response.contentType = value;
        else if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding")
            chunked = !value.toLower().contains("identity");
    }
    return true;
}

} // namespace

// Both arguments are kept as references, so they must outlive this object.
VLHttpStream::VLHttpStream(const VLPacsNode &node, const VLCancelFlag &cancel) : node_(node), cancel_(cancel) {}

VLResult<VLHttpExchange::Response> VLHttpStream::get(const QUrl &url, const QByteArray &accept,
                                                     const VLHttpExchange::Start &start,
                                                     const VLHttpExchange::Consumer &consumer)
{
    const bool tls = url.scheme() == "https";
    const std::string where = " (" + VLHttpExchange::shown(url) + ")";
    auto socket = tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    socket->setReadBufferSize(socketBufferBytes);

    VLHttpExchange::Response response;
    QByteArray head, reason;
    std::optional<qint64> length;
    qint64 received = 0;
    bool chunked = false, headDone = false, timedOut = false, ended = false, over = false;
    std::string failure, tlsErrors;
    std::vector<char> chunk(chunkBytes);
    QEventLoop loop;
    QElapsedTimer quiet; // since the last byte arrived
    quiet.start();

    // A quit before the loop runs would be lost; the flag keeps it.
    auto quit = [&] {
        over = true;
        loop.quit();
    };
    auto finish = [&] {
        // Set before abort(), which can emit disconnected at once: the read loop and the error
        // handler then know the end was deliberate.
        ended = true;
        socket->abort();
        quit();
    };
    auto body = [&](const char *data, qint64 size) {
        // Bytes past the announced length are dropped: with a length of 1000 and 900 received, a
        // read of 300 hands on 100 and ends the exchange. A length of 0 ends it without calling
        // consumer.
        if (length)
            size = std::min(size, *length - received);
        received += size;
        if (size > 0 && !consumer(data, size_t(size))) {
            response.stopped = true;
            return finish();
        }
        if (length && received >= *length)
            finish();
    };
    auto readHead = [&](const char *data, qint64 size) {
        head.append(data, size);
        const qsizetype end = head.indexOf("\r\n\r\n");
        // The blank line may be split between two reads, so the whole head collected so far is
        // searched each time.
        if (end < 0) {
            if (head.size() > maxHeadBytes) {
                failure = "the server's answer is not HTTP";
                finish();
            }
            return;
        }
        headDone = true;
        if (!parseHead(head.left(end), response, reason, length, chunked)) {
            failure = "the server's answer is not HTTP";
            return finish();
        }
        const bool success = response.status >= 200 && response.status < 300;
        // An error or redirect ends here, before start or consumer has seen anything.
        if (!success || chunked) {
            if (chunked)
                failure = "the server sent a chunked answer to an HTTP/1.0 request";
            return finish();
        }
        if (start && !start(response)) {
            response.stopped = true;
            return finish();
        }
        // The read that completes the head often carries the first body bytes too. They still lie
        // in head, so it is cleared only afterwards.
        body(head.constData() + end + 4, head.size() - end - 4);
        head.clear();
    };
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [&] {
        // Every arrival restarts the clock, so the timeout limits silence and not the length of
        // the whole transfer.
        quiet.restart();
        while (!ended && socket->bytesAvailable() > 0) {
            const qint64 got = socket->read(chunk.data(), qint64(chunk.size()));
            if (got <= 0)
                break;
            if (headDone)
                body(chunk.data(), got);
            else
                readHead(chunk.data(), got);
        }
    });
    // For https this signal comes before the handshake, so the request is left to the encrypted
    // signal.
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [&] {
        if (!tls)
            socket->write(requestText(url, accept, node_));
    });
    if (tls) {
        auto *ssl = static_cast<QSslSocket *>(socket.get());
        QObject::connect(ssl, &QSslSocket::encrypted, ssl, [&, ssl] { ssl->write(requestText(url, accept, node_)); });
        QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [&, ssl](const QList<QSslError> &errors) {
            if (VLTlsTrust::ignoreErrors(node_, url, errors, tlsErrors))
                ssl->ignoreSslErrors();
        });
    }
    QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(), quit);
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, socket.get(), [&](QAbstractSocket::SocketError e) {
        if (ended)
            return;
        // The server closing the connection is the normal end of an HTTP/1.0 body, not a failure.
        // An earlier failure text is kept, being closer to the cause.
        if (e != QAbstractSocket::RemoteHostClosedError && failure.empty())
            failure = socket->errorString().toStdString();
        quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, socket.get(), [&] {
        if (over)
            return loop.quit();
        if (cancel_.load()) {
            response.cancelled = true;
            return finish();
        }
        // connectTimeout covers connecting, waiting for the head and each gap in the body alike.
        if (quiet.elapsed() > node_.connectTimeout.count()) {
            timedOut = true;
            finish();
        }
    });
    poll.start(50);

    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket *>(socket.get())->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
    if (!over)
        loop.exec();
    poll.stop();
    // Bytes that arrived with the closing of the connection.
    if (!ended && headDone && socket->bytesAvailable() > 0) {
        // Without this last read, a complete body could be reported as cut short. After finish()
        // there is nothing to collect, as abort() discards the buffer.
        const QByteArray rest = socket->readAll();
        body(rest.constData(), rest.size());
    }
    // The socket was declared before most of the locals its handlers capture and so is destroyed
    // after them; closing it here keeps its signals from reaching dead variables.
    socket->abort();

    // Checked first, because a cancel or a stop is the caller's own doing and is not reported as a
    // failure.
    if (response.cancelled || response.stopped)
        return response;
    if (!tlsErrors.empty())
        return VLFailure{"TLS: " + tlsErrors + where};
    if (!headDone && timedOut)
        return VLFailure{"no answer from " + url.host().toStdString() + ":" + std::to_string(port) + " within " +
                         QString::number(double(node_.connectTimeout.count()) / 1000.0, 'g', 3).toStdString() + " s" +
                         where};
    if (!headDone)
        return VLFailure{(failure.empty() ? std::string("the server closed the connection without answering") : failure) +
                         where};
    // Part of the body may already be with the consumer, so a connection lost midway returns the
    // response with brokenOff set rather than a failure.
    if (!failure.empty() && response.status >= 200 && response.status < 300 && !chunked) {
        response.brokenOff = failure;
        return response;
    }
    if (!failure.empty())
        return VLFailure{failure + where};
    if (response.status >= 300 && response.status < 400)
        return response; // the caller follows it through VLHttpExchange
    if (response.status < 200 || response.status >= 300)
        return VLFailure{VLHttpExchange::statusText(response.status, reason) + where};
    // Receiving 600 of 1000 announced bytes sets brokenOff. Without a Content-Length an early
    // close looks the same as a complete body, and brokenOff is left alone.
    if (timedOut)
        response.brokenOff = "no data for " + std::to_string(node_.connectTimeout.count() / 1000) + " s";
    else if (length && received < *length)
        response.brokenOff = "the connection closed after " + std::to_string(received) + " of " +
                             std::to_string(*length) + " bytes";
    return response;
}
