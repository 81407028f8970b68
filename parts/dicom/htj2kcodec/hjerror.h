#ifndef HTJ2KCODEC_HJERROR_H
#define HTJ2KCODEC_HJERROR_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofcond.h"

/* Conditions of the HTJ2K decoder, with a module number of their own (next
 * to the JPEG 2000 decoder's) so that no caller takes one of them for a
 * condition of DCMTK or of another codec.
 */

/// the module number of every condition the HTJ2K decoder returns
const unsigned short HTJ2KConditionModule = 1801;

/// the data does not start with a codestream header that can be read
extern const OFConditionConst EC_HTJ2KNoHeader;

/// the codestream's image size disagrees with Rows and Columns
extern const OFConditionConst EC_HTJ2KSizeMismatch;

/// the codestream has more components than Samples per Pixel
extern const OFConditionConst EC_HTJ2KTooManyComponents;

/// the codestream has fewer components than Samples per Pixel
extern const OFConditionConst EC_HTJ2KTooFewComponents;

/// a component is deeper than Bits Allocated, or of a depth not supported
extern const OFConditionConst EC_HTJ2KBitDepthMismatch;

/// a component is subsampled or the image does not start at the origin
extern const OFConditionConst EC_HTJ2KLayoutUnsupported;

/// the codestream uses coding options the decoder does not take
extern const OFConditionConst EC_HTJ2KCodingUnsupported;

/// the codestream ends before its last tile-part does
extern const OFConditionConst EC_HTJ2KTruncated;

/// the decoder stopped on damaged data
extern const OFConditionConst EC_HTJ2KCorruptedData;

/// the caller's buffer is too small for the decoded frame
extern const OFConditionConst EC_HTJ2KBufferTooSmall;

#endif
