#pragma once

// An archive vlview can search and retrieve from: a DICOM node (DIMSE over
// TCP, optionally TLS) or a DICOMweb service (QIDO-RS, WADO-RS over HTTP(S)).
// The password or token is carried here only in memory; the node store keeps
// it in the platform's secret store, never in the settings file.

#include "VLResult.h"

#include <chrono>
#include <cstdint>
#include <string>

struct VLPacsNode {
    enum class Kind { Dimse, Web };
    enum class Auth { None, Basic, Bearer };

    Kind kind = Kind::Dimse;
    std::string name;

    // DICOM node.
    std::string calledAE;
    std::string host;
    uint16_t port = 104;
    std::string callingAE = "VLVIEW";
    bool tls = false;
    // Archives without C-GET: retrieve by C-MOVE to our own storage SCP,
    // known to the archive under moveAE and listening on movePort (0: C-GET).
    std::string moveAE;
    uint16_t movePort = 0;

    // DICOMweb node: the base URL the QIDO-RS and WADO-RS paths hang from.
    std::string baseUrl;
    Auth auth = Auth::None;
    std::string user;
    std::string secret; // password (Basic) or token (Bearer); never logged
    // A certificate that does not verify is refused unless the node says so.
    bool trustUntrustedCertificate = false;

    std::chrono::milliseconds connectTimeout{10000};

    // "dicom://CALLED_AE@HOST:PORT" or an http:// or https:// base URL, as the
    // command line takes them. callingAE is used for DICOM nodes.
    static VLResult<VLPacsNode> parse(const std::string &text, const std::string &callingAE = "VLVIEW");

    // The node as the command line writes it (no secret).
    std::string text() const;
};
