/*
 * Picks the UID that describes the stored Pixel Data, which isEncapsulated then classifies.
 */
#include "VLPixelSyntax.h"

#include "VLTransferSyntax.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcxfer.h>

std::string VLPixelSyntax::uid(DcmDataset &dataset, DcmMetaInfo *meta)
{
    const E_TransferSyntax read = dataset.getOriginalXfer();
    const char *named = nullptr;
    // An empty element can read as good yet leave named null, hence its own check.
    if (read == EXS_LittleEndianExplicit && meta && meta->findAndGetString(DCM_TransferSyntaxUID, named).good() &&
        named && VLTransferSyntax::isHtj2k(named))
        return named;
    return DcmXfer(read).getXferID();
}

bool VLPixelSyntax::isEncapsulated(const std::string &uid)
{
    // HTJ2K goes first: DcmXfer does not know those UIDs and would not report them encapsulated.
    return VLTransferSyntax::isHtj2k(uid) || DcmXfer(uid.c_str()).isEncapsulated();
}
