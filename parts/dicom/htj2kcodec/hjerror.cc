/*
 * Defines the conditions the HTJ2K code returns; OFCondition compares module and code, not text,
 * so each code must stay unique within the module.
 */
#include "dcmtk/config/osconfig.h"
#include "htj2kcodec/hjerror.h"

// Also covers a SIZ segment that contradicts itself, such as zero components or a zero tile side.
makeOFConditionConst(EC_HTJ2KNoHeader, HTJ2KConditionModule, 1, OF_error,
  "no HTJ2K codestream header at the start of the frame");

makeOFConditionConst(EC_HTJ2KSizeMismatch, HTJ2KConditionModule, 2, OF_error,
  "the HTJ2K image size differs from Rows and Columns");

makeOFConditionConst(EC_HTJ2KTooManyComponents, HTJ2KConditionModule, 3, OF_error,
  "the HTJ2K codestream has more components than Samples per Pixel");

makeOFConditionConst(EC_HTJ2KTooFewComponents, HTJ2KConditionModule, 4, OF_error,
  "the HTJ2K codestream has fewer components than Samples per Pixel");

makeOFConditionConst(EC_HTJ2KBitDepthMismatch, HTJ2KConditionModule, 5, OF_error,
  "the HTJ2K sample depth does not fit Bits Allocated");

makeOFConditionConst(EC_HTJ2KLayoutUnsupported, HTJ2KConditionModule, 6, OF_error,
  "the HTJ2K image is subsampled or offset, which DICOM does not allow");

// Inside a tile-part that itself fits the data, checkTilePartHeader turns this into
// EC_HTJ2KCorruptedData.
makeOFConditionConst(EC_HTJ2KTruncated, HTJ2KConditionModule, 7, OF_error,
  "the HTJ2K codestream is truncated");

makeOFConditionConst(EC_HTJ2KCorruptedData, HTJ2KConditionModule, 8, OF_error,
  "the HTJ2K codestream is damaged");

makeOFConditionConst(EC_HTJ2KBufferTooSmall, HTJ2KConditionModule, 9, OF_error,
  "the buffer is too small for the decoded HTJ2K frame");

// Returned for COC or POC segments, for example, and for COD or QCD in a tile-part header.
makeOFConditionConst(EC_HTJ2KCodingUnsupported, HTJ2KConditionModule, 10, OF_error,
  "the HTJ2K codestream uses coding options that are not supported");
