#include "dcmtk/config/osconfig.h"
#include "kestrelcodec/djcodecd.h"

#include "kestrelcodec/djcparam.h"
#include "kestrelcodec/djerror.h"
#include "kestrelcodec/djfragment.h"
#include "kestrelcodec/djlogger.h"
#include "kestrelcodec/djmemstream.h"

#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcerror.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcstack.h"
#include "dcmtk/dcmdata/dcswap.h"
#include "dcmtk/dcmdata/dcvrpobw.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include <openjpeg.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

const Uint64 largestArray = 0xFFFFFFFFU;

// What decode and decodeFrame derive from the image attributes.
struct FrameGeometry
{
  Uint16 samplesPerPixel;
  Uint16 rows;
  Uint16 columns;
  Uint16 bytesPerSample;
  Sint32 numberOfFrames;
  OFBool numberOfFramesPresent;
  Uint64 frameSize;
};

OFCondition readImageSize(DcmItem *item, FrameGeometry& geometry)
{
  if (item->findAndGetUint16(DCM_SamplesPerPixel, geometry.samplesPerPixel).bad())
    return EC_TagNotFound;
  if (geometry.samplesPerPixel != 1 && geometry.samplesPerPixel != 3)
    return EC_InvalidTag;
  if (item->findAndGetUint16(DCM_Rows, geometry.rows).bad())
    return EC_TagNotFound;
  if (geometry.rows == 0)
    return EC_InvalidTag;
  if (item->findAndGetUint16(DCM_Columns, geometry.columns).bad())
    return EC_TagNotFound;
  if (geometry.columns == 0)
    return EC_InvalidTag;
  return EC_Normal;
}

// There cannot be more frames than fragments after the offset table, and
// there is always at least one.
void readNumberOfFrames(DcmItem *item, DcmPixelSequence *pixSeq, FrameGeometry& geometry)
{
  Sint32 stored = 0;
  geometry.numberOfFramesPresent = item->findAndGetSint32(DCM_NumberOfFrames, stored).good();
  Sint64 frames = geometry.numberOfFramesPresent ? stored : 0;
  const Sint64 items = OFstatic_cast(Sint64, pixSeq->card());
  if (frames >= items)
    frames = items - 1;
  geometry.numberOfFrames = (frames < 1) ? 1 : OFstatic_cast(Sint32, frames);
}

// Bits Stored, Bits Allocated and, for whole datasets, High Bit, whose value
// is not used but whose absence marks an incomplete image description.
OFCondition readBitDepth(DcmItem *item, OFBool needHighBit, FrameGeometry& geometry)
{
  Uint16 bitsStored = 0, bitsAllocated = 0, highBit = 0;
  if (item->findAndGetUint16(DCM_BitsStored, bitsStored).bad())
    return EC_TagNotFound;
  if (item->findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad())
    return EC_TagNotFound;
  if (needHighBit && item->findAndGetUint16(DCM_HighBit, highBit).bad())
    return EC_TagNotFound;
  if (bitsStored < 1 || bitsStored > 16)
    return EC_J2KBitDepthUnsupported;
  geometry.bytesPerSample = (bitsAllocated > 8 || bitsStored > 8) ? 2 : 1;
  return EC_Normal;
}

// Everything decode and decodeFrame need to know about the frames. The frame
// size is kept in 64 bits so that callers can refuse sizes that 32 bits
// cannot hold instead of allocating a wrapped, too short array.
OFCondition readFrameGeometry(DcmItem *item, DcmPixelSequence *pixSeq, OFBool needHighBit, FrameGeometry& geometry)
{
  OFCondition result = readImageSize(item, geometry);
  if (result.bad())
    return result;
  readNumberOfFrames(item, pixSeq, geometry);
  result = readBitDepth(item, needHighBit, geometry);
  if (result.bad())
    return result;
  geometry.frameSize = OFstatic_cast(Uint64, geometry.rows) * geometry.columns *
                       geometry.bytesPerSample * geometry.samplesPerPixel;
  return EC_Normal;
}

