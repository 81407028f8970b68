/*
 * Encodes sample planes losslessly with OpenJPEG and wraps the result as encapsulated DICOM Pixel
 * Data. For a whole fixture the data runs from imageOf through encode, encapsulate and
 * putPixelItems to DCMTK's saveFile; fillDataset joins the same path with frames that are already
 * encoded. PixelItems holds plain bytes between splitting and the building of DCMTK objects, so a
 * caller can alter items, odd lengths included, before makePixelSequence turns them into a
 * sequence. Encoder output is collected by callbacks that share one Sink.
 */
#include "J2KFixture.h"

#include "DicomFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace j2k {

namespace {

// Rounds up, so 5 / 2 gives 3. b must not be 0, and a + b - 1 must fit in 32 bits.
uint32_t ceilDiv(uint32_t a, uint32_t b)
{
    return (a + b - 1) / b;
}

// Growable in-memory output for OpenJPEG's encoder.
struct Sink {
    Bytes bytes;
    size_t position = 0;

    // Grows the buffer with zero bytes but does not shrink it, so a write after seeking back
    // replaces bytes in place and keeps what follows.
    void reach(size_t end)
    {
        if (end > bytes.size())
            bytes.resize(end);
    }
};

// The target address is taken after reach, because growing the vector can move its storage.
// Returning count tells OpenJPEG that the whole buffer was written.
OPJ_SIZE_T sinkWrite(void *buffer, OPJ_SIZE_T count, void *user)
{
    Sink &sink = *static_cast<Sink *>(user);
    sink.reach(sink.position + count);
    std::memcpy(sink.bytes.data() + sink.position, buffer, count);
    sink.position += count;
    return count;
}

// Skipped bytes exist as zeros until something is written over them. A negative count is refused
// with -1, OpenJPEG's failure value.
OPJ_OFF_T sinkSkip(OPJ_OFF_T count, void *user)
{
    Sink &sink = *static_cast<Sink *>(user);
    if (count < 0)
        return -1;
    sink.position += static_cast<size_t>(count);
    sink.reach(sink.position);
    return count;
}

// The position counts from the start of the output. Writing JP2 depends on this: the length of the
// codestream box is known after encoding and is filled in by seeking back.
OPJ_BOOL sinkSeek(OPJ_OFF_T position, void *user)
{
    Sink &sink = *static_cast<Sink *>(user);
    if (position < 0)
        return OPJ_FALSE;
    sink.position = static_cast<size_t>(position);
    sink.reach(sink.position);
    return OPJ_TRUE;
}

// These deleters tie OpenJPEG's C handles to unique_ptr, so they are released when fail throws
// halfway through encoding.
struct ImageDeleter {
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};
struct CodecDeleter {
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};

using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

void fail(const std::string &what)
{
    throw std::runtime_error("j2k fixture: " + what);
}

ImagePtr makeOpenJpegImage(const Image &image)
{
    const size_t count = image.planes.size();
    if (count == 0 || image.width == 0 || image.height == 0)
        fail("empty image");
    std::vector<opj_image_cmptparm_t> params(count);
    for (size_t c = 0; c < count; ++c) {
        opj_image_cmptparm_t &p = params[c];
        std::memset(&p, 0, sizeof(p));
        // The first component has full resolution and later ones use the subsampling factor.
        // Component origins are reference grid positions divided by the step and rounded up, which
        // matches componentWidth and componentHeight.
        p.dx = p.dy = (c == 0) ? 1 : image.subsampling;
        p.x0 = ceilDiv(image.originX, p.dx);
        p.y0 = ceilDiv(image.originY, p.dy);
        p.w = image.componentWidth(c);
        p.h = image.componentHeight(c);
        p.prec = image.precision;
        p.sgnd = image.isSigned ? 1 : 0;
        // This check protects the copy below: OpenJPEG allocates w x h samples per component, and
        // a longer plane would run past them.
        if (image.planes[c].size() != static_cast<size_t>(p.w) * p.h)
            fail("plane size does not match its component");
    }
    const OPJ_COLOR_SPACE space = (count == 3) ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    ImagePtr result(opj_image_create(static_cast<OPJ_UINT32>(count), params.data(), space));
    if (!result)
        fail("opj_image_create");
    // The image area is given in reference grid units with an exclusive end: origin 3 and width 10
    // give x0 = 3 and x1 = 13.
    result->x0 = image.originX;
    result->y0 = image.originY;
    result->x1 = image.originX + image.width;
    result->y1 = image.originY + image.height;
    for (size_t c = 0; c < count; ++c)
        std::copy(image.planes[c].begin(), image.planes[c].end(), result->comps[c].data);
    return result;
}

// As many resolution levels as the smallest component allows, at most six.
int resolutionsFor(const Image &image)
{
    uint32_t smallest = UINT32_MAX;
    for (size_t c = 0; c < image.planes.size(); ++c)
        smallest = std::min({smallest, image.componentWidth(c), image.componentHeight(c)});
    int levels = 1;
    // Counts resolutions, one more than the number of halvings. A smallest side of 20 gives 5,
    // since 20 >> 4 is 1 and 20 >> 5 is 0; 512 stops at the limit of 6, and a side of 1 gives 1.
    while (levels < 6 && (smallest >> levels) >= 1)
        ++levels;
    return levels;
}

void silence(const char *, void *) {}

// DCMTK pads an odd-length value to even length when it is set. Files from
// careless writers still carry odd item lengths; this item keeps one.
class OddLengthPixelItem : public DcmPixelItem {
public:
    OddLengthPixelItem() : DcmPixelItem(DcmTag(DCM_Item, EVR_OB)) {}
    // Call this after the value is set, because setting the value also sets the length field.
    void keepLength(Uint32 length) { setLengthField(length); }
};

} // namespace

