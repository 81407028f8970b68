#include "dcmtk/config/osconfig.h"
#include "htj2kcodec/hjheader.h"

#include "htj2kcodec/hjerror.h"

namespace {

const Uint16 markerSOC = 0xFF4F;
const Uint16 markerSIZ = 0xFF51;
const Uint16 markerCOD = 0xFF52;
const Uint16 markerCOC = 0xFF53;
const Uint16 markerQCD = 0xFF5C;
const Uint16 markerQCC = 0xFF5D;
const Uint16 markerRGN = 0xFF5E;
const Uint16 markerPOC = 0xFF5F;
const Uint16 markerPPM = 0xFF60;
const Uint16 markerPPT = 0xFF61;
const Uint16 markerSOD = 0xFF93;
const Uint16 markerSOT = 0xFF90;
const Uint16 markerEOC = 0xFFD9;

// SIZ from its length field on, without the per-component part; and each
// component's three bytes.
const size_t sizFixedLength = 38;
const size_t sizComponentLength = 3;
// A tile-part starts with its SOT segment: marker, Lsot 10.
const Uint32 sotSegmentLength = 12;

Uint16 read16(const Uint8 *p)
{
  return OFstatic_cast(Uint16, (p[0] << 8) | p[1]);
}

Uint32 read32(const Uint8 *p)
{
  return (OFstatic_cast(Uint32, p[0]) << 24) | (OFstatic_cast(Uint32, p[1]) << 16) |
         (OFstatic_cast(Uint32, p[2]) << 8) | p[3];
}

// The SIZ segment's value, which starts at data + 4 (after SOC and the marker).
OFCondition readSiz(const Uint8 *data, size_t length, HTJ2KHeader& header)
{
  if (length < 4 + sizFixedLength)
    return EC_HTJ2KNoHeader;
  const Uint8 *siz = data + 4;
  const Uint16 lsiz = read16(siz);
  const Uint32 extentX = read32(siz + 4), extentY = read32(siz + 8);
  header.offsetX = read32(siz + 12);
  header.offsetY = read32(siz + 16);
  header.components = read16(siz + 36);
  if (header.components == 0 || lsiz != sizFixedLength + sizComponentLength * header.components)
    return EC_HTJ2KNoHeader;
  if (extentX <= header.offsetX || extentY <= header.offsetY)
    return EC_HTJ2KNoHeader;
  if (length < 4 + OFstatic_cast(size_t, lsiz))
    return EC_HTJ2KTruncated;
  const Uint32 tileWidth = read32(siz + 20), tileHeight = read32(siz + 24);
  const Uint32 tileOffsetX = read32(siz + 28), tileOffsetY = read32(siz + 32);
  if (tileWidth == 0 || tileHeight == 0 || tileOffsetX > header.offsetX || tileOffsetY > header.offsetY)
    return EC_HTJ2KNoHeader;
  header.tiles = ((OFstatic_cast(Uint64, extentX) - tileOffsetX + tileWidth - 1) / tileWidth) *
                 ((OFstatic_cast(Uint64, extentY) - tileOffsetY + tileHeight - 1) / tileHeight);
  header.width = extentX - header.offsetX;
  header.height = extentY - header.offsetY;
  const Uint8 *component = siz + sizFixedLength;
  for (Uint16 c = 0; c < header.components; ++c, component += sizComponentLength)
  {
    const Uint16 depth = OFstatic_cast(Uint16, (component[0] & 0x7F) + 1);
    if (depth > header.maxBitDepth)
      header.maxBitDepth = depth;
    if (c == 0)
      header.isSigned = (component[0] & 0x80) != 0;
    if (component[1] != 1 || component[2] != 1)
      header.subsampled = OFTrue;
  }
  return EC_Normal;
}

// The coding style values after Scod (levels, code-block size,
// style, transform, precincts), which OpenJPH takes on trust: values outside
// the standard stop it on an assertion, not an error.
OFBool checkStyleValues(const Uint8 *values, size_t length, OFBool precincts)
{
  if (length < 5)
    return OFFalse;
  const Uint8 levels = values[0], blockWidth = values[1], blockHeight = values[2], transform = values[4];
  if (levels > 32 || blockWidth > 8 || blockHeight > 8 || blockWidth + blockHeight > 8 || transform > 1)
    return OFFalse;
  return length == 5 + (precincts ? levels + 1u : 0u);
}

// A COD segment: marker at segment[0], its length (without the marker)
// segmentLength. Scod, progression order, layers (2), colour transform, then
// the style values.
OFBool checkCodingStyle(const Uint8 *segment, size_t segmentLength)
{
  const Uint8 *value = segment + 4;
  if (segmentLength < 10)
    return OFFalse;
  const Uint16 layers = read16(value + 2);
  if (value[1] > 4 || layers == 0 || value[4] > 1)
    return OFFalse;
  return checkStyleValues(value + 5, segmentLength - 7, (value[0] & 1) != 0);
}

// What the main header's coding and quantisation segments say.
struct Coding
{
  OFBool codingStyle;
  OFBool quantisation;
  Uint16 levels;
  Uint8 transform;
  Uint8 quantisationStyle;
  Uint16 quantisationLength;
};

// Options OpenJPH does not take, or takes without checking them: per
// component coding and quantisation, regions of interest, progression
// changes, packed packet headers. A frame of a DICOM image needs none.
OFBool isUnsupported(Uint16 marker)
{
  return marker == markerCOC || marker == markerQCC || marker == markerRGN || marker == markerPOC ||
         marker == markerPPM || marker == markerPPT;
}

// The quantisation must be the one the wavelet needs (none for the
// reversible 5/3, scalar for 9/7), with as many step sizes as subbands.
OFBool quantisationFits(const Coding& coding)
{
  const Uint32 subbands = 1 + 3u * coding.levels;
  if (coding.transform == 1)
    return coding.quantisationStyle == 0 && coding.quantisationLength == 3 + subbands;
  if (coding.quantisationStyle == 1)
    return coding.quantisationLength == 5;
  return coding.quantisationStyle == 2 && coding.quantisationLength == 3 + 2 * subbands;
}

// The marker segments from position up to the end marker (SOT for the main
// header, SOD for a tile-part header), which must come before limit. Coding
// and quantisation belong in the main header only.
OFCondition walkSegments(const Uint8 *data, size_t& position, size_t limit, Uint16 endMarker, Coding *coding)
{
  while (position + 4 <= limit)
  {
    const Uint16 marker = read16(data + position);
    if (marker == endMarker)
      return EC_Normal;
    if ((marker & 0xFF00) != 0xFF00 || marker < 0xFF30)
      return EC_HTJ2KCorruptedData;
    const Uint16 segmentLength = read16(data + position + 2);
    if (segmentLength < 2)
      return EC_HTJ2KCorruptedData;
    if (position + 2 + OFstatic_cast(size_t, segmentLength) > limit)
      return EC_HTJ2KTruncated;
    if (isUnsupported(marker) || ((marker == markerCOD || marker == markerQCD) && coding == NULL))
      return EC_HTJ2KCodingUnsupported;
    if (marker == markerCOD)
    {
      if (coding->codingStyle || !checkCodingStyle(data + position, segmentLength))
        return EC_HTJ2KCorruptedData;
      coding->codingStyle = OFTrue;
      coding->levels = data[position + 9];
      coding->transform = data[position + 13];
    }
    if (marker == markerQCD)
    {
      if (coding->quantisation || segmentLength < 3)
        return EC_HTJ2KCorruptedData;
      coding->quantisation = OFTrue;
      coding->quantisationStyle = data[position + 4] & 0x1F;
      coding->quantisationLength = segmentLength;
    }
    position += 2 + OFstatic_cast(size_t, segmentLength);
  }
  return EC_HTJ2KTruncated;
}

// A tile-part's header: its segments up to the start of its data.
OFCondition checkTilePartHeader(const Uint8 *data, size_t start, size_t end)
{
  size_t position = start + sotSegmentLength;
  const OFCondition result = walkSegments(data, position, end, markerSOD, NULL);
  return result == EC_HTJ2KTruncated ? OFCondition(EC_HTJ2KCorruptedData) : result;
}

} // namespace

