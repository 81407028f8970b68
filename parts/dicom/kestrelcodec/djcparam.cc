/*
 * Fills and copies the settings object that accompanies the decoder in DCMTK's codec list. The
 * constructors store their arguments unchecked, so an enum number outside the listed values is
 * kept as given and interpreted only where it is read. No setter exists, so the values stay fixed
 * from construction on.
 */
#include "dcmtk/config/osconfig.h"
#include "kestrelcodec/djcparam.h"

DJPEG2KCodecParameter::DJPEG2KCodecParameter(
    J2KInstanceUIDMode uidMode,
    J2KPlanarChoice planarChoiceArg,
    OFBool ignoreOffsetTableArg)
: DcmCodecParameter()
, optionFlag1(OFFalse)
, optionWord1(0)
, optionWord2(1)
, optionCount(0)
, optionFlag2(OFTrue)
, optionFlag3(OFTrue)
, instanceUIDMode(uidMode)
, optionFlag4(OFFalse)
, planarChoice(planarChoiceArg)
, ignoreOffsetTable(ignoreOffsetTableArg)
{
}

// optionFlag3Arg and optionFlag2Arg are both OFBool, so a call that swaps them still compiles.
DJPEG2KCodecParameter::DJPEG2KCodecParameter(
    OFBool optionFlag1Arg,
    Uint16 optionWord1Arg,
    Uint16 optionWord2Arg,
    OFBool optionFlag3Arg,
    Uint32 optionCountArg,
    OFBool optionFlag2Arg,
    J2KInstanceUIDMode uidMode,
    OFBool optionFlag4Arg,
    J2KPlanarChoice planarChoiceArg,
    OFBool ignoreOffsetTableArg)
: DcmCodecParameter()
, optionFlag1(optionFlag1Arg)
, optionWord1(optionWord1Arg)
, optionWord2(optionWord2Arg)
, optionCount(optionCountArg)
, optionFlag2(optionFlag2Arg)
, optionFlag3(optionFlag3Arg)
, instanceUIDMode(uidMode)
, optionFlag4(optionFlag4Arg)
, planarChoice(planarChoiceArg)
, ignoreOffsetTable(ignoreOffsetTableArg)
{
}

// A field added to the class must be added here too, or clone() yields copies without its value.
DJPEG2KCodecParameter::DJPEG2KCodecParameter(const DJPEG2KCodecParameter& arg)
: DcmCodecParameter(arg)
, optionFlag1(arg.optionFlag1)
, optionWord1(arg.optionWord1)
, optionWord2(arg.optionWord2)
, optionCount(arg.optionCount)
, optionFlag2(arg.optionFlag2)
, optionFlag3(arg.optionFlag3)
, instanceUIDMode(arg.instanceUIDMode)
, optionFlag4(arg.optionFlag4)
, planarChoice(arg.planarChoice)
, ignoreOffsetTable(arg.ignoreOffsetTable)
{
}

DJPEG2KCodecParameter::~DJPEG2KCodecParameter()
{
}

DcmCodecParameter *DJPEG2KCodecParameter::clone() const
{
  // The caller owns the new object and must delete it.
  return new DJPEG2KCodecParameter(*this);
}

const char *DJPEG2KCodecParameter::className() const
{
  return "DJPEG2KCodecParameter";
}
