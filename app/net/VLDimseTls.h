#pragma once

// The TLS layer for a DICOM node that asks for it: the BCP 195 cipher
// profile, the system's trusted certificates, and a peer certificate that
// must verify unless the node says to trust one that does not.

#include "VLPacsNode.h"
#include "VLResult.h"

#include <memory>

class DcmTransportLayer;

class VLDimseTls {
public:
    static VLResult<std::shared_ptr<DcmTransportLayer>> make(const VLPacsNode &node);
};
