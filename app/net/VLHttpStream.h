#pragma once

// One streaming HTTP GET read on the calling thread, straight from the
// socket (QTcpSocket, or QSslSocket for https): the WADO-RS retrieve's body,
// hundreds of megabytes, goes from the socket to the consumer without the
// hand-over to Qt Network's own thread that QNetworkAccessManager makes for
// every chunk (which makes it about half again slower than curl here).
//
// The request is HTTP/1.0, so the answer's body is plain bytes up to its
// Content-Length or the end of the connection: no chunked coding to undo.
// Credentials, TLS trust, timeouts, cancel and failure texts are those of
// VLHttpExchange. A redirect is not followed here: the answer says so and
// the caller asks again through VLHttpExchange, which follows it safely.

#include "VLHttpExchange.h"

class VLHttpStream {
public:
    VLHttpStream(const VLPacsNode &node, const VLCancelFlag &cancel);

    // response.status is 3xx when the server redirects (nothing consumed).
    VLResult<VLHttpExchange::Response> get(const QUrl &url, const QByteArray &accept,
                                           const VLHttpExchange::Start &start, const VLHttpExchange::Consumer &consumer);

private:
    const VLPacsNode &node_;
    const VLCancelFlag &cancel_;
};
