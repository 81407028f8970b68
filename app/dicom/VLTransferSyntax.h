#pragma once

#include <string>

// Texts the viewer shows for a transfer syntax.
namespace VLTransferSyntax {

// The short label of the series panel: one of nine fixed texts, "OTHER" for
// every syntax without a label of its own.
std::string label(const std::string &uid);

// The DICOM keyword of a transfer syntax UID ("ExplicitVRLittleEndian",
// "JPEG2000Lossless", ...); empty when the UID is not a known transfer syntax.
std::string keyword(const std::string &uid);

// The name the viewer gives a transfer syntax: DCMTK's, or for the
// High-Throughput JPEG 2000 syntaxes, which DCMTK 3.6.7 does not know, one in
// the same style.
std::string name(const std::string &uid);

// One of the three High-Throughput JPEG 2000 syntaxes (lossless, lossless
// with RPCL progression, lossy).
bool isHtj2k(const std::string &uid);

// Whether the syntax may have lost information: the lossy JPEG processes,
// near-lossless JPEG-LS, JPEG 2000 and HTJ2K that allow irreversible coding,
// the video syntaxes.
bool isLossy(const std::string &uid);

} // namespace VLTransferSyntax
