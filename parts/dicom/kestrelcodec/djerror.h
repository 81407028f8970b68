#ifndef KESTRELCODEC_DJERROR_H
#define KESTRELCODEC_DJERROR_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofcond.h"

/* Conditions of the JPEG 2000 decoder. OFCondition compares module and code
 * only, so the decoder's conditions carry a module number of their own: one
 * from the range DCMTK leaves to code outside it (above 1023), not one of
 * DCMTK's codecs, whose callers would otherwise take a JPEG 2000 failure
 * for one of theirs.
 */

/// the module number of every condition the JPEG 2000 decoder returns
const unsigned short J2KConditionModule = 1800;

/// Bits Stored is outside 1 to 16
extern const OFConditionConst EC_J2KBitDepthUnsupported;

/// the fragments that make up a frame cannot be determined
extern const OFConditionConst EC_J2KFragmentCountUndetermined;

/// the codestream's image does not fit the DICOM image attributes
extern const OFConditionConst EC_J2KGeometryMismatch;

#endif
