/*
 * Turns Qt's asynchronous GET into a blocking call. Signals and two timers drive a local event
 * loop; the status is settled first, then the body is drained to the consumer or into the
 * response. Whatever ends the request early sets its own flag and aborts the reply, which ends the
 * loop. The flags, the TLS errors and the reply's error are then weighed in a fixed order to
 * choose between a response and a failure.
 */
#include "VLHttpExchange.h"

#include "VLTlsTrust.h"


#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

#include <vector>

namespace {

// Small answers (QIDO-RS, error pages) are gathered up to this size only.
constexpr qint64 maxGatheredBytes = 64 << 20;
// The socket may buffer this much ahead of the consumer; Qt stops reading
// from the network beyond it, so a slow disk slows the transfer instead of
// filling memory. Generous, because every time the buffer fills, Qt's network
// thread waits for ours to be scheduled, which costs most on a busy machine.
constexpr qint64 readBufferBytes = 64 << 20;
constexpr qint64 chunkBytes = 1 << 20;

// An empty result means the node uses neither scheme, and the header is then left out altogether.
QByteArray authorization(const VLPacsNode &node)
{
    switch (node.auth) {
    case VLPacsNode::Auth::Basic:
        return "Basic " + QByteArray::fromStdString(node.user + ":" + node.secret).toBase64();
    case VLPacsNode::Auth::Bearer:
        return "Bearer " + QByteArray::fromStdString(node.secret);
    default:
        return {};
    }
}

std::string seconds(std::chrono::milliseconds timeout)
{
    // Three significant digits: 2500 ms gives "2.5 s" and 10000 ms gives "10 s".
    return QString::number(double(timeout.count()) / 1000.0, 'g', 3).toStdString() + " s";
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme() == "https" ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

} // namespace

VLHttpExchange::VLHttpExchange(const VLPacsNode &node, const VLCancelFlag &cancel) : node_(node), cancel_(cancel) {}

std::string VLHttpExchange::shown(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo).toStdString();
}

std::string VLHttpExchange::statusText(int status, const QByteArray &reason)
{
    // The server may send no phrase (HTTP/2 has none), so common codes get one here; another code
    // is shown as the bare number.
    QByteArray phrase = reason.trimmed();
    if (phrase.isEmpty()) {
        switch (status) {
        case 400: phrase = "Bad Request"; break;
        case 401: phrase = "Unauthorized"; break;
        case 403: phrase = "Forbidden"; break;
        case 404: phrase = "Not Found"; break;
        case 406: phrase = "Not Acceptable"; break;
        case 500: phrase = "Internal Server Error"; break;
        case 503: phrase = "Service Unavailable"; break;
        default: break;
        }
    }
    std::string text = "HTTP " + std::to_string(status);
    if (!phrase.isEmpty())
        text += " " + phrase.toStdString();
    return text;
}

