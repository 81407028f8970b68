// The codec parameter, the codec's conditions and logger, and the decoder's
// answers that need no pixel data.

#include "CodecTestSupport.h"

#include "kestrelcodec/djdecode.h"
#include "kestrelcodec/djerror.h"
#include "kestrelcodec/djlogger.h"

#include <dcmtk/dcmdata/dcerror.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Compares through ten getters, one for each argument of the long constructor. A field added to
// the class needs a line here, or the clone and copy test will not notice that it was lost.
void expectSameFields(const DJPEG2KCodecParameter &a, const DJPEG2KCodecParameter &b)
{
    EXPECT_EQ(a.getOptionFlag1(), b.getOptionFlag1());
    EXPECT_EQ(a.getOptionWord1(), b.getOptionWord1());
    EXPECT_EQ(a.getOptionWord2(), b.getOptionWord2());
    EXPECT_EQ(a.getOptionCount(), b.getOptionCount());
    EXPECT_EQ(a.getOptionFlag2(), b.getOptionFlag2());
    EXPECT_EQ(a.getOptionFlag3(), b.getOptionFlag3());
    EXPECT_EQ(a.getInstanceUIDMode(), b.getInstanceUIDMode());
    EXPECT_EQ(a.getOptionFlag4(), b.getOptionFlag4());
    EXPECT_EQ(a.getPlanarChoice(), b.getPlanarChoice());
    EXPECT_EQ(a.ignoresOffsetTable(), b.ignoresOffsetTable());
}

TEST(CodecParameter, ThreeValueConstructorSetsItsValuesAndDefaultsTheRest)
{
    // The three arguments differ from zero, so a value that was not stored would show. The other
    // seven fields get fixed defaults, among them 1 for word 2 and true for flags 2 and 3.
    const DJPEG2KCodecParameter p(J2KUID_renew, J2KPlanar_byPlane, OFTrue);
    EXPECT_EQ(p.getInstanceUIDMode(), J2KUID_renew);
    EXPECT_EQ(p.getPlanarChoice(), J2KPlanar_byPlane);
    EXPECT_TRUE(p.ignoresOffsetTable());
    EXPECT_FALSE(p.getOptionFlag1());
    EXPECT_EQ(p.getOptionWord1(), 0);
    EXPECT_EQ(p.getOptionWord2(), 1);
    EXPECT_EQ(p.getOptionCount(), 0u);
    EXPECT_TRUE(p.getOptionFlag2());
    EXPECT_TRUE(p.getOptionFlag3());
    EXPECT_FALSE(p.getOptionFlag4());
    EXPECT_STREQ(p.className(), "DJPEG2KCodecParameter");
}

TEST(CodecParameter, TenValueConstructorTakesFlag3FourthAndFlag2Sixth)
{
    // The arguments do not follow the numbers of the getters: flag 3 comes fourth, flag 2 sixth
    // and flag 4 eighth. Flags 2 and 3 default to true in the short constructor, so false shows
    // that these arguments arrived.
    const DJPEG2KCodecParameter p(OFTrue, 7, 9, OFFalse, 42, OFFalse, J2KUID_renew, OFTrue,
                                  J2KPlanar_auto, OFTrue);
    EXPECT_TRUE(p.getOptionFlag1());
    EXPECT_EQ(p.getOptionWord1(), 7);
    EXPECT_EQ(p.getOptionWord2(), 9);
    EXPECT_FALSE(p.getOptionFlag3());
    EXPECT_EQ(p.getOptionCount(), 42u);
    EXPECT_FALSE(p.getOptionFlag2());
    EXPECT_EQ(p.getInstanceUIDMode(), J2KUID_renew);
    EXPECT_TRUE(p.getOptionFlag4());
    EXPECT_EQ(p.getPlanarChoice(), J2KPlanar_auto);
    EXPECT_TRUE(p.ignoresOffsetTable());
}