const DJPEG2KCodecParameter *parameterFrom(const DcmCodecParameter *cp)
{
  return OFdynamic_cast(const DJPEG2KCodecParameter *, cp);
}

OFString readString(DcmItem *item, const DcmTagKey& tag)
{
  OFString value;
  if (item->findAndGetOFString(tag, value).bad())
    value.clear();
  return value;
}

Uint16 planarConfigurationFor(const DJPEG2KCodecParameter& param, DcmItem *dataset,
  Uint16 samplesPerPixel, const OFString& sopClassUID, const OFString& photometric)
{
  if (samplesPerPixel <= 1)
    return 0;
  switch (param.getPlanarChoice())
  {
    case J2KPlanar_fromDataset:
    {
      Uint16 value = 0;
      if (dataset->findAndGetUint16(DCM_PlanarConfiguration, value).bad())
        value = 0;
      return (value > 1) ? DJPEG2KDecoderBase::choosePlanarConfiguration(sopClassUID, photometric) : value;
    }
    case J2KPlanar_auto:
      return DJPEG2KDecoderBase::choosePlanarConfiguration(sopClassUID, photometric);
    case J2KPlanar_byPlane:
      return 1;
    default:
      return 0;
  }
}

// A JP2 file starts with its signature box, or at least with the box's
// magic bytes; anything else is taken to be a raw codestream.
OPJ_CODEC_FORMAT codecFormatFor(const Uint8 *data, Uint32 length)
{
  static const Uint8 signatureBox[12] = { 0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A };
  static const Uint8 signatureMagic[4] = { 0x0D, 0x0A, 0x87, 0x0A };
  if (length >= sizeof(signatureBox) && memcmp(data, signatureBox, sizeof(signatureBox)) == 0)
    return OPJ_CODEC_JP2;
  if (length >= sizeof(signatureMagic) && memcmp(data, signatureMagic, sizeof(signatureMagic)) == 0)
    return OPJ_CODEC_JP2;
  return OPJ_CODEC_J2K;
}

// OpenJPEG's diagnostics are dropped; the condition is the only report.
void discardMessage(const char *, void *)
{
}

/* Everything one frame decode owns. Released in the order stream,
 * decompressor, image, compressed bytes, on every path out.
 */
class FrameResources
{
public:
  FrameResources() : block(NULL), stream(NULL), codec(NULL), image(NULL)
  {
    source.data = NULL;
    source.size = 0;
    source.offset = 0;
  }

  ~FrameResources() { release(); }

  void release()
  {
    if (stream != NULL)
      opj_stream_destroy(stream);
    if (codec != NULL)
      opj_destroy_codec(codec);
    if (image != NULL)
      opj_image_destroy(image);
    delete[] block;
    stream = NULL;
    codec = NULL;
    image = NULL;
    block = NULL;
  }

  Uint8 *block;
  J2KMemorySource source;
  opj_stream_t *stream;
  opj_codec_t *codec;
  opj_image_t *image;

private:
  FrameResources(const FrameResources&);
  FrameResources& operator=(const FrameResources&);
};

OFCondition createDecompressor(FrameResources& frame, Uint32 dataLength)
{
  frame.source.data = frame.block;
  frame.source.size = dataLength;
  frame.source.offset = 0;
  frame.stream = createMemoryStream(&frame.source);
  frame.codec = opj_create_decompress(codecFormatFor(frame.block, dataLength));
  if (frame.stream == NULL || frame.codec == NULL)
    return EC_MemoryExhausted;
  opj_set_info_handler(frame.codec, discardMessage, NULL);
  opj_set_warning_handler(frame.codec, discardMessage, NULL);
  opj_set_error_handler(frame.codec, discardMessage, NULL);
  return EC_Normal;
}

