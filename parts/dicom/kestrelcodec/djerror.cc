/*
 * Defines the decoder's own error conditions; codes 9, 10 and 11 must stay distinct because all
 * three share one module number.
 */
#include "dcmtk/config/osconfig.h"
#include "kestrelcodec/djerror.h"

makeOFConditionConst(EC_J2KBitDepthUnsupported, J2KConditionModule, 9, OF_error,
  "Unsupported bit depth in JPEG 2000 transfer syntax");

makeOFConditionConst(EC_J2KFragmentCountUndetermined, J2KConditionModule, 10, OF_error,
  "Cannot determine the number of fragments of a JPEG 2000 frame");

makeOFConditionConst(EC_J2KGeometryMismatch, J2KConditionModule, 11, OF_error,
  "Image geometry mismatch between DICOM header and JPEG 2000 codestream");