TEST(CodecParameter, CloneAndCopyKeepEveryField)
{
    const DJPEG2KCodecParameter original(OFTrue, 3, 5, OFFalse, 11, OFTrue, J2KUID_renew, OFTrue,
                                         J2KPlanar_byPixel, OFFalse);
    // clone hands its new object to the caller, and unique_ptr frees it. The cast below gives null
    // for an object of another class, and the ASSERT then stops the test before the dereference.
    std::unique_ptr<DcmCodecParameter> clone(original.clone());
    auto *copy = dynamic_cast<DJPEG2KCodecParameter *>(clone.get());
    ASSERT_NE(copy, nullptr);
    expectSameFields(original, *copy);
    EXPECT_STREQ(clone->className(), "DJPEG2KCodecParameter");
    expectSameFields(original, DJPEG2KCodecParameter(original));
}

TEST(CodecParameter, EnumerationValuesArePartOfTheInterface)
{
    // Callers may store or pass these as numbers, so reordering the enumerators or changing their
    // size would alter the meaning of existing values without a compile error.
    EXPECT_EQ(J2KUID_keep, 0);
    EXPECT_EQ(J2KUID_renew, 1);
    EXPECT_EQ(J2KPlanar_fromDataset, 0);
    EXPECT_EQ(J2KPlanar_auto, 1);
    EXPECT_EQ(J2KPlanar_byPixel, 2);
    EXPECT_EQ(J2KPlanar_byPlane, 3);
    EXPECT_EQ(sizeof(J2KInstanceUIDMode), 4u);
    EXPECT_EQ(sizeof(J2KPlanarChoice), 4u);
}

TEST(CodecConditions, UseTheCodecsOwnModuleCodes9To11WithErrorStatusAndText)
{
    const struct {
        const OFConditionConst &condition;
        unsigned short code;
    } cases[] = {
        {EC_J2KBitDepthUnsupported, 9},
        {EC_J2KFragmentCountUndetermined, 10},
        {EC_J2KGeometryMismatch, 11},
    };
    // Above 1023, where DCMTK leaves module numbers to code outside it.
    EXPECT_GT(J2KConditionModule, 1023);
    for (const auto &c : cases) {
        const OFCondition condition(c.condition);
        EXPECT_EQ(condition.module(), J2KConditionModule);
        EXPECT_EQ(condition.code(), c.code);
        EXPECT_EQ(condition.status(), OF_error);
        EXPECT_TRUE(condition.bad());
        // Catches an empty or token text without fixing the wording.
        EXPECT_GT(std::string(condition.text()).size(), 10u);
    }
}

TEST(CodecLogger, IsNamedKestrel)
{
    // Log settings select a logger by its name, and DecoderTest.cpp fetches this one by the same
    // text to capture its messages.
    EXPECT_EQ(std::string(j2kCodecLogger.getName().c_str()), "kestrel");
}

TEST(Registry, VersionText)
{
    EXPECT_EQ(std::string(DJPEG2KRegistry::versionText().c_str()), "kestrelcodec - OpenJPEG (unmodified)");
}

