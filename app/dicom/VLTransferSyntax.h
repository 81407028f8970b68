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

} // namespace VLTransferSyntax
