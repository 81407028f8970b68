// Decoding real codestreams: lossless round trips through DCMTK, the
// attributes the decoder reads and writes, colour layouts, frame-wise
// decoding, new instances, logging and concurrent use.

#include "CodecTestSupport.h"

#include "kestrelcodec/djdecode.h"
#include "kestrelcodec/djlogger.h"

#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace codectest;

// For tests that decode through DCMTK, which finds the decoder only while it is registered. Tests
// that call DJPEG2KDecoder directly do without it.
class Registered : public ::testing::Test {
protected:
    void SetUp() override
    {
        DJPEG2KRegistry::unregisterDecoder();
        DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    }
    void TearDown() override { DJPEG2KRegistry::unregisterDecoder(); }
};

std::vector<j2k::Image> framesOf(size_t count, uint32_t width, uint32_t height, size_t components,
                                 uint32_t precision, bool isSigned)
{
    std::vector<j2k::Image> frames;
    // The frame index is the seed of testImage, which shifts the samples by 17 from one frame to
    // the next, so frames in the wrong order are noticed.
    for (size_t f = 0; f < count; ++f)
        frames.push_back(testImage(width, height, components, precision, isSigned, static_cast<uint32_t>(f)));
    if (isSigned)
        frames[0].planes[0][1] = -1;  // comes back as all ones in its word or byte
    return frames;
}

std::vector<Bytes> encodeAll(const std::vector<j2k::Image> &frames, j2k::Wrapping wrapping)
{
    std::vector<Bytes> codestreams;
    for (const j2k::Image &frame : frames)
        codestreams.push_back(j2k::encode(frame, wrapping));
    return codestreams;
}

// The frames are joined without padding between them, and one zero byte is added at the end if the
// sum is odd: 3 frames of 5 x 5 bytes are 75 and become 76, not 3 * 26 = 78.
Bytes expectedArray(const std::vector<j2k::Image> &frames, int planar)
{
    Bytes all;
    for (const j2k::Image &frame : frames) {
        const Bytes one = expectedFrame(frame, planar);
        all.insert(all.end(), one.begin(), one.end());
    }
    if (all.size() & 1)
        all.push_back(0);
    return all;
}

std::string stringOf(DcmItem &item, const DcmTagKey &tag)
{
    OFString value;
    // The marker lets a test compare absence like a value and keeps it apart from an empty
    // attribute value.
    if (item.findAndGetOFString(tag, value).bad())
        return "<absent>";
    return value.c_str();
}

// One layout to encode, wrap and decode. fragmentsPerFrame and fillOffsetTable control how the
// codestreams are cut into items and whether the table has offsets. planar counts only with three
// components, and xfer is the syntax the pixel data is stored under.
struct RoundTrip {
    const char *name;
    size_t components;
    uint32_t precision;
    bool isSigned;
    j2k::Wrapping wrapping;
    size_t frames;
    size_t fragmentsPerFrame;
    bool fillOffsetTable;
    int planar;
    E_TransferSyntax xfer;
};

using W = j2k::Wrapping;

const RoundTrip roundTrips[] = {
    {"8-bit", 1, 8, false, W::Codestream, 1, 1, false, 0, EXS_JPEG2000LosslessOnly},
    {"8-bit signed JP2", 1, 8, true, W::JP2, 1, 1, false, 0, EXS_JPEG2000LosslessOnly},
    {"12-bit three fragments", 1, 12, false, W::Codestream, 1, 3, false, 0, EXS_JPEG2000LosslessOnly},
    {"12-bit signed", 1, 12, true, W::Codestream, 1, 1, false, 0, EXS_JPEG2000},
    {"16-bit JP2", 1, 16, false, W::JP2, 1, 1, false, 0, EXS_JPEG2000LosslessOnly},
    {"16-bit signed", 1, 16, true, W::Codestream, 1, 2, false, 0, EXS_JPEG2000},
    {"multi-frame filled table", 1, 16, false, W::Codestream, 3, 2, true, 0, EXS_JPEG2000LosslessOnly},
    {"multi-frame empty table", 1, 16, true, W::Codestream, 3, 2, false, 0, EXS_JPEG2000LosslessOnly},
    {"multi-frame 8-bit odd frame size", 1, 8, false, W::Codestream, 3, 1, false, 0, EXS_JPEG2000LosslessOnly},
    {"colour by pixel", 3, 8, false, W::Codestream, 1, 1, false, 0, EXS_JPEG2000LosslessOnly},
    {"colour by plane JP2 multi-frame", 3, 8, false, W::JP2, 2, 2, true, 1, EXS_JPEG2000},
};