VLResult<VLHttpExchange::Response> VLHttpExchange::get(const QUrl &url, const QByteArray &accept, const Start &start,
                                                       const Consumer &consumer)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept);
    const QByteArray credentials = authorization(node_);
    if (!credentials.isEmpty())
        request.setRawHeader("Authorization", credentials);
    // Ends a transfer that stalls for the timeout; the timer below covers the connection.
    request.setTransferTimeout(int(node_.connectTimeout.count()));
    // The credentials travel with every request, so a redirect is followed
    // only to the same server (scheme, host and port).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    Response response;
    std::string tlsErrors;
    QByteArray reasonPhrase;
    bool timedOut = false, statusKnown = false, success = false, redirectRefused = false;

    std::vector<char> chunk(consumer ? size_t(chunkBytes) : 0);
    QNetworkReply *reply = manager.get(request);
    reply->setReadBufferSize(readBufferBytes);
    QEventLoop loop;
    QTimer connectTimer, cancelPoll;

    // The flag is set before abort(), because abort() emits finished() and the code that runs
    // after it must already see why.
    auto stop = [&](bool &flag) {
        flag = true;
        reply->abort();
    };
    // Runs from both metaDataChanged and drain, whichever comes first; statusKnown makes the rest
    // happen once, so start is called at most once.
    auto learnStatus = [&] {
        if (statusKnown)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        // A redirect's own status is not the answer; the redirected request's is.
        if (status.toInt() >= 300 && status.toInt() < 400 &&
            reply->hasRawHeader("Location"))
            return;
        statusKnown = true;
        // The connect timer therefore covers everything up to the final status, including
        // redirects on the way, and not the body.
        connectTimer.stop();
        response.status = status.toInt();
        reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        success = response.status >= 200 && response.status < 300;
        if (success && start && !start(response))
            stop(response.stopped);
    };
    auto drain = [&] {
        learnStatus();
        // Tested after learnStatus, because start may just have stopped the exchange. Bytes that
        // arrive before a final status is known are left in the reply.
        if (response.cancelled || response.stopped || !statusKnown)
            return;
        while (reply->bytesAvailable() > 0) {
            if (success && consumer) {
                // One reused buffer: a fresh megabyte per read would be
                // mapped and unmapped by malloc each time.
                const qint64 got = reply->read(chunk.data(), qint64(chunk.size()));
                // Without this return, a read that yields nothing while bytes are reported
                // available would loop forever.
                if (got <= 0)
                    return;
                if (!consumer(chunk.data(), size_t(got))) {
                    stop(response.stopped);
                    return;
                }
            } else if (response.body.size() < maxGatheredBytes) {
                // The size is checked before the read, so the body may pass the limit by just
                // under one chunk: below 65 MiB in all. Error bodies come here too, even when a
                // consumer was given.
                response.body += reply->read(chunkBytes);
            } else {
                // The excess is discarded rather than left, which would keep this loop from
                // ending.
                reply->skip(reply->bytesAvailable());
            }
        }
    };

    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError> &errors) {
        if (VLTlsTrust::ignoreErrors(node_, url, errors, tlsErrors))
            reply->ignoreSslErrors();
    });
    // Under the user-verified policy Qt waits for redirectAllowed before following. Each target is
    // compared with the original URL, not with the previous hop.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &target) {
        if (sameServer(url, target))
            emit reply->redirectAllowed();
        else
            stop(redirectRefused);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, learnStatus);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] { stop(timedOut); });
    connectTimer.start(node_.connectTimeout);
    // Polling lets another thread cancel by setting the flag alone; it is noticed within about 50
    // ms while the loop is running.
    QObject::connect(&cancelPoll, &QTimer::timeout, reply, [&] {
        if (cancel_.load())
            stop(response.cancelled);
    });
    cancelPoll.start(50);
    // A quit() sent before exec() is lost, so entering the loop with a finished reply would hang.
    // While the loop runs, other events of the calling thread are handled too.
    if (!reply->isFinished())
        loop.exec();
    // Picks up what was still buffered when the reply finished, and the status if no signal had
    // delivered it.
    drain();
    if (!statusKnown && !redirectRefused) {
        // A redirect that was not followed (no second request) is the answer.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            // success stays false, so an unfollowed 302 ends below as an "HTTP 302" failure,
            // unless an earlier check applies.
            statusKnown = true;
            response.status = status.toInt();
            reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        }
    }
    connectTimer.stop();
    cancelPoll.stop();

    const QNetworkReply::NetworkError error = reply->error();
    const std::string errorString = reply->errorString().toStdString();
    reply->deleteLater();
    const std::string where = " (" + shown(url) + ")";

    // Comes first because our own abort leaves OperationCanceledError, which would otherwise read
    // as a timeout or a broken connection.
    if (response.cancelled || response.stopped)
        return response;
    if (redirectRefused)
        return VLFailure{"the archive redirects to another server; not followed, so the credentials stay with it" + where};
    if (!tlsErrors.empty())
        return VLFailure{"TLS: " + tlsErrors + where};
    // Qt's transfer timeout also aborts with OperationCanceledError but sets no flag of ours;
    // before a status is known it is reported as the same timeout.
    if (timedOut || (!statusKnown && error == QNetworkReply::OperationCanceledError))
        return VLFailure{"no answer from " + url.host().toStdString() + ":" + std::to_string(url.port(url.scheme() == "https" ? 443 : 80)) + " within " +
                         seconds(node_.connectTimeout) + where};
    // Ahead of the general error check, since Qt reports HTTP error statuses as network errors too
    // and the status line says more.
    if (statusKnown && !success)
        return VLFailure{statusText(response.status, reasonPhrase) + where};
    if (error != QNetworkReply::NoError) {
        // The consumer may already have taken part of the body, so this is returned as a response
        // and the caller has to look at brokenOff.
        if (success) {
            response.brokenOff = errorString;
            return response;
        }
        if (error == QNetworkReply::SslHandshakeFailedError)
            return VLFailure{"TLS: " + errorString + where};
        return VLFailure{errorString + where};
    }
    return response;
}
