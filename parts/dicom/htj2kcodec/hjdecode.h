#ifndef HTJ2KCODEC_HJDECODE_H
#define HTJ2KCODEC_HJDECODE_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofcond.h"
#include "dcmtk/ofstd/oftypes.h"

#include "htj2kcodec/hjheader.h"

#include <cstddef>

/// the three HTJ2K transfer syntaxes, which DCMTK 3.6.7 does not know
#define UID_HTJ2KLosslessTransferSyntax "1.2.840.10008.1.2.4.201"
#define UID_HTJ2KLosslessRPCLTransferSyntax "1.2.840.10008.1.2.4.202"
#define UID_HTJ2KTransferSyntax "1.2.840.10008.1.2.4.203"

/** The frame a caller expects, from its DICOM image attributes.
 */
struct HTJ2KFrameFormat
{
  Uint16 columns;
  Uint16 rows;
  /// 1 or 3
  Uint16 samplesPerPixel;
  /// 8 (one byte per sample) or 16 (one host-order word per sample)
  Uint16 bitsAllocated;
  /// colour plane after plane (Planar Configuration 1), else pixel by pixel
  OFBool planar;
  /// resolution levels left out, each halving both sides (0: full size)
  Uint16 reduce;

  HTJ2KFrameFormat();

  /// width and height of the decoded frame: the sides divided by 2^reduce, rounded up
  Uint32 decodedColumns() const;
  Uint32 decodedRows() const;
  /// bytes the decoded frame takes
  size_t decodedBytes() const;
};

/** Decoder of one HTJ2K (or plain JPEG 2000) codestream with OpenJPH.
 *  Before OpenJPH allocates anything, the codestream's own header is checked
 *  against the expected frame: size, components, sample depth, layout; then
 *  its tile-parts against the length of the data, so a truncated frame is
 *  refused instead of decoded in part. Samples are handed back as stored,
 *  clipped to their depth (lossy data can overshoot it): no rescaling and no
 *  colour conversion beyond the codestream's own. Keeps no state; several
 *  threads may decode at once.
 */
class HTJ2KDecoder
{
public:

  /** keeps OpenJPH's messages off standard error: the conditions say what
   *  went wrong. Done once per process, also when many threads call at
   *  once; decodeFrame calls it itself.
   */
  static void registerDecoder();

  /** reads and checks the codestream's main header against the frame.
   *  @param data the frame's codestream
   *  @param length its bytes, without a trailing pad byte
   *  @param format the expected frame
   *  @param header receives the main header
   *  @return EC_Normal, or why the codestream does not fit
   */
  static OFCondition checkHeader(const Uint8 *data, size_t length, const HTJ2KFrameFormat& format,
    HTJ2KHeader& header);

  /** decodes the codestream into buffer.
   *  @param data the frame's codestream
   *  @param length its bytes, without a trailing pad byte
   *  @param format the expected frame; reduce must not exceed the
   *    codestream's decomposition levels
   *  @param buffer receives format.decodedBytes() bytes
   *  @param bufSize size of buffer in bytes
   *  @return EC_Normal, or the condition of the first failing step
   */
  static OFCondition decodeFrame(const Uint8 *data, size_t length, const HTJ2KFrameFormat& format,
    void *buffer, size_t bufSize);
};

#endif
