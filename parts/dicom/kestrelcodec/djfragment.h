#ifndef KESTRELCODEC_DJFRAGMENT_H
#define KESTRELCODEC_DJFRAGMENT_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofcond.h"
#include "dcmtk/ofstd/oftypes.h"

class DcmPixelSequence;

/** determines how many fragments (pixel items) hold the compressed data of
 *  one frame. Item 0 of the sequence is the basic offset table.
 *  The last frame, or the only one, takes every remaining item; with one
 *  item per frame each frame has one; otherwise the basic offset table is
 *  consulted (unless told not to) and, failing that, the items are scanned
 *  for the start of the next codestream.
 *  @param numberOfFrames number of frames of the image
 *  @param frameIndex index of the frame, from 0
 *  @param startItem index of the frame's first fragment
 *  @param ignoreOffsetTable if true, the basic offset table is not used
 *  @param pixSeq compressed pixel sequence
 *  @return number of fragments of the frame, 0 if it cannot be determined
 */
Uint32 countFrameFragments(
  Sint32 numberOfFrames,
  Uint32 frameIndex,
  Uint32 startItem,
  OFBool ignoreOffsetTable,
  DcmPixelSequence *pixSeq);

/** checks whether bytes begin a JPEG 2000 codestream: the start-of-codestream
 *  marker followed by the image-and-tile-size marker, FF 4F FF 51.
 *  @param bytes first bytes of a fragment
 *  @param length number of bytes available at bytes
 *  @return true if the four marker bytes are there
 */
OFBool isCodestreamStart(const Uint8 *bytes, Uint32 length);

/** joins a frame's fragments into one newly allocated block.
 *  @param pixSeq compressed pixel sequence
 *  @param fragmentCount number of fragments of the frame
 *  @param currentItem in: index of the frame's first fragment; out: index of
 *    the item after the last one taken, the next frame's first fragment
 *  @param block out: the joined bytes, to be freed with delete[] by the caller;
 *    NULL on failure
 *  @param dataLength out: number of compressed bytes in block, without a
 *    trailing zero pad byte
 *  @return EC_Normal, or the condition of the failing item access;
 *    EC_CorruptedData if the fragments add up to more than 4 GiB
 */
OFCondition assembleFrame(
  DcmPixelSequence *pixSeq,
  Uint32 fragmentCount,
  Uint32& currentItem,
  Uint8 *& block,
  Uint32& dataLength);

#endif
