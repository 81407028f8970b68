/*
 * Supplies the fixed, ordered list of transfer syntaxes, with the two uncompressed little endian
 * ones last.
 */
#include "VLDimseSyntaxes.h"

#include <dcmtk/dcmdata/dcuid.h>

#include <array>

std::span<const char *const> VLDimseSyntaxes::received()
{
    // Static, so the returned span stays valid; a size larger than the list would leave null
    // pointers at its end.
    static constexpr std::array<const char *, 11> syntaxes = {
        UID_JPEG2000LosslessOnlyTransferSyntax,
        UID_JPEG2000TransferSyntax,
        UID_JPEGLSLosslessTransferSyntax,
        UID_JPEGLSLossyTransferSyntax,
        UID_JPEGProcess14SV1TransferSyntax,
        UID_JPEGProcess1TransferSyntax,
        UID_JPEGProcess2_4TransferSyntax,
        UID_RLELosslessTransferSyntax,
        UID_DeflatedExplicitVRLittleEndianTransferSyntax,
        UID_LittleEndianExplicitTransferSyntax,
        UID_LittleEndianImplicitTransferSyntax,
    };
    return syntaxes;
}