// Full resolution unless told to leave out levels, all quality layers, whole
// image area, one thread. Reads the main header only and refuses a
// codestream whose image size or component count is not the one the dataset
// declares.
OFCondition readHeader(FrameResources& frame, Uint16 columns, Uint16 rows, Uint16 samplesPerPixel, Uint16 reduce = 0)
{
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(frame.codec, &parameters))
    return EC_CorruptedData;
  if (!opj_read_header(frame.stream, frame.codec, &frame.image) || frame.image == NULL)
    return EC_CorruptedData;
  if (frame.image->x1 != columns || frame.image->y1 != rows || frame.image->numcomps != samplesPerPixel)
    return EC_J2KGeometryMismatch;
  if (reduce > 0 && !opj_set_decoded_resolution_factor(frame.codec, reduce))
    return EC_IllegalParameter;
  return EC_Normal;
}

OFCondition decompress(FrameResources& frame, Uint16 columns, Uint16 rows, Uint16 samplesPerPixel, Uint16 reduce = 0)
{
  OFCondition result = readHeader(frame, columns, rows, samplesPerPixel, reduce);
  if (result.bad())
    return result;
  if (!opj_decode(frame.codec, frame.stream, frame.image))
    return EC_CorruptedData;
  if (!opj_end_decompress(frame.codec, frame.stream))
    return EC_CorruptedData;
  return EC_Normal;
}

// The copy reads each component as rows x columns samples, row by row. That
// holds only for a full-size component on the image origin.
OFBool componentCoversFrame(const opj_image_comp_t& comp, Uint16 columns, Uint16 rows)
{
  return comp.data != NULL && comp.w == columns && comp.h == rows &&
         comp.dx == 1 && comp.dy == 1 && comp.x0 == 0 && comp.y0 == 0;
}

// Bytes the copy writes for this image.
Uint64 bytesToWrite(const opj_image_t& image, Uint64 samples)
{
  if (image.numcomps == 3)
    return 3 * samples;
  return (image.comps[0].prec > 8) ? 2 * samples : samples;
}

OFCondition checkCopyFits(const opj_image_t& image, Uint16 columns, Uint16 rows,
  Uint16 bytesPerSample, const void *buffer, Uint32 bufSize)
{
  if (image.comps == NULL || (image.numcomps != 1 && image.numcomps != 3))
    return EC_J2KGeometryMismatch;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c)
  {
    if (!componentCoversFrame(image.comps[c], columns, rows))
      return EC_J2KGeometryMismatch;
    if (bytesPerSample == 1 && image.comps[c].prec > 8)
      return EC_J2KGeometryMismatch;
  }
  const Uint64 samples = OFstatic_cast(Uint64, columns) * rows;
  if (buffer != NULL && bytesToWrite(image, samples) > bufSize)
    return EC_J2KGeometryMismatch;
  return EC_Normal;
}

// Low 8 bits of each sample, every step-th byte.
void copyBytes(const OPJ_INT32 *src, Uint8 *dst, size_t count, size_t step)
{
  for (size_t i = 0; i < count; ++i)
    dst[i * step] = OFstatic_cast(Uint8, src[i]);
}

// Low 16 bits of each sample in host byte order; memcpy keeps the store
// legal for a caller's buffer that is not word aligned.
void copyWords(const OPJ_INT32 *src, Uint8 *dst, size_t count)
{
  for (size_t i = 0; i < count; ++i)
  {
    const Uint16 word = OFstatic_cast(Uint16, src[i]);
    memcpy(dst + 2 * i, &word, sizeof(word));
  }
}

void copySamples(const opj_image_t& image, Uint16 planarConfiguration, size_t samples, Uint8 *out)
{
  if (image.numcomps == 3)
  {
    const size_t start = planarConfiguration == 1 ? samples : 1;
    const size_t step = planarConfiguration == 1 ? 1 : 3;
    for (size_t c = 0; c < 3; ++c)
      copyBytes(image.comps[c].data, out + c * start, samples, step);
  }
  else if (image.comps[0].prec > 8)
    copyWords(image.comps[0].data, out, samples);
  else
    copyBytes(image.comps[0].data, out, samples, 1);
}

/* The output array's size comes from Rows, Columns and Samples per Pixel,
 * numbers any file can set at will. The first frame's own header says how
 * large the compressed data really is; when the two disagree the dataset is
 * refused before anything of that size is allocated.
 */