TEST(Decoder, CanChangeCodingOnlyFromJpeg2000ToUnencapsulated)
{
    // The target must be unencapsulated, so JPEG 2000 to another JPEG 2000 syntax is refused too.
    // JPIP Referenced is no source either: such a dataset holds a reference to its pixel data and
    // no codestream. Unknown is refused on both sides.
    const struct {
        E_TransferSyntax from, to;
        bool expected;
    } cases[] = {
        {EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit, true},
        {EXS_JPEG2000, EXS_LittleEndianExplicit, true},
        {EXS_JPEG2000MulticomponentLosslessOnly, EXS_LittleEndianImplicit, true},
        {EXS_JPEG2000Multicomponent, EXS_LittleEndianExplicit, true},
        {EXS_JPEG2000, EXS_BigEndianExplicit, true},
        {EXS_JPEG2000, EXS_JPEG2000LosslessOnly, false},
        {EXS_JPEG2000, EXS_JPEGLSLossless, false},
        {EXS_JPEG2000, EXS_Unknown, false},
        {EXS_JPEGLSLossless, EXS_LittleEndianExplicit, false},
        {EXS_RLELossless, EXS_LittleEndianExplicit, false},
        {EXS_JPIPReferenced, EXS_LittleEndianExplicit, false},
        {EXS_Unknown, EXS_LittleEndianExplicit, false},
        {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit, false},
    };
    const DJPEG2KDecoder decoder;
    for (const auto &c : cases)
        EXPECT_EQ(decoder.canChangeCoding(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

TEST(Decoder, BothEncodeOperationsAreIllegalCalls)
{
    const DJPEG2KDecoder decoder;
    const DJPEG2KCodecParameter parameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    // The two output arguments start as null and false and must still be so after the refusal: a
    // sequence would need an owner, and true would let DCMTK drop the present pixel data.
    DcmPixelSequence *sequence = nullptr;
    DcmStack stack;
    OFBool removeOld = OFFalse;
    const Uint16 words[4] = {1, 2, 3, 4};
    EXPECT_EQ(decoder.encode(words, 8, nullptr, sequence, &parameter, stack, removeOld), EC_IllegalCall);
    EXPECT_EQ(decoder.encode(EXS_JPEG2000, nullptr, nullptr, nullptr, sequence, &parameter, stack, removeOld),
              EC_IllegalCall);
    EXPECT_EQ(sequence, nullptr);
    EXPECT_FALSE(removeOld);
}

TEST(Decoder, ColorModelIsThePhotometricInterpretationAsStored)
{
    const DJPEG2KDecoder decoder;
    OFString model;
    EXPECT_EQ(decoder.determineDecompressedColorModel(nullptr, nullptr, nullptr, nullptr, model), EC_IllegalParameter);
    DcmDataset dataset;
    // An empty dataset has no photometric interpretation to report. The test asks only for some
    // failure here, while a null dataset has to give its own condition.
    EXPECT_TRUE(decoder.determineDecompressedColorModel(nullptr, nullptr, nullptr, &dataset, model).bad());
    dataset.putAndInsertString(DCM_PhotometricInterpretation, "YBR_FULL");
    EXPECT_TRUE(decoder.determineDecompressedColorModel(nullptr, nullptr, nullptr, &dataset, model).good());
    // The stored value comes back as it is; an answer of RGB would announce a colour conversion.
    EXPECT_EQ(std::string(model.c_str()), "YBR_FULL");
}

TEST(Decoder, PlanarConfigurationChoiceFollowsTheIod)
{
    // The hardcopy class gives plane after plane for both photometric values tried. The two
    // ultrasound classes do so for YBR_FULL, while RGB and YBR_FULL_422 give 0, so the text has to
    // match as a whole and not by its beginning. The secondary capture class gives 0 even for
    // YBR_FULL.
    const struct {
        const char *sopClass, *photometric;
        Uint16 expected;
    } cases[] = {
        {"1.2.840.10008.5.1.1.30", "RGB", 1},
        {"1.2.840.10008.5.1.1.30", "YBR_FULL", 1},
        {"1.2.840.10008.5.1.4.1.1.6.1", "YBR_FULL", 1},
        {"1.2.840.10008.5.1.4.1.1.3.1", "YBR_FULL", 1},
        {"1.2.840.10008.5.1.4.1.1.6.1", "RGB", 0},
        {"1.2.840.10008.5.1.4.1.1.6.1", "YBR_FULL_422", 0},
        {"1.2.840.10008.5.1.4.1.1.7", "YBR_FULL", 0},
        {"", "", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DJPEG2KDecoderBase::choosePlanarConfiguration(c.sopClass, c.photometric), c.expected)
            << c.sopClass << " " << c.photometric;
}

} // namespace
