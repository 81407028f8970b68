#ifndef KESTRELCODEC_DJDECODE_H
#define KESTRELCODEC_DJDECODE_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofstring.h"
#include "kestrelcodec/djcparam.h"

#include <mutex>

class DJPEG2KDecoder;

/** Process-wide registration of the JPEG 2000 decoder in DCMTK's codec list.
 *  The first registerDecoder call registers one decoder with its parameter;
 *  later calls change nothing until unregisterDecoder. Both calls take the
 *  same lock, so concurrent first calls from worker threads register exactly
 *  one decoder. unregisterDecoder must not run while another thread may still
 *  start a decompression.
 */
class DJPEG2KRegistry
{
public:

  /** registers the decoder, unless it is registered already; the values of
   *  the first call stay in force.
   *  @param uidMode what happens to the SOP Instance UID of decoded datasets
   *  @param planarChoice layout of decoded colour frames
   *  @param ignoreOffsetTable if true, the basic offset table is never used
   */
  static void registerDecoder(
    J2KInstanceUIDMode uidMode = J2KUID_keep,
    J2KPlanarChoice planarChoice = J2KPlanar_fromDataset,
    OFBool ignoreOffsetTable = OFFalse);

  /// removes the decoder from DCMTK's codec list and frees it
  static void unregisterDecoder();

  /// @return "kestrelcodec - OpenJPEG (unmodified)"
  static OFString versionText();

private:

  /// guards every field below
  static std::mutex guard;

  /// true while the decoder is in DCMTK's codec list
  static OFBool registered;

  /// parameter handed to DCMTK with the decoder
  static DJPEG2KCodecParameter *codecParameter;

  /// decoder handed to DCMTK
  static DJPEG2KDecoder *decoder;
};

#endif