OFCondition checkFirstFrameHeader(DcmPixelSequence *pixSeq, const DJPEG2KCodecParameter& param,
  const FrameGeometry& geometry)
{
  Uint32 currentItem = 1;
  const Uint32 fragmentCount =
    countFrameFragments(geometry.numberOfFrames, 0, currentItem, param.ignoresOffsetTable(), pixSeq);
  if (fragmentCount == 0)
    return EC_J2KFragmentCountUndetermined;
  FrameResources frame;
  Uint32 dataLength = 0;
  OFCondition result = assembleFrame(pixSeq, fragmentCount, currentItem, frame.block, dataLength);
  if (result.good())
    result = createDecompressor(frame, dataLength);
  if (result.good())
    result = readHeader(frame, geometry.columns, geometry.rows, geometry.samplesPerPixel);
  return result;
}

} // namespace


DJPEG2KDecoderBase::DJPEG2KDecoderBase()
: DcmCodec()
{
}

DJPEG2KDecoderBase::~DJPEG2KDecoderBase()
{
}

OFBool DJPEG2KDecoderBase::canChangeCoding(
  const E_TransferSyntax oldRepType,
  const E_TransferSyntax newRepType) const
{
  if (oldRepType < EXS_JPEG2000LosslessOnly || oldRepType > EXS_JPEG2000Multicomponent)
    return OFFalse;
  if (newRepType == EXS_Unknown)
    return OFFalse;
  DcmXfer newRep(newRepType);
  return !newRep.isEncapsulated();
}

OFCondition DJPEG2KDecoderBase::decode(
  const DcmRepresentationParameter * fromRepParam,
  DcmPixelSequence * pixSeq,
  DcmPolymorphOBOW& uncompressedPixelData,
  const DcmCodecParameter * cp,
  const DcmStack & objStack,
  OFBool& /* removeOldRep */) const
{
  return decode(fromRepParam, pixSeq, uncompressedPixelData, cp, objStack);
}

OFCondition DJPEG2KDecoderBase::decode(
  const DcmRepresentationParameter * /* fromRepParam */,
  DcmPixelSequence * pixSeq,
  DcmPolymorphOBOW& uncompressedPixelData,
  const DcmCodecParameter * cp,
  const DcmStack & objStack) const
{
  // The stack leads down to the pixel data element; its parent holds the
  // image attributes.
  DcmStack localStack(objStack);
  if (localStack.card() > 0)
    (void) localStack.pop();
  DcmObject *holder = (localStack.card() > 0) ? localStack.pop() : NULL;
  if (holder == NULL || (holder->ident() != EVR_dataset && holder->ident() != EVR_item))
    return EC_InvalidTag;
  DcmItem *item = OFstatic_cast(DcmItem *, holder);
  const DJPEG2KCodecParameter *param = parameterFrom(cp);
  if (pixSeq == NULL || param == NULL)
    return EC_IllegalParameter;

  FrameGeometry geometry;
  OFCondition result = readFrameGeometry(item, pixSeq, OFTrue, geometry);
  if (result.bad())
    return result;

  // The whole array is padded to an even length for 16-bit words.
  Uint64 totalSize = geometry.frameSize * OFstatic_cast(Uint64, geometry.numberOfFrames);
  totalSize += totalSize & 1;
  if (geometry.frameSize > largestArray || totalSize > largestArray)
    return EC_CorruptedData;
  result = checkFirstFrameHeader(pixSeq, *param, geometry);
  if (result.bad())
    return result;

  Uint16 *array = NULL;
  result = uncompressedPixelData.createUint16Array(OFstatic_cast(Uint32, totalSize / 2), array);
  if (result.bad())
    return result;

  // Item 0 is the basic offset table; each frame moves the index on.
  Uint8 *frames = OFreinterpret_cast(Uint8 *, array);
  Uint32 currentItem = 1;
  for (Sint32 frame = 0; frame < geometry.numberOfFrames; ++frame)
  {
    KESTREL_DEBUG("JPEG-2000 decoder processes frame " << (frame + 1));
    result = decodeOneFrame(pixSeq, param, item, OFstatic_cast(Uint32, frame), currentItem,
      frames + OFstatic_cast(size_t, frame) * geometry.frameSize, OFstatic_cast(Uint32, geometry.frameSize),
      geometry.numberOfFrames, geometry.columns, geometry.rows, geometry.samplesPerPixel, geometry.bytesPerSample);
    if (result.bad())
      return result;
  }

  if (geometry.numberOfFramesPresent || geometry.numberOfFrames > 1)
  {
    char text[32];
    snprintf(text, sizeof(text), "%ld", OFstatic_cast(long, geometry.numberOfFrames));
    result = item->putAndInsertString(DCM_NumberOfFrames, text);
    if (result.bad())
      return result;
  }

  if (item->ident() == EVR_dataset && param->getInstanceUIDMode() == J2KUID_renew)
    return DcmCodec::newInstance(item, NULL, NULL, NULL);
  return EC_Normal;
}

