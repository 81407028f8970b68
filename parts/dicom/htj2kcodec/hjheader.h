#ifndef HTJ2KCODEC_HJHEADER_H
#define HTJ2KCODEC_HJHEADER_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofcond.h"
#include "dcmtk/ofstd/oftypes.h"

#include <cstddef>

/** What the main header of a JPEG 2000 codestream (HTJ2K or not) declares,
 *  read from its bytes without the codec library: the image size and
 *  components from the SIZ segment and the decomposition levels from COD.
 *  The decoder compares them with the DICOM attributes before the codec
 *  library allocates anything, and checks the tile-parts against the length
 *  of the data before it decodes any.
 */
struct HTJ2KHeader
{
  /// image width and height: the extent minus the image offset
  Uint32 width;
  Uint32 height;
  /// image offset on the reference grid
  Uint32 offsetX;
  Uint32 offsetY;
  /// number of components (Csiz)
  Uint16 components;
  /// the deepest component, in bits (1 to 38)
  Uint16 maxBitDepth;
  /// whether the first component is signed
  OFBool isSigned;
  /// whether any component is subsampled
  OFBool subsampled;
  /// wavelet decomposition levels of the default coding style
  Uint16 decompositionLevels;
  /// number of tiles the image is cut into
  Uint64 tiles;

  HTJ2KHeader();

  /** reads SOC, SIZ and the main header's segments up to the first tile-part.
   *  @param data first bytes of the codestream
   *  @param length number of bytes at data
   *  @param header receives the values
   *  @return EC_Normal; EC_HTJ2KNoHeader when the codestream does not open
   *    with SOC and a well-formed SIZ; EC_HTJ2KTruncated when the data ends
   *    within the main header
   */
  static OFCondition read(const Uint8 *data, size_t length, HTJ2KHeader& header);

  /** walks the tile-parts by the lengths their SOT segments give.
   *  @return EC_Normal when they all lie within the data and the last one is
   *    followed by the end-of-codestream marker; EC_HTJ2KTruncated when the
   *    data ends before; EC_HTJ2KCorruptedData when a tile-part is not where
   *    the one before says
   */
  static OFCondition checkComplete(const Uint8 *data, size_t length);
};

#endif
