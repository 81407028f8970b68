#ifndef KESTRELCODEC_DJERROR_H
#define KESTRELCODEC_DJERROR_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofcond.h"

/* Conditions of the JPEG 2000 decoder. They use module number 19 with the
 * codes 9 to 11, the numbers DCMTK's JPEG-LS codec gives to the same three
 * situations; OFCondition compares module and code only, so a caller that
 * tests for one family's condition also matches the other's.
 */

/// Bits Stored is outside 1 to 16
extern const OFConditionConst EC_J2KBitDepthUnsupported;

/// the fragments that make up a frame cannot be determined
extern const OFConditionConst EC_J2KFragmentCountUndetermined;

/// the codestream's image does not fit the DICOM image attributes
extern const OFConditionConst EC_J2KGeometryMismatch;

#endif
