/*
 * Maps a transfer syntax UID to the decoder family that can decompress it and registers that
 * family on demand. prepareFor tests the UID against one family after another and calls the
 * register function of the first match; a UID that matches none registers nothing and gives false.
 * The once flags let many threads ask for the same family at the same time. isJpeg serves both
 * public methods, so the choice of the JPEG decoder and the answer about its colour layout stay in
 * step.
 */
#include "VLDecoderRegistry.h"

#include "VLTransferSyntax.h"

#include "htj2kcodec/hjdecode.h"
#include "kestrelcodec/djdecode.h"

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

#include <mutex>

namespace {

bool isOneOf(const std::string &xfer, std::initializer_list<const char *> uids)
{
    for (const char *uid : uids)
        if (xfer == uid)
            return true;
    return false;
}

void registerJpeg2000()
{
    // The codec keeps its own once-only guard; further calls change nothing.
    DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, false);
}

void registerJpegLs()
{
    static std::once_flag once;
    std::call_once(once, [] { DJLSDecoderRegistration::registerCodecs(); });
}

void registerJpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // EPC_colorByPixel is what makes keepsPlanarConfiguration answer false for these syntaxes;
        // change one and the other has to follow.
        DJDecoderRegistration::registerCodecs(EDC_photometricInterpretation, EUC_default, EPC_colorByPixel);
    });
}

void registerRle()
{
    static std::once_flag once;
    std::call_once(once, [] { DcmRLEDecoderRegistration::registerCodecs(); });
}

} // namespace

namespace {

bool isJpeg(const std::string &xfer)
{
    return isOneOf(xfer, {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.57",
                          "1.2.840.10008.1.2.4.70"});
}

} // namespace

bool VLDecoderRegistry::keepsPlanarConfiguration(const std::string &xfer) { return !isJpeg(xfer); }

bool VLDecoderRegistry::prepareFor(const std::string &xfer)
{
    if (isOneOf(xfer, {"1.2.840.10008.1.2.4.91", "1.2.840.10008.1.2.4.90"})) {
        registerJpeg2000();
        return true;
    }
    if (isOneOf(xfer, {"1.2.840.10008.1.2.4.80", "1.2.840.10008.1.2.4.81"})) {
        registerJpegLs();
        return true;
    }
    if (isJpeg(xfer)) {
        registerJpeg();
        return true;
    }
    if (VLTransferSyntax::isHtj2k(xfer)) {
        // Not a codec of DCMTK's framework: the slice reader calls it itself.
        HTJ2KDecoder::registerDecoder();
        return true;
    }
    if (xfer == "1.2.840.10008.1.2.5") {
        registerRle();
        return true;
    }
    return false;
}
