/*
 * Keeps one heap-allocated decoder and its parameter object alive for as long as DCMTK's codec
 * list may refer to them.
 */
#include "dcmtk/config/osconfig.h"
#include "kestrelcodec/djdecode.h"

#include "kestrelcodec/djcodecd.h"
#include "kestrelcodec/djcparam.h"

#include "dcmtk/dcmdata/dccodec.h"

std::mutex DJPEG2KRegistry::guard;
OFBool DJPEG2KRegistry::registered = OFFalse;
DJPEG2KCodecParameter *DJPEG2KRegistry::codecParameter = NULL;
DJPEG2KDecoder *DJPEG2KRegistry::decoder = NULL;

void DJPEG2KRegistry::registerDecoder(
  J2KInstanceUIDMode uidMode,
  J2KPlanarChoice planarChoice,
  OFBool ignoreOffsetTable)
{
  std::lock_guard<std::mutex> lock(guard);
  if (registered)
    return;
  codecParameter = new DJPEG2KCodecParameter(uidMode, planarChoice, ignoreOffsetTable);
  decoder = new DJPEG2KDecoder();
  // A refusal by the codec list is not reported: callers go on and the
  // decompression itself reports the missing decoder.
  (void) DcmCodecList::registerCodec(decoder, NULL, codecParameter);
  // Set whatever registerCodec returned, so that unregisterDecoder still frees the pair allocated
  // above.
  registered = OFTrue;
}

void DJPEG2KRegistry::unregisterDecoder()
{
  std::lock_guard<std::mutex> lock(guard);
  if (!registered)
    return;
  (void) DcmCodecList::deregisterCodec(decoder);
  // Deleting comes after deregistration because the codec list holds plain pointers to both
  // objects.
  delete decoder;
  decoder = NULL;
  delete codecParameter;
  codecParameter = NULL;
  // With the flag cleared, a later registerDecoder builds a new pair and may use different
  // settings.
  registered = OFFalse;
}

OFString DJPEG2KRegistry::versionText()
{
  return "kestrelcodec - OpenJPEG (unmodified)";
}