void PrintTo(const RoundTrip &c, std::ostream *os)
{
    *os << c.name;
}

// TestWithParam would bring a second ::testing::Test base next to the one in Registered, so only
// the parameter interface is added.
class RoundTripTest : public Registered, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, GivesBackTheExactSamples)
{
    const RoundTrip &c = GetParam();
    // 13 x 7 is neither square nor even. Swapped sides or a wrong row length would show, and an
    // 8-bit frame has 91 bytes, so the case with three of them ends in a padding byte: 273 + 1 =
    // 274.
    const auto frames = framesOf(c.frames, 13, 7, c.components, c.precision, c.isSigned);
    j2k::Header header = j2k::Header::of(frames[0]);
    // A single frame is left without Number of Frames, and the check below expects that the
    // decoder does not add it.
    if (c.frames > 1)
        header.numberOfFrames = std::to_string(c.frames);
    if (c.components == 3)
        header.planarConfiguration = static_cast<uint16_t>(c.planar);
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, encodeAll(frames, c.wrapping), c.fragmentsPerFrame, c.fillOffsetTable, c.xfer);

    ASSERT_TRUE(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    EXPECT_EQ(elementBytes(*pixelDataOf(dataset)), expectedArray(frames, c.planar));
    EXPECT_EQ(stringOf(dataset, DCM_NumberOfFrames), c.frames > 1 ? std::to_string(c.frames) : "<absent>");
    EXPECT_EQ(stringOf(dataset, DCM_PhotometricInterpretation), header.photometric);
}

INSTANTIATE_TEST_SUITE_P(Codec, RoundTripTest, ::testing::ValuesIn(roundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(Registered, LargeCtFrameRoundTrips)
{
    const j2k::Image image = j2k::ctLikeImage();
    DcmDataset dataset;
    j2k::fillDataset(dataset, j2k::Header::of(image), {j2k::encode(image)});
    ASSERT_TRUE(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    EXPECT_EQ(elementBytes(*pixelDataOf(dataset)), expectedFrame(image));
}

TEST(DecodeAttributes, NumberOfFramesIsDerivedFromTheFragmentsAndWrittenBack)
{
    // Each codestream is one fragment here. With 5 stored and 3 fragments present, 3 frames are
    // decoded and 3 is written; 0 and -2 are corrected to 1. An absent attribute stays absent.
    const struct {
        std::optional<std::string> stored;
        size_t fragments;
        size_t decodedFrames;
        std::string written;
    } cases[] = {
        {std::nullopt, 1, 1, "<absent>"},
        {"1", 1, 1, "1"},
        {"5", 3, 3, "3"},
        {"0", 1, 1, "1"},
        {"-2", 1, 1, "1"},
    };
    const DJPEG2KCodecParameter parameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    for (const auto &c : cases) {
        const auto frames = framesOf(c.fragments, 5, 5, 1, 8, false);
        j2k::Header header = j2k::Header::of(frames[0]);
        header.numberOfFrames = c.stored;
        DcmDataset dataset;
        j2k::fillDataset(dataset, header, encodeAll(frames, W::Codestream));
        DcmPixelData out(DCM_PixelData);
        ASSERT_TRUE(decodeDirect(dataset, parameter, out).good()) << c.stored.value_or("absent");
        // Rounds up to an even length: 25 bytes give 26 and 75 give 76.
        EXPECT_EQ(out.getLength(), (25 * c.decodedFrames + 1) & ~size_t(1));
        EXPECT_EQ(stringOf(dataset, DCM_NumberOfFrames), c.written);
    }
}

TEST(DecodeAttributes, ThreeFramesOfFiveByFiveBytesMakeAnArrayOf38Words)
{
    const auto frames = framesOf(3, 5, 5, 1, 8, false);
    j2k::Header header = j2k::Header::of(frames[0]);
    header.numberOfFrames = "3";
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, encodeAll(frames, W::Codestream));
    DcmPixelData out(DCM_PixelData);
    ASSERT_TRUE(decodeDirect(dataset, DJPEG2KCodecParameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse), out).good());
    EXPECT_EQ(out.getLength(), 76u);
    Uint16 *words = nullptr;
    ASSERT_TRUE(out.getUint16Array(words).good());
    EXPECT_EQ(elementBytes(out), expectedArray(frames, 0));
}

TEST(DecodeAttributes, BitsAllocatedOrStoredAbove8MakeTwoBytesPerSample)
{
    // An 8-bit codestream in a frame of two bytes per sample fills the first
    // half with bytes and leaves the rest alone.
    const j2k::Image image = testImage(4, 3, 1, 8, false);
    // The frame has 4 * 3 = 12 samples. One value above 8 is enough for two bytes each, so 16/8
    // and 8/12 both give 24, and only 8/8 gives 12.
    const struct {
        uint16_t bitsAllocated, bitsStored;
        size_t frameSize;
    } cases[] = {{16, 8, 24}, {8, 12, 24}, {8, 8, 12}};
    for (const auto &c : cases) {
        j2k::Header header = j2k::Header::of(image);
        header.bitsAllocated = c.bitsAllocated;
        header.bitsStored = c.bitsStored;
        DcmDataset dataset;
        j2k::fillDataset(dataset, header, {j2k::encode(image)});
        DcmPixelData out(DCM_PixelData);
        ASSERT_TRUE(decodeDirect(dataset, DJPEG2KCodecParameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse), out).good());
        EXPECT_EQ(out.getLength(), c.frameSize);
        const Bytes bytes = elementBytes(out);
        // The codestream fills 12 bytes in all three cases. What follows them in the larger frames
        // is not written by the decoder and is left out of the comparison.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), expectedFrame(image));
    }
}