OFCondition DJPEG2KDecoderBase::decodeFrame(
  const DcmRepresentationParameter * /* fromParam */,
  DcmPixelSequence * fromPixSeq,
  const DcmCodecParameter * cp,
  DcmItem *dataset,
  Uint32 frameNo,
  Uint32& startFragment,
  void *buffer,
  Uint32 bufSize,
  OFString& decompressedColorModel) const
{
  const DJPEG2KCodecParameter *param = parameterFrom(cp);
  if (dataset == NULL || fromPixSeq == NULL || param == NULL)
    return EC_IllegalParameter;

  FrameGeometry geometry;
  OFCondition result = readFrameGeometry(dataset, fromPixSeq, OFFalse, geometry);
  if (result.bad())
    return result;

  if (startFragment == 0)
  {
    result = DcmCodec::determineStartFragment(frameNo, geometry.numberOfFrames, fromPixSeq, startFragment);
    if (result.bad())
      return result;
  }

  KESTREL_DEBUG("Starting to decode frame " << frameNo << " with fragment " << startFragment);
  result = decodeOneFrame(fromPixSeq, param, dataset, frameNo, startFragment, buffer, bufSize,
    geometry.numberOfFrames, geometry.columns, geometry.rows, geometry.samplesPerPixel, geometry.bytesPerSample);
  if (result.bad())
    return result;

  return dataset->findAndGetOFString(DCM_PhotometricInterpretation, decompressedColorModel);
}

OFCondition DJPEG2KDecoderBase::encode(
  const Uint16 * /* pixelData */,
  const Uint32 /* length */,
  const DcmRepresentationParameter * /* toRepParam */,
  DcmPixelSequence * & /* pixSeq */,
  const DcmCodecParameter * /* cp */,
  DcmStack & /* objStack */,
  OFBool& /* removeOldRep */) const
{
  return EC_IllegalCall;
}

OFCondition DJPEG2KDecoderBase::encode(
  const E_TransferSyntax /* fromRepType */,
  const DcmRepresentationParameter * /* fromRepParam */,
  DcmPixelSequence * /* fromPixSeq */,
  const DcmRepresentationParameter * /* toRepParam */,
  DcmPixelSequence * & /* toPixSeq */,
  const DcmCodecParameter * /* cp */,
  DcmStack & /* objStack */,
  OFBool& /* removeOldRep */) const
{
  return EC_IllegalCall;
}

OFCondition DJPEG2KDecoderBase::determineDecompressedColorModel(
  const DcmRepresentationParameter * /* fromParam */,
  DcmPixelSequence * /* fromPixSeq */,
  const DcmCodecParameter * /* cp */,
  DcmItem *dataset,
  OFString &decompressedColorModel) const
{
  if (dataset == NULL)
    return EC_IllegalParameter;
  return dataset->findAndGetOFString(DCM_PhotometricInterpretation, decompressedColorModel);
}

