#ifndef KESTRELCODEC_DJCODECD_H
#define KESTRELCODEC_DJCODECD_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dccodec.h"  /* for class DcmCodec */
#include "dcmtk/ofstd/ofstring.h"

class DJPEG2KCodecParameter;

/** Decoder of JPEG 2000 compressed pixel data for DCMTK's codec framework.
 *  It decodes every frame with OpenJPEG at full resolution and hands the
 *  samples over unchanged: no colour conversion, no rescaling, and the
 *  Photometric Interpretation is reported as stored. It keeps no state
 *  between calls, so several threads may decode different datasets at once.
 */
class DJPEG2KDecoderBase : public DcmCodec
{
public:

  /// default constructor
  DJPEG2KDecoderBase();

  /// destructor
  virtual ~DJPEG2KDecoderBase();

  /** decompresses all frames of the given pixel sequence into a new
   *  uncompressed array of uncompressedPixelData. Forwards to the
   *  five-argument form; removeOldRep is left as the caller set it.
   */
  virtual OFCondition decode(
    const DcmRepresentationParameter * fromRepParam,
    DcmPixelSequence * pixSeq,
    DcmPolymorphOBOW& uncompressedPixelData,
    const DcmCodecParameter * cp,
    const DcmStack & objStack,
    OFBool& removeOldRep) const;

  /** decompresses all frames of the given pixel sequence.
   *  @param fromRepParam not used
   *  @param pixSeq compressed pixel sequence
   *  @param uncompressedPixelData element that receives the uncompressed array
   *  @param cp the DJPEG2KCodecParameter registered with the decoder
   *  @param objStack path from the dataset down to the pixel data element
   *  @return EC_Normal, or the condition of the first failing step
   */
  virtual OFCondition decode(
    const DcmRepresentationParameter * fromRepParam,
    DcmPixelSequence * pixSeq,
    DcmPolymorphOBOW& uncompressedPixelData,
    const DcmCodecParameter * cp,
    const DcmStack & objStack) const;

  /** decompresses one frame into a buffer supplied by the caller.
   *  @param fromParam not used
   *  @param fromPixSeq compressed pixel sequence
   *  @param cp the DJPEG2KCodecParameter registered with the decoder
   *  @param dataset item holding the pixel data
   *  @param frameNo frame index, from 0
   *  @param startFragment in: index of the frame's first fragment, 0 to have
   *    it looked up; out: index of the next frame's first fragment
   *  @param buffer frame buffer
   *  @param bufSize size of buffer in bytes
   *  @param decompressedColorModel receives the Photometric Interpretation
   *  @return EC_Normal, or the condition of the first failing step
   */
  virtual OFCondition decodeFrame(
    const DcmRepresentationParameter * fromParam,
    DcmPixelSequence * fromPixSeq,
    const DcmCodecParameter * cp,
    DcmItem *dataset,
    Uint32 frameNo,
    Uint32& startFragment,
    void *buffer,
    Uint32 bufSize,
    OFString& decompressedColorModel) const;

  /// this codec only decodes: returns EC_IllegalCall
  virtual OFCondition encode(
    const Uint16 * pixelData,
    const Uint32 length,
    const DcmRepresentationParameter * toRepParam,
    DcmPixelSequence * & pixSeq,
    const DcmCodecParameter *cp,
    DcmStack & objStack,
    OFBool& removeOldRep) const;

  /// this codec only decodes: returns EC_IllegalCall
  virtual OFCondition encode(
    const E_TransferSyntax fromRepType,
    const DcmRepresentationParameter * fromRepParam,
    DcmPixelSequence * fromPixSeq,
    const DcmRepresentationParameter * toRepParam,
    DcmPixelSequence * & toPixSeq,
    const DcmCodecParameter * cp,
    DcmStack & objStack,
    OFBool& removeOldRep) const;

  /** @return true if oldRepType is one of the four JPEG 2000 transfer
   *    syntaxes and newRepType a known, unencapsulated transfer syntax
   */
  virtual OFBool canChangeCoding(
    const E_TransferSyntax oldRepType,
    const E_TransferSyntax newRepType) const;

  /** reports the Photometric Interpretation of dataset as the colour model
   *  of the decompressed data; the decoder never converts colours.
   *  @return EC_IllegalParameter without a dataset, otherwise the result of
   *    reading the attribute
   */
  virtual OFCondition determineDecompressedColorModel(
    const DcmRepresentationParameter *fromParam,
    DcmPixelSequence *fromPixSeq,
    const DcmCodecParameter *cp,
    DcmItem *dataset,
    OFString &decompressedColorModel) const;

  /** planar configuration that the IOD requires for colour images.
   *  @param sopClassUID SOP Class UID of the dataset
   *  @param photometricInterpretation Photometric Interpretation of the dataset
   *  @return 1 (colour by plane) for the Hardcopy Color Image storage class and
   *    for YBR_FULL ultrasound images, 0 (colour by pixel) otherwise
   */
  static Uint16 choosePlanarConfiguration(
    const OFString& sopClassUID,
    const OFString& photometricInterpretation);

  /** decompresses one frame's codestream at a reduced resolution, for
   *  pictures smaller than the frame (thumbnails): OpenJPEG leaves out the
   *  finest resolution levels, which costs a fraction of a full decode.
   *  Outside DCMTK's codec framework, whose decoders always give the whole
   *  frame: the caller joins the frame's fragments itself.
   *  @param data the frame's codestream (or JP2 file)
   *  @param length its bytes, without a trailing pad byte
   *  @param columns Columns
   *  @param rows Rows
   *  @param samplesPerPixel Samples per Pixel, 1 or 3
   *  @param bytesPerSample 1 or 2
   *  @param planarConfiguration 1 for colour by plane, 0 by pixel
   *  @param reduce resolution levels left out, each halving both sides;
   *    fewer than the codestream's levels
   *  @param buffer receives ceil(columns / 2^reduce) x ceil(rows / 2^reduce)
   *    pixels, samples in host byte order
   *  @param bufSize size of buffer in bytes
   *  @return EC_Normal, or the condition of the first failing step
   */
  static OFCondition decodeReducedFrame(
    const Uint8 *data,
    Uint32 length,
    Uint16 columns,
    Uint16 rows,
    Uint16 samplesPerPixel,
    Uint16 bytesPerSample,
    Uint16 planarConfiguration,
    Uint16 reduce,
    void *buffer,
    Uint32 bufSize);

protected:

  /** decompresses one frame: gathers its fragments, runs OpenJPEG over them
   *  and copies the samples into buffer.
   *  @param pixSeq compressed pixel sequence
   *  @param cp codec parameter
   *  @param dataset item holding the pixel data
   *  @param frameIndex frame index, from 0
   *  @param currentItem in: index of the frame's first fragment; out: index of
   *    the next frame's first fragment
   *  @param buffer frame buffer, may be NULL (nothing is copied then)
   *  @param bufSize size of buffer in bytes
   *  @param numberOfFrames number of frames of the image
   *  @param columns Columns
   *  @param rows Rows
   *  @param samplesPerPixel Samples per Pixel, 1 or 3
   *  @param bytesPerSample 1 or 2
   *  @return EC_Normal, or the condition of the first failing step
   */
  OFCondition decodeOneFrame(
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
    Uint16 bytesPerSample) const;
};

/** The decoder instance that registration hands to DCMTK.
 */
class DJPEG2KDecoder : public DJPEG2KDecoderBase
{
public:

  /// default constructor
  DJPEG2KDecoder();

  /// destructor
  virtual ~DJPEG2KDecoder();
};

#endif