// What one frame decode gives back. startFragment is both input and result: the fragment asked for
// goes in, and the first fragment of the next frame comes out.
struct FrameDecode {
    OFCondition status = EC_Normal;
    Bytes buffer;
    Uint32 startFragment = 0;
    std::string colourModel;
};

// decodeFrame into a buffer of `size` bytes prefilled with 0xAB.
FrameDecode decodeFrame(DcmDataset &dataset, const DJPEG2KCodecParameter &parameter, Uint32 frame,
                        Uint32 startFragment, size_t size)
{
    FrameDecode result;
    result.buffer.assign(size, 0xAB);
    result.startFragment = startFragment;
    OFString model;
    DJPEG2KDecoder decoder;
    result.status = decoder.decodeFrame(nullptr, pixelSequenceOf(dataset), &parameter, &dataset, frame,
                                        result.startFragment, result.buffer.data(),
                                        static_cast<Uint32>(size), model);
    result.colourModel = model.c_str();
    return result;
}

TEST(DecodeFrame, ColourLayoutFollowsThePlanarChoice)
{
    const j2k::Image image = testImage(5, 3, 3, 8, false);
    // Both layouts come from one image and have the same size, 5 * 3 * 3 = 45 bytes, so a wrong
    // choice shows in the order of the bytes and not in the status.
    const Bytes byPixel = expectedFrame(image, 0), byPlane = expectedFrame(image, 1);
    const char *hardcopy = "1.2.840.10008.5.1.1.30", *ultrasound = "1.2.840.10008.5.1.4.1.1.6.1";
    const char *secondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
    // auto goes by class and photometric interpretation and passes over Planar Configuration:
    // ultrasound with RGB and a stored 1 gives 0. fromDataset follows a stored 1, takes absence as
    // 0 even for hardcopy, and with the invalid value 2 falls back to the class: 1 for hardcopy, 0
    // for secondary capture. byPlane and byPixel override the stored value. The undefined choice 7
    // gives 0 despite a stored 1.
    const struct {
        Sint32 choice;
        const char *sopClass, *photometric;
        std::optional<uint16_t> planarConfiguration;
        int expected;
    } cases[] = {
        {J2KPlanar_auto, hardcopy, "RGB", std::nullopt, 1},
        {J2KPlanar_auto, ultrasound, "YBR_FULL", 0, 1},
        {J2KPlanar_auto, ultrasound, "RGB", 1, 0},
        {J2KPlanar_fromDataset, secondaryCapture, "RGB", 1, 1},
        {J2KPlanar_fromDataset, hardcopy, "RGB", std::nullopt, 0},
        {J2KPlanar_fromDataset, hardcopy, "RGB", 2, 1},
        {J2KPlanar_fromDataset, secondaryCapture, "RGB", 2, 0},
        {J2KPlanar_byPlane, secondaryCapture, "RGB", 0, 1},
        {J2KPlanar_byPixel, hardcopy, "RGB", 1, 0},
        {7, hardcopy, "RGB", 1, 0},
    };
    for (const auto &c : cases) {
        j2k::Header header = j2k::Header::of(image);
        header.sopClassUID = c.sopClass;
        header.photometric = c.photometric;
        header.planarConfiguration = c.planarConfiguration;
        DcmDataset dataset;
        j2k::fillDataset(dataset, header, {j2k::encode(image)});
        const DJPEG2KCodecParameter parameter(J2KUID_keep, static_cast<J2KPlanarChoice>(c.choice), OFFalse);
        const FrameDecode d = decodeFrame(dataset, parameter, 0, 1, byPixel.size());
        ASSERT_TRUE(d.status.good()) << d.status.text();
        EXPECT_EQ(d.buffer, c.expected == 1 ? byPlane : byPixel) << c.choice << " " << c.sopClass;
        EXPECT_EQ(d.colourModel, c.photometric);
    }
}

