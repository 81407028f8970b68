#include "dcmtk/config/osconfig.h"
#include "htj2kcodec/hjdecode.h"

#include "htj2kcodec/hjassert.h"
#include "htj2kcodec/hjerror.h"

#include "dcmtk/dcmdata/dcerror.h"

// ojph_arch.h defines what the other OpenJPH headers use; it comes first.
#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_message.h>
#include <openjph/ojph_params.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// A codestream of more tiles than this is refused: DICOM frames are one tile
// or a few, and OpenJPH sets up every tile before it decodes any.
const Uint64 mostTiles = 4096;
// The standard's limit on decomposition levels.
const Uint16 mostLevels = 32;

OFCondition checkComponents(const HTJ2KHeader& header, const HTJ2KFrameFormat& format)
{
  if (header.components > format.samplesPerPixel)
    return EC_HTJ2KTooManyComponents;
  if (header.components < format.samplesPerPixel)
    return EC_HTJ2KTooFewComponents;
  if (header.maxBitDepth > format.bitsAllocated)
    return EC_HTJ2KBitDepthMismatch;
  return EC_Normal;
}

// The lowest and highest sample a component of this depth holds.
void sampleRange(ojph::ui32 depth, bool isSigned, Sint32& low, Sint32& high)
{
  if (isSigned)
  {
    high = OFstatic_cast(Sint32, (1u << (depth - 1)) - 1);
    low = -high - 1;
  }
  else
  {
    low = 0;
    high = OFstatic_cast(Sint32, (1u << depth) - 1);
  }
}

Sint32 clip(Sint32 value, Sint32 low, Sint32 high)
{
  return value < low ? low : (value > high ? high : value);
}

// Where one decoded line of a component goes in the caller's buffer.
struct LineTarget
{
  Uint8 *first;
  size_t step; // bytes between two samples of the line
};

LineTarget lineTarget(const HTJ2KFrameFormat& format, Uint8 *buffer, ojph::ui32 component, ojph::ui32 row)
{
  const size_t width = format.decodedColumns();
  const size_t sampleBytes = format.bitsAllocated > 8 ? 2 : 1;
  const size_t samples = format.samplesPerPixel;
  LineTarget target;
  if (format.planar)
  {
    const size_t plane = width * format.decodedRows();
    target.first = buffer + (component * plane + row * width) * sampleBytes;
    target.step = sampleBytes;
  }
  else
  {
    target.first = buffer + (row * width * samples + component) * sampleBytes;
    target.step = samples * sampleBytes;
  }
  return target;
}

void storeLine(const ojph::line_buf& line, size_t width, const LineTarget& target, Uint16 bitsAllocated,
  Sint32 low, Sint32 high)
{
  const Sint32 *source = line.i32;
  Uint8 *out = target.first;
  for (size_t x = 0; x < width; ++x, out += target.step)
  {
    const Sint32 sample = clip(source[x], low, high);
    if (bitsAllocated > 8)
    {
      const Uint16 word = OFstatic_cast(Uint16, sample);
      memcpy(out, &word, sizeof(word));
    }
    else
      *out = OFstatic_cast(Uint8, sample);
  }
}

// The decoder proper; OpenJPH throws on damaged data, handled by the caller.
OFCondition decodeCodestream(const Uint8 *data, size_t length, const HTJ2KFrameFormat& format,
  Uint8 *buffer)
{
  ojph::mem_infile file;
  file.open(data, length);
  ojph::codestream codestream;
  codestream.read_headers(&file);
  codestream.restrict_input_resolution(format.reduce, format.reduce);
  ojph::param_siz siz = codestream.access_siz();
  const ojph::ui32 components = siz.get_num_components();
  for (ojph::ui32 c = 0; c < components; ++c)
    if (siz.get_recon_width(c) != format.decodedColumns() || siz.get_recon_height(c) != format.decodedRows())
      return EC_HTJ2KSizeMismatch;
  // The inverse colour transform needs the components of a line together.
  codestream.set_planar(!codestream.access_cod().is_using_color_transform());
  codestream.create();
  std::vector<Sint32> low(components), high(components);
  std::vector<ojph::ui32> nextRow(components, 0);
  for (ojph::ui32 c = 0; c < components; ++c)
    sampleRange(siz.get_bit_depth(c), siz.is_signed(c), low[c], high[c]);
  const size_t lines = OFstatic_cast(size_t, format.decodedRows()) * components;
  for (size_t n = 0; n < lines; ++n)
  {
    ojph::ui32 component = 0;
    const ojph::line_buf *line = codestream.pull(component);
    if (line == NULL || component >= components || nextRow[component] >= format.decodedRows())
      return EC_HTJ2KCorruptedData;
    storeLine(*line, format.decodedColumns(), lineTarget(format, buffer, component, nextRow[component]++),
      format.bitsAllocated, low[component], high[component]);
  }
  codestream.close();
  return EC_Normal;
}

} // namespace