HTJ2KHeader::HTJ2KHeader()
: width(0), height(0), offsetX(0), offsetY(0), components(0), maxBitDepth(0),
  isSigned(OFFalse), subsampled(OFFalse), decompositionLevels(0), tiles(0)
{
}

OFCondition HTJ2KHeader::read(const Uint8 *data, size_t length, HTJ2KHeader& header)
{
  header = HTJ2KHeader();
  if (data == NULL || length < 4 || read16(data) != markerSOC || read16(data + 2) != markerSIZ)
    return EC_HTJ2KNoHeader;
  OFCondition result = readSiz(data, length, header);
  if (result.bad())
    return result;
  // Every segment of the main header after SOC carries its length; the
  // coding style and the quantisation are required there.
  size_t position = 4 + read16(data + 4);
  Coding coding = Coding();
  result = walkSegments(data, position, length, markerSOT, &coding);
  if (result.bad())
    return result;
  if (!coding.codingStyle || !coding.quantisation || !quantisationFits(coding))
    return EC_HTJ2KCorruptedData;
  header.decompositionLevels = coding.levels;
  return EC_Normal;
}

OFCondition HTJ2KHeader::checkComplete(const Uint8 *data, size_t length)
{
  HTJ2KHeader header;
  OFCondition result = read(data, length, header);
  if (result.bad())
    return result;
  size_t position = 4 + read16(data + 4);
  while (read16(data + position) != markerSOT)
    position += 2 + OFstatic_cast(size_t, read16(data + position + 2));
  for (;;)
  {
    if (position + 2 > length)
      return EC_HTJ2KTruncated;
    const Uint16 marker = read16(data + position);
    if (marker == markerEOC)
      return EC_Normal;
    if (marker != markerSOT)
      return EC_HTJ2KCorruptedData;
    if (position + sotSegmentLength > length)
      return EC_HTJ2KTruncated;
    const Uint32 tilePartLength = read32(data + position + 6);
    // Psot 0: this tile-part runs to the end-of-codestream marker.
    if (tilePartLength == 0)
    {
      if (length < position + sotSegmentLength + 2 || read16(data + length - 2) != markerEOC)
        return EC_HTJ2KTruncated;
      return checkTilePartHeader(data, position, length - 2);
    }
    if (tilePartLength < sotSegmentLength)
      return EC_HTJ2KCorruptedData;
    if (tilePartLength > length - position)
      return EC_HTJ2KTruncated;
    result = checkTilePartHeader(data, position, position + tilePartLength);
    if (result.bad())
      return result;
    position += tilePartLength;
  }
}