TEST(DecodeFrame, SamplesKeepOnlyTheirLowBitsWithoutClamping)
{
    // Three components are written as bytes even in a two-byte frame; the
    // rest of the frame stays as it was.
    j2k::Image image = testImage(3, 2, 3, 12, false);
    // 300 is 256 + 44, so its low byte is 44, where clamping would give 255. 4095 ends in 0xFF
    // either way.
    image.planes[0][0] = 300;
    image.planes[1][0] = 4095;
    j2k::Header header = j2k::Header::of(image);
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, {j2k::encode(image)});
    const DJPEG2KCodecParameter parameter(J2KUID_keep, J2KPlanar_byPixel, OFFalse);
    // 3 x 2 pixels with three components take 36 bytes at two per sample. Written as single bytes
    // they fill 18, and the other 18 must still hold the fill value.
    const FrameDecode d = decodeFrame(dataset, parameter, 0, 1, 36);
    ASSERT_TRUE(d.status.good()) << d.status.text();
    EXPECT_EQ(d.buffer[0], 44);
    EXPECT_EQ(d.buffer[1], 0xFF);
    EXPECT_EQ(Bytes(d.buffer.begin(), d.buffer.begin() + 18), expectedFrame(image, 0));
    EXPECT_EQ(Bytes(d.buffer.begin() + 18, d.buffer.end()), Bytes(18, 0xAB));
}

TEST(DecodeFrame, FindsTheStartFragmentAndReportsTheNextOne)
{
    const auto frames = framesOf(3, 4, 4, 1, 8, false);
    j2k::Header header = j2k::Header::of(frames[0]);
    header.numberOfFrames = "3";
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, encodeAll(frames, W::Codestream));
    const DJPEG2KCodecParameter parameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    // Frames count from 0, and start fragment 0 means that the place is not known. Item 0 is the
    // offset table and the frames are items 1, 2 and 3, so frame 2 is found at item 3. The
    // reported next fragment is 4, although no such item exists.
    const FrameDecode d = decodeFrame(dataset, parameter, 2, 0, 16);
    ASSERT_TRUE(d.status.good()) << d.status.text();
    EXPECT_EQ(d.startFragment, 4u);
    EXPECT_EQ(d.buffer, expectedFrame(frames[2]));
    EXPECT_EQ(d.colourModel, "MONOCHROME2");
}