// Counts the multiples of the subsampling factor inside the image area. Origin 1, width 5 and
// factor 2 cover columns 1 to 5, which hold 2 and 4: ceilDiv(6, 2) - ceilDiv(1, 2) = 3 - 1 = 2.
uint32_t Image::componentWidth(size_t c) const
{
    const uint32_t d = (c == 0) ? 1 : subsampling;
    return ceilDiv(originX + width, d) - ceilDiv(originX, d);
}

uint32_t Image::componentHeight(size_t c) const
{
    const uint32_t d = (c == 0) ? 1 : subsampling;
    return ceilDiv(originY + height, d) - ceilDiv(originY, d);
}

Bytes encode(const Image &image, Wrapping wrapping)
{
    ImagePtr opjImage = makeOpenJpegImage(image);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;  // lossless
    // Makes the encoder allocate by tcp_rates, where a rate of 0 for the single layer keeps all
    // the data.
    parameters.cp_disto_alloc = 1;
    parameters.irreversible = 0;
    // Without a component transform each plane is coded by itself, which also permits components
    // of different sizes.
    parameters.tcp_mct = 0;
    parameters.numresolution = resolutionsFor(image);

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_compress(wrapping == Wrapping::JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        fail("opj_create_compress");
    // Messages are dropped, but failures still show in the return values checked below.
    opj_set_info_handler(codec.get(), silence, nullptr);
    opj_set_warning_handler(codec.get(), silence, nullptr);
    opj_set_error_handler(codec.get(), silence, nullptr);
    if (!opj_setup_encoder(codec.get(), &parameters, opjImage.get()))
        fail("opj_setup_encoder");

    // Declared before the stream, which keeps a raw pointer to it, so that the sink is destroyed
    // later if an exception unwinds. It is a local, hence no free function is registered with it.
    Sink sink;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        fail("opj_stream_create");
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), sinkWrite);
    opj_stream_set_skip_function(stream.get(), sinkSkip);
    opj_stream_set_seek_function(stream.get(), sinkSeek);

    // The three calls must run in this order, and the short-circuit stops at the first that fails.
    if (!opj_start_compress(codec.get(), opjImage.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        fail("encoding");
    stream.reset();
    return std::move(sink.bytes);
}

Image ctLikeImage(uint32_t width, uint32_t height, uint32_t seed)
{
    // CT numbers + 1024: air outside an elliptic body of soft tissue with a
    // bone ring, two lungs, and a little noise so the coder has real work.
    uint32_t state = seed * 2654435761u + 12345u;
    const double cx = width / 2.0, cy = height / 2.0;
    auto inside = [](double x, double y, double a, double b) { return (x * x) / (a * a) + (y * y) / (b * b) <= 1.0; };
    Image image;
    image.width = width;
    image.height = height;
    image.precision = 16;
    // The noise state advances once per pixel, so the result depends on plane visiting pixels row
    // by row. The same size and seed give the same image.
    image.planes.push_back(Image::plane(width, height, [&](uint32_t x, uint32_t y) {
        const double dx = x - cx, dy = y - cy;
        // Later regions overwrite earlier ones, so their order matters. Less the 1024 offset, the
        // values are -1024 for air, 40 for the body, 1000 for the ring and -800 for the lungs.
        int32_t value = 0;
        if (inside(dx, dy, 0.45 * width, 0.38 * height))
            value = 1064;
        if (inside(dx, dy, 0.45 * width, 0.38 * height) && !inside(dx, dy, 0.42 * width, 0.35 * height))
            value = 2024;
        if (inside(dx - 0.17 * width, dy, 0.12 * width, 0.2 * height) ||
            inside(dx + 0.17 * width, dy, 0.12 * width, 0.2 * height))
            value = 224;
        // Takes four high bits of the state, adding 0 to 15, because the low bits of such a
        // generator repeat after short periods. The largest sample is 2024 + 15 = 2039.
        state = state * 1664525u + 1013904223u;
        return value + static_cast<int32_t>((state >> 24) & 15u);
    }));
    return image;
}

// Offsets count from the first fragment's item header, as the basic offset table requires. Frames
// of 5 and 4 bytes in one fragment each get offsets 0 and 14: 5 bytes, 1 pad byte and 8 bytes of
// item tag and length.
PixelItems encapsulate(const std::vector<Bytes> &frames, size_t fragmentsPerFrame, bool fillOffsetTable)
{
    PixelItems items;
    std::vector<uint32_t> offsets;
    uint32_t offset = 0;
    const size_t pieces = std::max<size_t>(fragmentsPerFrame, 1);
    for (const Bytes &frame : frames) {
        offsets.push_back(offset);
        // Even piece lengths keep pad bytes out of the middle of a frame.
        size_t step = (frame.size() + pieces - 1) / pieces;
        // Rounds the piece length up to an even number of at least 2. Nine bytes in 2 pieces give
        // a step of 6, so pieces of 6 and 3, the last padded to 4. A frame too short for its
        // pieces ends in empty fragments: 2 bytes in 3 pieces give 2, 0 and 0.
        step = std::max<size_t>(2, step + (step & 1));
        for (size_t start = 0, n = 0; n < pieces; ++n) {
            const size_t end = (n + 1 == pieces) ? frame.size() : std::min(frame.size(), start + step);
            Bytes piece(frame.begin() + static_cast<ptrdiff_t>(start), frame.begin() + static_cast<ptrdiff_t>(end));
            if (piece.size() & 1)
                piece.push_back(0);
            offset += static_cast<uint32_t>(piece.size()) + 8;
            items.fragments.push_back(std::move(piece));
            start = end;
        }
    }
    if (fillOffsetTable)
        items.offsetTable = offsetTableBytes(offsets);
    return items;
}

Bytes offsetTableBytes(const std::vector<uint32_t> &offsets)
{
    Bytes bytes;
    // Lowest byte first: 300 becomes 44, 1, 0, 0.
    for (uint32_t value : offsets)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    return bytes;
}

DcmPixelSequence *makePixelSequence(const PixelItems &items)
{
    auto *sequence = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
    auto add = [sequence](const Bytes &bytes) {
        auto *item = new OddLengthPixelItem();
        if (!bytes.empty())
            item->putUint8Array(bytes.data(), static_cast<unsigned long>(bytes.size()));
        // Puts back the true length after DCMTK has padded the value; an empty item gets length 0.
        // The sequence owns the item once it is inserted.
        item->keepLength(static_cast<Uint32>(bytes.size()));
        sequence->insert(item);
    };
    // Added even when empty, because readers take the first item for the offset table and would
    // otherwise lose the first fragment.
    add(items.offsetTable);
    for (const Bytes &fragment : items.fragments)
        add(fragment);
    return sequence;
}

void putPixelItems(DcmItem &item, const PixelItems &items, E_TransferSyntax xfer)
{
    auto *pixelData = new DcmPixelData(DCM_PixelData);
    // The pixel data element takes ownership of the sequence, so deleting the element below frees
    // both.
    pixelData->putOriginalRepresentation(xfer, nullptr, makePixelSequence(items));
    // OFTrue replaces Pixel Data already in the item. After a failed insert the item does not own
    // the element, so it is deleted here.
    if (item.insert(pixelData, OFTrue).bad()) {
        delete pixelData;
        fail("cannot insert Pixel Data");
    }
}

// Rows and columns must fit in 16 bits and the precision must be at least 1. A precision of 12
// gives 16 bits allocated, 12 stored and high bit 11. Origin and subsampling have no place in the
// header.
Header Header::of(const Image &image)
{
    Header header;
    header.rows = static_cast<uint16_t>(image.height);
    header.columns = static_cast<uint16_t>(image.width);
    header.samplesPerPixel = static_cast<uint16_t>(image.planes.size());
    header.bitsAllocated = image.precision > 8 ? 16 : 8;
    header.bitsStored = static_cast<uint16_t>(image.precision);
    header.highBit = static_cast<uint16_t>(image.precision - 1);
    header.pixelRepresentation = image.isSigned ? 1 : 0;
    header.photometric = image.planes.size() == 3 ? "RGB" : "MONOCHROME2";
    return header;
}

void Header::fill(DcmItem &item) const
{
    // Omitted tags are skipped, not removed: an attribute already in the item stays there.
    auto putUint16 = [&](const DcmTagKey &tag, uint16_t value) {
        if (!omit.count(tag))
            item.putAndInsertUint16(tag, value);
    };
    auto putString = [&](const DcmTagKey &tag, const std::string &value) {
        if (!omit.count(tag))
            item.putAndInsertString(tag, value.c_str());
    };
    char uid[100];
    putString(DCM_SOPClassUID, sopClassUID);
    putString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    putUint16(DCM_Rows, rows);
    putUint16(DCM_Columns, columns);
    putUint16(DCM_SamplesPerPixel, samplesPerPixel);
    putUint16(DCM_BitsAllocated, bitsAllocated);
    putUint16(DCM_BitsStored, bitsStored);
    putUint16(DCM_HighBit, highBit);
    putUint16(DCM_PixelRepresentation, pixelRepresentation);
    putString(DCM_PhotometricInterpretation, photometric);
    if (planarConfiguration)
        putUint16(DCM_PlanarConfiguration, *planarConfiguration);
    if (numberOfFrames)
        putString(DCM_NumberOfFrames, *numberOfFrames);
}

// The header is not compared with the frames, so a dataset can describe an image other than the
// one its codestreams hold.
void fillDataset(DcmItem &item, const Header &header, const std::vector<Bytes> &frames,
                 size_t fragmentsPerFrame, bool fillOffsetTable, E_TransferSyntax xfer)
{
    header.fill(item);
    putPixelItems(item, encapsulate(frames, fragmentsPerFrame, fillOffsetTable), xfer);
}

void writeJ2KLosslessFile(const std::filesystem::path &path, uint16_t rows, uint16_t columns,
                          const std::vector<uint16_t> &samples, bool isSigned)
{
    DicomFixture fixture;
    fixture.rows = rows;
    fixture.columns = columns;
    fixture.pixelRepresentation = isSigned ? 1 : 0;
    // Signed samples travel as 16-bit patterns; imageOf reads them back by sign, so 0xFFFF becomes
    // -1.
    fixture.words = samples;
    saveAsJ2K(fixture, path);
}

Image imageOf(const DicomFixture &fixture)
{
    const size_t components = fixture.samplesPerPixel == 3 ? 3 : 1;
    const size_t pixels = static_cast<size_t>(fixture.rows) * fixture.columns;
    // Words take precedence when both containers are filled. Surplus samples are ignored, while
    // too few raise an error before the loops index them.
    const bool words = !fixture.words.empty();
    if ((words ? fixture.words.size() : fixture.bytes.size()) < pixels * components)
        fail("fixture holds fewer samples than its rows x columns");

    // The stored width (not Bits Stored) is encoded, so every stored word
    // comes back exactly, also bits above Bits Stored.
    Image image;
    image.width = fixture.columns;
    image.height = fixture.rows;
    image.precision = words ? 16 : 8;
    image.isSigned = fixture.pixelRepresentation != 0;
    for (size_t c = 0; c < components; ++c) {
        std::vector<int32_t> plane(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            // Samples are interleaved by pixel: component 1 of pixel 2 with three components is
            // sample 2 * 3 + 1 = 7.
            const size_t k = i * components + c;
            if (words)
                plane[i] = image.isSigned ? static_cast<int16_t>(fixture.words[k]) : fixture.words[k];
            else
                plane[i] = image.isSigned ? static_cast<int8_t>(fixture.bytes[k]) : fixture.bytes[k];
        }
        image.planes.push_back(std::move(plane));
    }
    return image;
}

void saveAsJ2K(const DicomFixture &fixture, const std::filesystem::path &path, Wrapping wrapping)
{
    const Image image = imageOf(fixture);
    DicomFixture header = fixture;
    // The copy's attributes go in without Pixel Data, which putPixelItems then adds in
    // encapsulated form.
    header.omit.insert(DCM_PixelData);
    DcmFileFormat file;
    header.fill(*file.getDataset());
    putPixelItems(*file.getDataset(), encapsulate({encode(image, wrapping)}));
    // The syntax equals the one putPixelItems stored the sequence under, so DCMTK can write the
    // fragments without converting them.
    const OFCondition status = file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly);
    if (status.bad())
        fail(std::string("cannot write ") + path.string() + ": " + status.text());
}

} // namespace j2k
