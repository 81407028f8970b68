#pragma once

// One HTTP GET to a DICOMweb node, run to its end on an event loop of its own
// on the calling thread: the node's credentials go in the Authorization
// header (never in the URL, never in a log line), its TLS trust and connect
// timeout apply, and the cancel flag is polled while the request runs.
//
// The body is either gathered (small answers: QIDO-RS) or handed to a
// consumer as it arrives (WADO-RS), so a large body never sits in memory.
//
// A failure says exactly why and names the URL: "HTTP 404 Not Found (URL)",
// "TLS: <errors> (URL)", the socket's error, or a connect timeout.

#include "VLPacsClient.h"
#include "VLPacsNode.h"
#include "VLResult.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <string>

class VLHttpExchange {
public:
    struct Response {
        int status = 0;
        QByteArray contentType;
        QByteArray body;        // gathered only when no consumer was given
        bool cancelled = false; // the cancel flag was set
        bool stopped = false;   // the consumer asked to stop
        // The connection broke after a successful status (the body is short).
        std::string brokenOff;
    };

    // Called once the status is known to be a success, before any body
    // byte; returns false to stop (with a reason in stopReason).
    using Start = std::function<bool(const Response &)>;
    // Each chunk of the body as it arrives; false to stop.
    using Consumer = std::function<bool(const char *data, size_t size)>;

    VLHttpExchange(const VLPacsNode &node, const VLCancelFlag &cancel);

    VLResult<Response> get(const QUrl &url, const QByteArray &accept, const Start &start = {},
                           const Consumer &consumer = {});

    // The URL as messages show it: never with a user name or password.
    static std::string shown(const QUrl &url);
    // "HTTP 401 Unauthorized".
    static std::string statusText(int status, const QByteArray &reason);

private:
    const VLPacsNode &node_;
    const VLCancelFlag &cancel_;
};