TEST(DecodeFrame, HighBitIsNeededOnlyForTheWholeDataset)
{
    const j2k::Image image = testImage(4, 4, 1, 16, false);
    j2k::Header header = j2k::Header::of(image);
    header.omit.insert(DCM_HighBit);
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, {j2k::encode(image)});
    const DJPEG2KCodecParameter parameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    DcmPixelData out(DCM_PixelData);
    // The same dataset is refused as a whole and then decoded by frame, so success of one kind of
    // access does not tell a caller that the other will work.
    EXPECT_EQ(decodeDirect(dataset, parameter, out), EC_TagNotFound);
    const FrameDecode d = decodeFrame(dataset, parameter, 0, 1, 32);
    ASSERT_TRUE(d.status.good()) << d.status.text();
    EXPECT_EQ(d.buffer, expectedFrame(image));
}

TEST_F(Registered, FrameWiseAccessThroughDcmtkUsesTheDecoder)
{
    const auto frames = framesOf(2, 6, 5, 1, 16, true);
    j2k::Header header = j2k::Header::of(frames[0]);
    header.numberOfFrames = "2";
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, encodeAll(frames, W::JP2), 3, true);
    Uint32 startFragment = 0;
    Bytes buffer(60);
    OFString model;
    ASSERT_TRUE(pixelDataOf(dataset)->getUncompressedFrame(&dataset, 1, startFragment, buffer.data(), 60, model).good());
    EXPECT_EQ(buffer, expectedFrame(frames[1]));
    // With three fragments per frame, the first frame takes items 1 to 3 and the second items 4 to
    // 6, so the next one would start at 7.
    EXPECT_EQ(startFragment, 7u);
}

TEST(DecodeInstance, RenewGivesATopLevelDatasetANewInstanceOnly)
{
    const j2k::Image image = testImage(4, 4, 1, 8, false);
    // The cast adds a mode that is not defined. Only the exact value for renewal may change the
    // UID, so 5 has to act like keep.
    for (J2KInstanceUIDMode mode : {J2KUID_keep, J2KUID_renew, static_cast<J2KInstanceUIDMode>(5)}) {
        DcmDataset dataset;
        j2k::fillDataset(dataset, j2k::Header::of(image), {j2k::encode(image)});
        const std::string before = stringOf(dataset, DCM_SOPInstanceUID);
        DcmPixelData out(DCM_PixelData);
        ASSERT_TRUE(decodeDirect(dataset, DJPEG2KCodecParameter(mode, J2KPlanar_fromDataset, OFFalse), out).good());
        EXPECT_EQ(stringOf(dataset, DCM_SOPInstanceUID) != before, mode == J2KUID_renew) << mode;
    }

    // Pixel data inside a sequence item (an icon image, say) renews nothing.
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4");
    // insertSequenceItem passes the item to the dataset, which deletes it.
    auto *item = new DcmItem();
    j2k::fillDataset(*item, j2k::Header::of(image), {j2k::encode(image)});
    dataset.insertSequenceItem(DCM_IconImageSequence, item);
    DcmSequenceOfItems *sequence = nullptr;
    ASSERT_TRUE(dataset.findAndGetSequence(DCM_IconImageSequence, sequence).good());
    const std::string itemBefore = stringOf(*item, DCM_SOPInstanceUID);
    DcmPixelData out(DCM_PixelData);
    DJPEG2KDecoder decoder;
    const DJPEG2KCodecParameter renew(J2KUID_renew, J2KPlanar_fromDataset, OFFalse);
    // The stack has four entries here, from the dataset over the sequence and the item to the
    // pixel data, instead of two. That path lets the decoder tell a nested image from a top-level
    // one, although the parameter asks for a new UID.
    ASSERT_TRUE(decoder.decode(nullptr, pixelSequenceOf(*item), out, &renew,
                               stackTo({&dataset, sequence, item, pixelDataOf(*item)})).good());
    EXPECT_EQ(stringOf(dataset, DCM_SOPInstanceUID), "1.2.3.4");
    EXPECT_EQ(stringOf(*item, DCM_SOPInstanceUID), itemBefore);
    EXPECT_EQ(elementBytes(out), expectedArray({image}, 0));
}

