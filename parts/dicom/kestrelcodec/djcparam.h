#ifndef KESTRELCODEC_DJCPARAM_H
#define KESTRELCODEC_DJCPARAM_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dccodec.h"  /* for class DcmCodecParameter */

/** What happens to the SOP Instance UID once a whole dataset is decoded.
 *  The registration caller hands these over as plain numbers, so the type
 *  is fixed to 32 bits and every value is representable; values other than
 *  those listed behave as J2KUID_keep.
 */
enum J2KInstanceUIDMode : Sint32
{
  /// the SOP Instance UID stays as it is
  J2KUID_keep = 0,
  /// a decoded top-level dataset becomes a new SOP instance
  J2KUID_renew = 1
};

/** How the samples of a colour frame are laid out in the uncompressed
 *  buffer. Values above J2KPlanar_byPlane behave as J2KPlanar_byPixel.
 */
enum J2KPlanarChoice : Sint32
{
  /// as the dataset's Planar Configuration says (0 when absent, automatic above 1)
  J2KPlanar_fromDataset = 0,
  /// chosen from SOP Class UID and Photometric Interpretation
  J2KPlanar_auto = 1,
  /// interleaved samples, planar configuration 0
  J2KPlanar_byPixel = 2,
  /// one plane per component, planar configuration 1
  J2KPlanar_byPlane = 3
};

/** Codec parameter of the JPEG 2000 decoder. Only the UID mode, the planar
 *  choice and the offset table flag steer decoding; the option fields are
 *  carried along and copied so that the object keeps the shape callers of
 *  the full constructor expect.
 */
class DJPEG2KCodecParameter : public DcmCodecParameter
{
public:

  /** constructor with the three values the decoder reads; the option fields
   *  get their defaults.
   *  @param uidMode what happens to the SOP Instance UID
   *  @param planarChoice layout of decoded colour frames
   *  @param ignoreOffsetTable if true, the basic offset table is never used
   *    to find the fragments of a frame
   */
  DJPEG2KCodecParameter(
    J2KInstanceUIDMode uidMode,
    J2KPlanarChoice planarChoice,
    OFBool ignoreOffsetTable);

  /** constructor taking every field. Note the order: the fourth value is
   *  optionFlag3 and the sixth optionFlag2.
   */
  DJPEG2KCodecParameter(
    OFBool optionFlag1,
    Uint16 optionWord1,
    Uint16 optionWord2,
    OFBool optionFlag3,
    Uint32 optionCount,
    OFBool optionFlag2,
    J2KInstanceUIDMode uidMode,
    OFBool optionFlag4,
    J2KPlanarChoice planarChoice,
    OFBool ignoreOffsetTable);

  /// copy constructor, copies every field
  DJPEG2KCodecParameter(const DJPEG2KCodecParameter& arg);

  /// destructor
  virtual ~DJPEG2KCodecParameter();

  /** @return a new object on the heap with every field copied
   */
  virtual DcmCodecParameter *clone() const;

  /** @return "DJPEG2KCodecParameter"
   */
  virtual const char *className() const;

  /// @return what happens to the SOP Instance UID after decoding
  J2KInstanceUIDMode getInstanceUIDMode() const { return instanceUIDMode; }

  /// @return layout choice for decoded colour frames
  J2KPlanarChoice getPlanarChoice() const { return planarChoice; }

  /// @return true if the basic offset table is never used
  OFBool ignoresOffsetTable() const { return ignoreOffsetTable; }

  /// @return carried option field, read by no decoding step
  OFBool getOptionFlag1() const { return optionFlag1; }
  /// @return carried option field, read by no decoding step
  Uint16 getOptionWord1() const { return optionWord1; }
  /// @return carried option field, read by no decoding step
  Uint16 getOptionWord2() const { return optionWord2; }
  /// @return carried option field, read by no decoding step
  Uint32 getOptionCount() const { return optionCount; }
  /// @return carried option field, read by no decoding step
  OFBool getOptionFlag2() const { return optionFlag2; }
  /// @return carried option field, read by no decoding step
  OFBool getOptionFlag3() const { return optionFlag3; }
  /// @return carried option field, read by no decoding step
  OFBool getOptionFlag4() const { return optionFlag4; }

private:

  /// private undefined copy assignment operator
  DJPEG2KCodecParameter& operator=(const DJPEG2KCodecParameter&);

  OFBool optionFlag1;
  Uint16 optionWord1;
  Uint16 optionWord2;
  Uint32 optionCount;
  OFBool optionFlag2;
  OFBool optionFlag3;
  J2KInstanceUIDMode instanceUIDMode;
  OFBool optionFlag4;
  J2KPlanarChoice planarChoice;
  OFBool ignoreOffsetTable;
};

#endif