HTJ2KFrameFormat::HTJ2KFrameFormat()
: columns(0), rows(0), samplesPerPixel(1), bitsAllocated(16), planar(OFFalse), reduce(0)
{
}

Uint32 HTJ2KFrameFormat::decodedColumns() const
{
  return reduce >= 16 ? 1 : (OFstatic_cast(Uint32, columns) + (1u << reduce) - 1) >> reduce;
}

Uint32 HTJ2KFrameFormat::decodedRows() const
{
  return reduce >= 16 ? 1 : (OFstatic_cast(Uint32, rows) + (1u << reduce) - 1) >> reduce;
}

size_t HTJ2KFrameFormat::decodedBytes() const
{
  return OFstatic_cast(size_t, decodedColumns()) * decodedRows() * samplesPerPixel * (bitsAllocated > 8 ? 2 : 1);
}

void HTJ2KDecoder::registerDecoder()
{
  // OpenJPH prints every message before it throws on an error, and this
  // version ignores handlers set with configure_error; its streams can only
  // be pointed elsewhere (never at NULL, which it writes to regardless).
  static std::once_flag once;
  std::call_once(once, [] {
    static FILE *sink = fopen("/dev/null", "w");
    if (sink == NULL)
      return;
    ojph::set_error_stream(sink);
    ojph::set_warning_stream(sink);
    ojph::set_info_stream(sink);
  });
}

OFCondition HTJ2KDecoder::checkHeader(const Uint8 *data, size_t length, const HTJ2KFrameFormat& format,
  HTJ2KHeader& header)
{
  OFCondition result = HTJ2KHeader::read(data, length, header);
  if (result.bad())
    return result;
  if (header.width != format.columns || header.height != format.rows)
    return EC_HTJ2KSizeMismatch;
  result = checkComponents(header, format);
  if (result.bad())
    return result;
  if (header.subsampled || header.offsetX != 0 || header.offsetY != 0)
    return EC_HTJ2KLayoutUnsupported;
  // More levels than halvings of the shorter side leave empty resolutions,
  // on which OpenJPH 0.9 decodes wrongly and can write past its buffers.
  if (header.tiles > mostTiles || header.decompositionLevels > mostLevels ||
      (header.width >> header.decompositionLevels) == 0 || (header.height >> header.decompositionLevels) == 0)
    return EC_HTJ2KCodingUnsupported;
  return EC_Normal;
}

OFCondition HTJ2KDecoder::decodeFrame(const Uint8 *data, size_t length, const HTJ2KFrameFormat& format,
  void *buffer, size_t bufSize)
{
  if (data == NULL || buffer == NULL || (format.samplesPerPixel != 1 && format.samplesPerPixel != 3) ||
      (format.bitsAllocated != 8 && format.bitsAllocated != 16))
    return EC_IllegalParameter;
  HTJ2KHeader header;
  OFCondition result = checkHeader(data, length, format, header);
  if (result.bad())
    return result;
  if (format.reduce > header.decompositionLevels)
    return EC_IllegalParameter;
  if (bufSize < format.decodedBytes())
    return EC_HTJ2KBufferTooSmall;
  result = HTJ2KHeader::checkComplete(data, length);
  if (result.bad())
    return result;
  registerDecoder();
  try
  {
    const HTJ2KAssertionScope scope;
    return decodeCodestream(data, length, format, OFstatic_cast(Uint8 *, buffer));
  }
  catch (const std::bad_alloc&)
  {
    return EC_MemoryExhausted;
  }
  catch (const std::exception&)
  {
    return EC_HTJ2KCorruptedData;
  }
}