// Keeps the messages a logger receives.
class CapturingAppender : public dcmtk::log4cplus::Appender {
public:
    // destructorImpl calls the virtual close, so it has to run here, while the derived part still
    // exists; from the base destructor the override would be out of reach.
    ~CapturingAppender() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> messages()
    {
        // The list is copied under the lock, so the caller's copy does not change when another
        // thread logs.
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent &event) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(event.getMessage().c_str());
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

TEST(DecodeLogging, TracesEveryFrameAtDebugLevel)
{
    // The plain pointer serves only to call messages. The shared pointer owns the appender and
    // keeps it alive after removeAppender until the end of the test.
    auto *appender = new CapturingAppender();
    dcmtk::log4cplus::SharedAppenderPtr shared(appender);
    // The codec's logger has this name, so this is a handle to the same logger, and the level and
    // appender set here apply to the codec.
    OFLogger logger = OFLog::getLogger("kestrel");
    logger.setLogLevel(OFLogger::DEBUG_LOG_LEVEL);
    // Keeps the debug messages from the appenders of the parent loggers, such as a console.
    logger.setAdditivity(false);
    logger.addAppender(shared);

    const auto frames = framesOf(2, 4, 4, 1, 8, false);
    j2k::Header header = j2k::Header::of(frames[0]);
    header.numberOfFrames = "2";
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, encodeAll(frames, W::Codestream));
    const DJPEG2KCodecParameter parameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    DcmPixelData out(DCM_PixelData);
    ASSERT_TRUE(decodeDirect(dataset, parameter, out).good());
    // Frame 1 is the second frame in this call, counted from 0, and starts at fragment 2. The
    // messages of the whole-dataset decode count from 1.
    ASSERT_TRUE(decodeFrame(dataset, parameter, 1, 2, 16).status.good());

    // The logger outlives the test, so the appender is taken off again and messages go to the
    // parents once more. NOT_SET makes the logger take its level from its parent.
    logger.removeAppender(shared);
    logger.setAdditivity(true);
    logger.setLogLevel(dcmtk::log4cplus::NOT_SET_LOG_LEVEL);
    EXPECT_EQ(appender->messages(), (std::vector<std::string>{"JPEG-2000 decoder processes frame 1",
                                                               "JPEG-2000 decoder processes frame 2",
                                                               "Starting to decode frame 1 with fragment 2"}));
}

TEST_F(Registered, ThreadsDecodeDifferentDatasetsAtOnce)
{
    std::vector<j2k::Image> images;
    std::vector<Bytes> codestreams;
    for (uint32_t t = 0; t < 4; ++t) {
        // Signed and unsigned images alternate and each has its own seed, so data mixed up between
        // threads would not match.
        images.push_back(testImage(64, 48, 1, 16, t % 2 == 1, t));
        codestreams.push_back(j2k::encode(images.back()));
    }
    // One counter per thread, so no lock is needed. They are compared after the threads have
    // joined.
    std::vector<int> failures(images.size(), 0);
    std::vector<std::thread> workers;
    // t is captured by value because the loop changes it while threads already run. The rest is
    // shared by reference and outlives the threads through the joins below.
    for (size_t t = 0; t < images.size(); ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // The fixture has registered the decoder already. Registering it again while other
                // threads decode must not disturb them.
                DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
                // A new dataset in each round, so chooseRepresentation has to decode every time
                // instead of finding an array it already has.
                DcmDataset dataset;
                j2k::fillDataset(dataset, j2k::Header::of(images[t]), {codestreams[t]});
                if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
                    elementBytes(*pixelDataOf(dataset)) != expectedFrame(images[t]))
                    ++failures[t];
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(failures, std::vector<int>(images.size(), 0));
}

} // namespace

namespace {

TEST(DecodeFrame, WithoutABufferDecodesAndCopiesNothing)
{
    const j2k::Image image = testImage(4, 4, 1, 8, false);
    DcmDataset dataset;
    j2k::fillDataset(dataset, j2k::Header::of(image), {j2k::encode(image)});
    DJPEG2KDecoder decoder;
    const DJPEG2KCodecParameter parameter(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    Uint32 start = 1;
    OFString model;
    // A null buffer of size 0 is not refused as too small, in contrast to a real buffer that is
    // one byte short. The start fragment still moves from 1 to 2, so a caller can step on to the
    // next frame without taking the pixels.
    EXPECT_TRUE(decoder.decodeFrame(nullptr, pixelSequenceOf(dataset), &parameter, &dataset, 0, start, nullptr, 0, model)
                    .good());
    EXPECT_EQ(start, 2u);
}

} // namespace
