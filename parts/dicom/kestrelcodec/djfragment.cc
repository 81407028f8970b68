#include "dcmtk/config/osconfig.h"
#include "kestrelcodec/djfragment.h"

#include "dcmtk/dcmdata/dcerror.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcswap.h"

#include <cstring>
#include <new>

namespace {

// Every item takes its value length plus a tag and a length field in the
// encoded sequence; the offset table counts those bytes too.
const Uint64 itemHeaderSize = 8;

Uint32 itemCount(DcmPixelSequence *pixSeq)
{
  const unsigned long count = pixSeq->card();
  return (count > 0xFFFFFFFFUL) ? 0xFFFFFFFFU : OFstatic_cast(Uint32, count);
}

// Offset of frame k's first fragment according to the basic offset table;
// false when the table is missing, has the wrong size or lacks the entry.
OFBool readOffsetTableEntry(DcmPixelSequence *pixSeq, Uint32 numberOfFrames, Uint32 entry, Uint32& offset)
{
  DcmPixelItem *table = NULL;
  if (pixSeq->getItem(table, 0).bad() || table == NULL)
    return OFFalse;
  if (OFstatic_cast(Uint64, table->getLength()) != 4 * OFstatic_cast(Uint64, numberOfFrames))
    return OFFalse;
  Uint8 *bytes = NULL;
  if (table->getUint8Array(bytes).bad() || bytes == NULL || entry >= numberOfFrames)
    return OFFalse;
  memcpy(&offset, bytes + 4 * OFstatic_cast(size_t, entry), sizeof(offset));
  return swapIfNecessary(gLocalByteOrder, EBO_LittleEndian, &offset, 4, 4).good();
}

// Walks the fragments from item 1, adding up their encoded sizes until the
// target offset is reached; a match after the start item gives the count.
Uint32 walkToOffset(DcmPixelSequence *pixSeq, Uint32 target, Uint32 startItem, Uint32 items)
{
  Uint64 sum = 0;
  Uint32 i = 1;
  while (sum < target && i < items)
  {
    DcmPixelItem *item = NULL;
    if (pixSeq->getItem(item, i).bad() || item == NULL)
      return 0;
    ++i;
    sum += OFstatic_cast(Uint64, item->getLength()) + itemHeaderSize;
    if (sum == target && i > startItem)
      return i - startItem;
  }
  return 0;
}

// Looks for the next item that begins a codestream: that is where the next
// frame starts.
Uint32 scanForNextCodestream(DcmPixelSequence *pixSeq, Uint32 startItem, Uint32 items)
{
  for (Uint32 j = startItem + 1; j < items; ++j)
  {
    DcmPixelItem *item = NULL;
    Uint8 *bytes = NULL;
    if (pixSeq->getItem(item, j).bad() || item == NULL)
      return 0;
    if (item->getUint8Array(bytes).bad() || bytes == NULL)
      return 0;
    const Uint32 length = item->getLength();
    if (length < 4)
      return 0;
    if (isCodestreamStart(bytes, length))
      return j - startItem;
  }
  return 0;
}

// Adds up the value lengths of the frame's fragments.
OFCondition measureFragments(DcmPixelSequence *pixSeq, Uint32 fragmentCount, Uint32 firstItem, Uint64& total)
{
  total = 0;
  for (Uint32 n = 0; n < fragmentCount; ++n)
  {
    DcmPixelItem *item = NULL;
    const Uint64 index = OFstatic_cast(Uint64, firstItem) + n;
    if (index > 0xFFFFFFFFU)
      return EC_CorruptedData;
    OFCondition result = pixSeq->getItem(item, OFstatic_cast(Uint32, index));
    if (result.bad())
      return result;
    if (item != NULL)
      total += item->getLength();
  }
  return (total > 0xFFFFFFFFU) ? OFCondition(EC_CorruptedData) : OFCondition(EC_Normal);
}

// Copies the fragments one after the other into the block of the measured size.
OFCondition copyFragments(DcmPixelSequence *pixSeq, Uint32 fragmentCount, Uint32& currentItem, Uint8 *block, Uint32 total)
{
  Uint32 written = 0;
  for (Uint32 n = 0; n < fragmentCount; ++n)
  {
    DcmPixelItem *item = NULL;
    OFCondition result = pixSeq->getItem(item, currentItem++);
    if (result.bad())
      return result;
    if (item == NULL)
      continue;
    const Uint32 length = item->getLength();
    Uint8 *bytes = NULL;
    result = item->getUint8Array(bytes);
    if (result.bad())
      return result;
    if (length == 0)
      continue;
    // The lengths were measured just before; this only guards the block.
    if (bytes == NULL || length > total - written)
      return EC_CorruptedData;
    memcpy(block + written, bytes, length);
    written += length;
  }
  return (written == total) ? OFCondition(EC_Normal) : OFCondition(EC_CorruptedData);
}

} // namespace

Uint32 countFrameFragments(
  Sint32 numberOfFrames,
  Uint32 frameIndex,
  Uint32 startItem,
  OFBool ignoreOffsetTable,
  DcmPixelSequence *pixSeq)
{
  if (pixSeq == NULL)
    return 0;
  const Uint32 items = itemCount(pixSeq);
  // A start item at or past the end leaves nothing to count.
  if (startItem >= items)
    return 0;
  if (numberOfFrames < 2 || OFstatic_cast(Sint64, frameIndex) + 1 == numberOfFrames)
    return items - startItem;
  const Uint32 frames = OFstatic_cast(Uint32, numberOfFrames);
  if (OFstatic_cast(Uint64, items) == OFstatic_cast(Uint64, frames) + 1)
    return 1;
  Uint32 target = 0;
  if (!ignoreOffsetTable && frameIndex < frames - 1 &&
      readOffsetTableEntry(pixSeq, frames, frameIndex + 1, target))
  {
    const Uint32 count = walkToOffset(pixSeq, target, startItem, items);
    if (count > 0)
      return count;
  }
  return scanForNextCodestream(pixSeq, startItem, items);
}

OFBool isCodestreamStart(const Uint8 *bytes, Uint32 length)
{
  if (bytes == NULL || length < 4)
    return OFFalse;
  return bytes[0] == 0xFF && bytes[1] == 0x4F && bytes[2] == 0xFF && bytes[3] == 0x51;
}

OFCondition assembleFrame(
  DcmPixelSequence *pixSeq,
  Uint32 fragmentCount,
  Uint32& currentItem,
  Uint8 *& block,
  Uint32& dataLength)
{
  block = NULL;
  dataLength = 0;
  if (pixSeq == NULL)
    return EC_IllegalParameter;
  Uint64 total = 0;
  OFCondition result = measureFragments(pixSeq, fragmentCount, currentItem, total);
  if (result.bad())
    return result;
  const Uint32 size = OFstatic_cast(Uint32, total);
  Uint8 *joined = new (std::nothrow) Uint8[size == 0 ? 1 : size];
  if (joined == NULL)
    return EC_MemoryExhausted;
  result = copyFragments(pixSeq, fragmentCount, currentItem, joined, size);
  if (result.bad())
  {
    delete[] joined;
    return result;
  }
  // DICOM pads odd-length values with a zero byte; it is not codestream data.
  dataLength = (size != 0 && joined[size - 1] == 0) ? size - 1 : size;
  block = joined;
  return EC_Normal;
}