Uint16 DJPEG2KDecoderBase::choosePlanarConfiguration(
  const OFString& sopClassUID,
  const OFString& photometricInterpretation)
{
  // Hardcopy Color Image Storage is colour by plane whatever its colour model.
  if (sopClassUID == "1.2.840.10008.5.1.1.30")
    return 1;
  // Ultrasound (retired and current) stores YBR_FULL colour by plane.
  if (photometricInterpretation == "YBR_FULL" &&
      (sopClassUID == "1.2.840.10008.5.1.4.1.1.3.1" || sopClassUID == "1.2.840.10008.5.1.4.1.1.6.1"))
    return 1;
  return 0;
}

OFCondition DJPEG2KDecoderBase::decodeOneFrame(
  DcmPixelSequence *pixSeq,
  const DJPEG2KCodecParameter *cp,
  DcmItem *dataset,
  Uint32 frameIndex,
  Uint32& currentItem,
  void *buffer,
  Uint32 bufSize,
  Sint32 numberOfFrames,
  Uint16 columns,
  Uint16 rows,
  Uint16 samplesPerPixel,
  Uint16 bytesPerSample) const
{
  const Uint32 fragmentCount =
    countFrameFragments(numberOfFrames, frameIndex, currentItem, cp->ignoresOffsetTable(), pixSeq);
  if (fragmentCount == 0)
    return EC_J2KFragmentCountUndetermined;

  const OFString sopClassUID = readString(dataset, DCM_SOPClassUID);
  const OFString photometric = readString(dataset, DCM_PhotometricInterpretation);
  const Uint16 planarConfiguration =
    planarConfigurationFor(*cp, dataset, samplesPerPixel, sopClassUID, photometric);

  FrameResources frame;
  Uint32 dataLength = 0;
  OFCondition result = assembleFrame(pixSeq, fragmentCount, currentItem, frame.block, dataLength);
  if (result.bad())
    return result;

  result = createDecompressor(frame, dataLength);
  if (result.good())
    result = decompress(frame, columns, rows, samplesPerPixel);
  if (result.good())
    result = checkCopyFits(*frame.image, columns, rows, bytesPerSample, buffer, bufSize);
  if (result.bad())
    return result;

  if (buffer != NULL)
    copySamples(*frame.image, planarConfiguration, OFstatic_cast(size_t, columns) * rows, OFstatic_cast(Uint8 *, buffer));
  frame.release();

  // Byte samples went into what DCMTK treats as 16-bit words.
  if (bytesPerSample == 1 && buffer != NULL)
    return swapIfNecessary(gLocalByteOrder, EBO_LittleEndian, buffer, bufSize, sizeof(Uint16));
  return EC_Normal;
}


OFCondition DJPEG2KDecoderBase::decodeReducedFrame(
  const Uint8 *data,
  Uint32 length,
  Uint16 columns,
  Uint16 rows,
  Uint16 samplesPerPixel,
  Uint16 bytesPerSample,
  Uint16 planarConfiguration,
  Uint16 reduce,
  void *buffer,
  Uint32 bufSize)
{
  if (data == NULL || buffer == NULL || reduce >= 16)
    return EC_IllegalParameter;
  FrameResources frame;
  frame.block = new (std::nothrow) Uint8[length == 0 ? 1 : length];
  if (frame.block == NULL)
    return EC_MemoryExhausted;
  memcpy(frame.block, data, length);
  const Uint16 reducedColumns = OFstatic_cast(Uint16, (columns + (1u << reduce) - 1) >> reduce);
  const Uint16 reducedRows = OFstatic_cast(Uint16, (rows + (1u << reduce) - 1) >> reduce);
  OFCondition result = createDecompressor(frame, length);
  if (result.good())
    result = decompress(frame, columns, rows, samplesPerPixel, reduce);
  if (result.good())
    result = checkCopyFits(*frame.image, reducedColumns, reducedRows, bytesPerSample, buffer, bufSize);
  if (result.bad())
    return result;
  copySamples(*frame.image, planarConfiguration, OFstatic_cast(size_t, reducedColumns) * reducedRows,
    OFstatic_cast(Uint8 *, buffer));
  return EC_Normal;
}


DJPEG2KDecoder::DJPEG2KDecoder()
: DJPEG2KDecoderBase()
{
}

DJPEG2KDecoder::~DJPEG2KDecoder()
{
}
