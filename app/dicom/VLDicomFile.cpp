#include "VLDicomFile.h"

#include "VLDcmtkSettings.h"
#include "VLDecoderRegistry.h"
#include "VLEncapsulatedCheck.h"
#include "VLFrameBytes.h"
#include "VLFrameFragments.h"
#include "VLFrameGroups.h"
#include "VLFrameHeader.h"
#include "VLFrameLimit.h"
#include "VLLog.h"
#include "VLNativeSlice.h"
#include "VLOpenedDicom.h"
#include "VLPixelConverter.h"
#include "VLPixelSyntax.h"
#include "VLRegularFile.h"
#include "VLTextValues.h"
#include "VLTransferSyntax.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <htj2kcodec/hjdecode.h>
#include <kestrelcodec/djcodecd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace {

const char *printable(const VLDicomFile::Text &text) { return text ? text->c_str() : "(null)"; }

// The element's value as the toolkit gives it, or nothing when it is absent or empty.
const char *findString(DcmItem &dataset, const DcmTagKey &tag)
{
    const char *value = nullptr;
    if (dataset.findAndGetString(tag, value).bad())
        return nullptr;
    return value;
}

// A text attribute decoded as UTF-8; the default when absent; nothing when not UTF-8.
VLDicomFile::Text findText(DcmDataset &dataset, const DcmTagKey &tag, const char *fallback)
{
    const char *value = findString(dataset, tag);
    if (!value)
        return std::string(fallback);
    if (!VLTextValues::isValidUtf8(value))
        return std::nullopt;
    return std::string(value);
}

bool findUint16(DcmDataset &dataset, const DcmTagKey &tag, uint16_t &value)
{
    Uint16 found = 0;
    if (dataset.findAndGetUint16(tag, found).bad())
        return false;
    value = found;
    return true;
}

std::string missing(const char *attribute) { return std::string("no ") + attribute; }

// The multiplication of header values, refused when it would overflow.
bool checkedProduct(uint64_t a, uint64_t b, uint64_t &product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

} // namespace

std::shared_ptr<VLDicomFile> VLDicomFile::initWithDCMFile3(const std::string &path)
{
    return initWithDCMFile3(path, nullptr);
}

std::shared_ptr<VLDicomFile> VLDicomFile::initWithDCMFile3(const std::string &path, std::string *failure)
{
    return initWithDCMFile3(path, failure, nullptr);
}

std::shared_ptr<VLDicomFile> VLDicomFile::initWithDCMFile3(const std::string &path, std::string *failure,
                                                           std::shared_ptr<VLBytes> destination, Mapping mapping)
{
    // Whatever the checks let through may still not fit into this process's
    // memory; that ends the read of this file, never the process.
    try {
        return load(path, failure, std::move(destination), mapping);
    } catch (const std::bad_alloc &) {
        const std::string message = "not enough memory to load " + path;
        vlWarn("%s", message.c_str());
        if (failure)
            *failure = message;
        return nullptr;
    }
}

std::shared_ptr<VLDicomFile> VLDicomFile::initWithFrame(VLOpenedDicom &file, uint32_t frame, std::string *failure,
                                                        std::shared_ptr<VLBytes> destination, Mapping mapping)
{
    try {
        return loadFrame(file, frame, failure, std::move(destination), mapping);
    } catch (const std::bad_alloc &) {
        const std::string message = "not enough memory to load " + file.path();
        vlWarn("%s", message.c_str());
        if (failure)
            *failure = message;
        return nullptr;
    }
}

std::shared_ptr<VLDicomFile> VLDicomFile::initPreview(VLOpenedDicom &file, uint32_t frame, uint32_t side,
                                                      std::string *failure)
{
    try {
        std::shared_ptr<VLDicomFile> record(new VLDicomFile());
        record->dataset_ = &file.dataset();
        record->cache_ = &file.cache();
        record->opened_ = &file;
        record->frame_ = frame;
        record->previewSide_ = side;
        const std::string refused = record->readFrom(nullptr, Mapping::OwnSpan);
        if (!refused.empty()) {
            vlWarn("file %s refused: %s", file.path().c_str(), refused.c_str());
            if (failure)
                *failure = refused;
            return nullptr;
        }
        return record;
    } catch (const std::bad_alloc &) {
        if (failure)
            *failure = "not enough memory to load " + file.path();
        return nullptr;
    }
}

std::shared_ptr<VLDicomFile> VLDicomFile::initWithNativeSlice(VLNativeSlice &slice, std::string *failure,
                                                              std::shared_ptr<VLBytes> destination, Mapping mapping)
{
    try {
        return loadNative(slice, failure, std::move(destination), mapping);
    } catch (const std::bad_alloc &) {
        if (failure)
            *failure = "not enough memory to load " + slice.path();
        return nullptr;
    }
}

std::shared_ptr<VLDicomFile> VLDicomFile::initWithRegion(const VLDicomFile &whole, uint64_t x, uint64_t y,
                                                         uint64_t width, uint64_t height,
                                                         std::shared_ptr<VLBytes> destination)
{
    const uint64_t pixels = whole.width_ * whole.height_;
    if (!whole.data_ || pixels == 0 || whole.data_->size() % pixels != 0 || width == 0 || height == 0 ||
        x > whole.width_ || width > whole.width_ - x || y > whole.height_ || height > whole.height_ - y)
        return nullptr;
    const uint64_t pixelBytes = whole.data_->size() / pixels;
    std::shared_ptr<VLDicomFile> record(new VLDicomFile());
    record->copyDescription(whole);
    record->width_ = width;
    record->height_ = height;
    record->destination_ = std::move(destination);
    std::shared_ptr<VLBytes> pixelsOut = record->allocateOutput(width * height * pixelBytes);
    record->destination_ = nullptr;
    if (!pixelsOut)
        return nullptr;
    const uint8_t *source = whole.data_->data() + (y * whole.width_ + x) * pixelBytes;
    for (uint64_t line = 0; line < height; ++line)
        std::memcpy(pixelsOut->mutableData() + line * width * pixelBytes, source + line * whole.width_ * pixelBytes,
                    width * pixelBytes);
    record->data_ = std::move(pixelsOut);
    return record;
}

void VLDicomFile::copyDescription(const VLDicomFile &whole)
{
    bitsStored_ = whole.bitsStored_;
    samplesPerPixel_ = whole.samplesPerPixel_;
    planar_ = whole.planar_;
    rescaling_ = whole.rescaling_;
    slope_ = whole.slope_;
    intercept_ = whole.intercept_;
    exactSlope_ = whole.exactSlope_;
    exactIntercept_ = whole.exactIntercept_;
    mapping_ = whole.mapping_;
    // The mosaic's span bounds every tile's: the stack's map covers them all.
    greyValues_ = whole.greyValues_;
    pixelRep_ = whole.pixelRep_;
    bitsallocated_ = whole.bitsallocated_;
    setWl(whole.wl());
    setWw(whole.ww());
    windows_ = whole.windows_;
    cellSpaceX_ = whole.cellSpaceX_;
    cellSpaceY_ = whole.cellSpaceY_;
    cellSpaceZ_ = whole.cellSpaceZ_;
    patientName_ = whole.patientName_;
    patientID_ = whole.patientID_;
    patientAge_ = whole.patientAge_;
    patientBirthDate_ = whole.patientBirthDate_;
    patientSex_ = whole.patientSex_;
    placeholders_ = whole.placeholders_;
    modality_ = whole.modality_;
    photinterpret_ = whole.photinterpret_;
    xfer_ = whole.xfer_;
    xfer2_ = whole.xfer2_;
    xferName_ = whole.xferName_;
    xferKeyword_ = whole.xferKeyword_;
    lossy_ = whole.lossy_;
    reduce_ = whole.reduce_;
    instanceNumber_ = whole.instanceNumber_;
    frame_ = whole.frame_;
}

std::shared_ptr<VLDicomFile> VLDicomFile::load(const std::string &path, std::string *failure,
                                               std::shared_ptr<VLBytes> destination, Mapping mapping)
{
    VLDcmtkSettings::apply();
    std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(path, failure);
    if (!file)
        return nullptr;
    return loadFrame(*file, 0, failure, std::move(destination), mapping);
}

std::shared_ptr<VLDicomFile> VLDicomFile::loadFrame(VLOpenedDicom &file, uint32_t frame, std::string *failure,
                                                    std::shared_ptr<VLBytes> destination, Mapping mapping)
{
    std::shared_ptr<VLDicomFile> record(new VLDicomFile());
    record->dataset_ = &file.dataset();
    record->cache_ = &file.cache();
    record->opened_ = &file;
    record->frame_ = frame;
    const std::string refused = record->readFrom(std::move(destination), mapping);
    if (!refused.empty()) {
        vlWarn("file %s refused: %s", file.path().c_str(), refused.c_str());
        if (failure)
            *failure = refused;
        return nullptr;
    }
    return record;
}

std::shared_ptr<VLDicomFile> VLDicomFile::loadNative(VLNativeSlice &slice, std::string *failure,
                                                     std::shared_ptr<VLBytes> destination, Mapping mapping)
{
    std::shared_ptr<VLDicomFile> record(new VLDicomFile());
    record->dataset_ = &slice.dataset();
    record->native_ = &slice;
    const std::string refused = record->readFrom(std::move(destination), mapping);
    if (!refused.empty()) {
        if (failure)
            *failure = refused;
        return nullptr;
    }
    return record;
}

// The full read and the direct one differ only in where the elements and the
// pixels come from (set before this call); what is read from them, and the
// lines that say so, are the same.
std::string VLDicomFile::readFrom(std::shared_ptr<VLBytes> destination, Mapping mapping)
{
    VLDcmtkSettings::apply();
    VLLogBatch logBatch;
    if (!dcmDataDict.isDictionaryLoaded())
        vlWarn("no data dictionary loaded");
    destination_ = std::move(destination);
    mapping_ = mapping;
    const std::string refused = readAll();
    // The sources live only as long as the read.
    dataset_ = nullptr;
    cache_ = nullptr;
    opened_ = nullptr;
    native_ = nullptr;
    pixelDataElement_ = nullptr;
    destination_ = nullptr;
    return refused;
}

std::string VLDicomFile::readAll()
{
    std::string refused = readTexts();
    if (refused.empty())
        refused = readImageAttributes();
    if (refused.empty())
        refused = checkFrameIndex();
    if (refused.empty()) {
        readSpacingAndWindow();
        readTransferSyntax();
        refused = readPixels();
    }
    return refused;
}

// Frame 0 is always there (a broken frame count still leaves one image); a
// later frame must be one the header promises.
std::string VLDicomFile::checkFrameIndex() const
{
    if (frame_ == 0)
        return {};
    Sint32 frames = 1;
    if (dataset_->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1 ||
        frame_ >= static_cast<uint32_t>(frames))
        return "frame " + std::to_string(frame_ + 1) + " is past Number of Frames";
    return {};
}

const char *VLDicomFile::frameString(const DcmTagKey &group, const DcmTagKey &tag) const
{
    if (DcmItem *item = VLFrameGroups::find(*dataset_, frame_, group))
        if (const char *value = findString(*item, tag))
            return value;
    return findString(*dataset_, tag);
}

VLDicomFile::Demographics VLDicomFile::demographics() const
{
    const auto given = [this](const Text &value, unsigned bit) -> Text {
        return (placeholders_ & (1u << bit)) ? std::nullopt : value;
    };
    return {given(patientName_, 0), given(patientID_, 1), given(patientAge_, 2), given(patientBirthDate_, 3),
            given(patientSex_, 4)};
}

std::string VLDicomFile::readTexts()
{
    DcmDataset &dataset = *dataset_;
    const std::pair<Text *, std::pair<DcmTagKey, const char *>> patient[] = {
        {&patientName_, {DCM_PatientName, "No name"}},   {&patientID_, {DCM_PatientID, "99999"}},
        {&patientAge_, {DCM_PatientAge, "999"}},         {&patientBirthDate_, {DCM_PatientBirthDate, "2025/01/01"}},
        {&patientSex_, {DCM_PatientSex, "99"}},
    };
    placeholders_ = 0;
    for (size_t i = 0; i < std::size(patient); ++i) {
        const auto &[field, source] = patient[i];
        *field = findText(dataset, source.first, source.second);
        if (!findString(dataset, source.first))
            placeholders_ |= static_cast<uint8_t>(1u << i);
    }
    modality_ = findText(dataset, DCM_Modality, "OT");
    vlTrace("Modality: %s", printable(modality_));
    instanceNumber_ = findText(dataset, DCM_InstanceNumber, "1");
    vlTrace("instanceNumber: %s", printable(instanceNumber_));
    return {};
}

std::string VLDicomFile::readImageAttributes()
{
    DcmDataset &dataset = *dataset_;
    uint16_t value = 0;
    if (!findUint16(dataset, DCM_PixelRepresentation, value))
        return missing("Pixel Representation");
    pixelRep_ = static_cast<uint8_t>(value);
    vlTrace("pixelRep: %d", pixelRep_);

    const char *photometric = findString(dataset, DCM_PhotometricInterpretation);
    if (!photometric)
        return missing("Photometric Interpretation");
    photinterpret_ = VLTextValues::isValidUtf8(photometric) ? Text(photometric) : std::nullopt;
    vlTrace("Photometric: %s", printable(photinterpret_));

    uint16_t rows = 0, columns = 0;
    if (!findUint16(dataset, DCM_Rows, rows))
        return missing("Rows");
    if (!findUint16(dataset, DCM_Columns, columns))
        return missing("Columns");
    width_ = columns;
    height_ = rows;
    vlTrace("width: %lu height: %lu", static_cast<unsigned long>(width_), static_cast<unsigned long>(height_));

    if (!findUint16(dataset, DCM_BitsAllocated, bitsallocated_))
        return missing("Bits Allocated");
    vlTrace("bitallocated: %d", bitsallocated_);
    if (!findUint16(dataset, DCM_BitsStored, bitsStored_))
        return missing("Bits Stored");
    vlTrace("bitsored: %d", bitsStored_);
    return {};
}

void VLDicomFile::readSpacingAndWindow()
{
    const char *spacing = frameString(DCM_PixelMeasuresSequence, DCM_PixelSpacing);
    const std::string spacingText = spacing ? spacing : "1/1";
    vlTrace("pixSpacing: %s", spacingText.c_str());
    const VLTextValues::PixelSpacing pixelSpacing = VLTextValues::parsePixelSpacing(spacingText);
    cellSpaceX_ = pixelSpacing.x;
    cellSpaceY_ = pixelSpacing.y;
    const char *sliceSpacing = frameString(DCM_PixelMeasuresSequence, DCM_SpacingBetweenSlices);
    cellSpaceZ_ = VLTextValues::leadingFloat(sliceSpacing ? sliceSpacing : "1.0");
    vlTrace("cellSX: %f cellSY: %f cellSZ: %f", cellSpaceX_, cellSpaceY_, cellSpaceZ_);

    const char *width = frameString(DCM_FrameVOILUTSequence, DCM_WindowWidth);
    setWw(width ? VLTextValues::leadingFloat(width) : 1024.0f);
    const char *center = frameString(DCM_FrameVOILUTSequence, DCM_WindowCenter);
    setWl(center ? VLTextValues::leadingFloat(center) : 1024.0f);
    readWindows();
    readRescale();
}

void VLDicomFile::readRescale()
{
    const char *slope = frameString(DCM_PixelValueTransformationSequence, DCM_RescaleSlope);
    const char *intercept = frameString(DCM_PixelValueTransformationSequence, DCM_RescaleIntercept);
    rescaling_ = slope && intercept;
    exactSlope_ = rescaling_ ? VLTextValues::leadingDouble(slope) : 1.0;
    exactIntercept_ = rescaling_ ? VLTextValues::leadingDouble(intercept) : 0.0;
    slope_ = static_cast<float>(exactSlope_);
    intercept_ = static_cast<float>(exactIntercept_);
    vlTrace("slope: %f intercept: %f", slope_, intercept_);
    // No value can be told from a rescale that is not a finite number, nor
    // mapped; the stored values are the best left.
    if (rescaling_ && !(std::isfinite(exactSlope_) && std::isfinite(exactIntercept_))) {
        vlWarn("The rescale slope %s and intercept %s are not finite numbers: the stored values are kept.", slope,
               intercept);
        rescaling_ = false;
        exactSlope_ = 1.0;
        exactIntercept_ = 0.0;
        slope_ = 1.0f;
        intercept_ = 0.0f;
    }
}

// Window Center and Width are multi-valued: a CT series often stores a soft
// tissue and a bone window side by side, named by the explanation at the same
// position. Pairs without both numbers are left out. Each position is found
// by scanning the value from its start, so a hostile file with a huge count
// would take quadratic time: no reader needs more than the first few dozen.
void VLDicomFile::readWindows()
{
    constexpr unsigned long mostWindows = 64;
    // An enhanced object keeps its windows in the frame's VOI LUT group.
    DcmItem *group = VLFrameGroups::find(*dataset_, frame_, DCM_FrameVOILUTSequence);
    DcmItem &dataset = group && findString(*group, DCM_WindowCenter) ? *group : *dataset_;
    for (unsigned long position = 0; position < mostWindows; ++position) {
        OFString center, width, explanation;
        if (dataset.findAndGetOFString(DCM_WindowCenter, center, position).bad() ||
            dataset.findAndGetOFString(DCM_WindowWidth, width, position).bad())
            return;
        dataset.findAndGetOFString(DCM_WindowCenterWidthExplanation, explanation, position);
        const std::string name = explanation.c_str();
        windows_.push_back({VLTextValues::leadingDouble(center.c_str()), VLTextValues::leadingDouble(width.c_str()),
                            VLTextValues::isValidUtf8(name) ? name : std::string()});
    }
}

void VLDicomFile::readTransferSyntax()
{
    // The kept elements were parsed in the file's syntax, which the scan named.
    xfer_ = native_ ? DcmXfer(native_->syntax()).getXferID()
                    : VLPixelSyntax::uid(*dataset_, opened_ ? &opened_->metaInfo() : nullptr);
    xferName_ = VLTransferSyntax::name(xfer_);
    xferKeyword_ = VLTransferSyntax::keyword(xfer_);
    // A file that was once compressed with loss says so, whatever its syntax now.
    const char *lossyCompression = findString(*dataset_, DCM_LossyImageCompression);
    lossy_ = VLTransferSyntax::isLossy(xfer_) || (lossyCompression && std::strcmp(lossyCompression, "01") == 0);
    xfer2_ = VLTransferSyntax::label(xfer_);
    vlTrace("xferID: %s name: %s keyword: %s", xfer_.c_str(), xferName_.c_str(), xferKeyword_.c_str());
}

std::string VLDicomFile::readPixels()
{
    // Only these interpretations are converted; any other leaves the record without pixels.
    const bool grey = photinterpret_ == "MONOCHROME2" || photinterpret_ == "MONOCHROME1";
    const bool colour = !grey && photinterpret_ == "RGB";
    if (!grey && !colour)
        return {};
    if (width_ == 0 || height_ == 0)
        return "Rows or Columns is 0";
    if (!findUint16(*dataset_, DCM_SamplesPerPixel, samplesPerPixel_))
        samplesPerPixel_ = grey ? 1 : 3;
    uint16_t planarConfiguration = 0;
    planar_ = colour && findUint16(*dataset_, DCM_PlanarConfiguration, planarConfiguration) && planarConfiguration == 1;
    const std::string tooLarge = checkFrameSize();
    if (!tooLarge.empty())
        return tooLarge;

    if (native_)
        return grey ? convertGrey() : convertColour();
    DcmElement *element = nullptr;
    if (dataset_->findAndGetElement(DCM_PixelData, element).bad() || !element)
        return missing("Pixel Data");
    DcmPixelSequence *sequence = nullptr;
    const E_TransferSyntax stored = dataset_->getOriginalXfer();
    if (VLPixelSyntax::isEncapsulated(xfer_) && element->ident() == EVR_PixelData &&
        static_cast<DcmPixelData *>(element)->getEncapsulatedRepresentation(stored, nullptr, sequence).good() &&
        sequence) {
        pixelDataElement_ = element;
        return readEncapsulatedFrame(*sequence);
    }
    // Only DCMTK's own syntaxes are ever read as native data by mistake.
    if (VLTransferSyntax::isHtj2k(xfer_))
        return "Pixel Data is still compressed (" + xferName_ + "): it holds no compressed fragments";
    pixelDataElement_ = element;
    return grey ? convertGrey() : convertColour();
}

// The decoded frame and the record's pixel buffer are sized from Rows and
// Columns alone; both are refused above the frame limit before either exists.
std::string VLDicomFile::checkFrameSize() const
{
    const uint64_t pixels = width_ * height_;
    const uint64_t bytesPerSample = (bitsallocated_ + 7u) / 8u;
    const uint64_t decoded = pixels * samplesPerPixel_ * bytesPerSample;
    const uint64_t converted = pixels * (photinterpret_ == "RGB" ? 4 : 2);
    const uint64_t limit = VLFrameLimit::bytes();
    if (std::max(decoded, converted) > limit)
        return "a frame of " + std::to_string(width_) + " x " + std::to_string(height_) + " pixels needs " +
               std::to_string(std::max(decoded, converted)) + " bytes, more than the limit of " +
               std::to_string(limit) + " (VLVIEW_MAX_FRAME_BYTES)";
    return {};
}

// Compressed data: checked against the image attributes, then only the asked
// frame is decoded, into a buffer of one frame.
std::string VLDicomFile::readEncapsulatedFrame(DcmPixelSequence &sequence)
{
    if (!VLDecoderRegistry::prepareFor(xfer_))
        return "Pixel Data is still compressed (" + xferName_ + ")";
    if (!VLDecoderRegistry::keepsPlanarConfiguration(xfer_))
        planar_ = false;
    VLEncapsulatedCheck::Declared declared;
    declared.rows = static_cast<uint16_t>(height_);
    declared.columns = static_cast<uint16_t>(width_);
    declared.samplesPerPixel = samplesPerPixel_;
    declared.bitsAllocated = bitsallocated_;
    const std::string refused = VLEncapsulatedCheck::check(*dataset_, sequence, xfer_, xferName_, declared);
    if (!refused.empty())
        return refused;
    findStartItem(sequence);
    sequence_ = &sequence;
    columns_ = width_;
    rows_ = height_;
    std::string converted = chooseReduction();
    if (converted.empty())
        converted = photinterpret_ == "RGB" ? convertDecodedColour() : convertDecodedGrey();
    sequence_ = nullptr;
    std::vector<uint8_t>().swap(codestream_); // the record keeps no compressed bytes
    releaseFragment(sequence);
    return converted;
}

// Frames split over fragments without an offset table are found once per
// opened file, so a frame can be decoded without decoding those before it.
void VLDicomFile::findStartItem(DcmPixelSequence &sequence)
{
    if (frame_ == 0)
        return;
    std::optional<std::vector<uint32_t>> &starts = opened_->frameStarts();
    if (!starts) {
        Sint32 frames = 1;
        dataset_->findAndGetSint32(DCM_NumberOfFrames, frames);
        starts = VLFrameFragments::startItems(sequence, frames > 1 ? static_cast<uint32_t>(frames) : 1, cache_);
    }
    if (frame_ < starts->size())
        startItem_ = (*starts)[frame_];
}

// The decoder leaves the frame's compressed bytes loaded in the dataset, which
// a reading thread keeps for the file's later frames: over a long object that
// would grow to a copy of all its compressed data per thread. With one
// fragment per frame the fragment is known and dropped (DCMTK reads it from
// the file again should it be asked for).
void VLDicomFile::releaseFragment(DcmPixelSequence &sequence) const
{
    Sint32 frames = 1;
    if (frame_ == 0 && sequence.card() <= 2)
        return; // a single frame: the dataset ends with this record anyway
    if (dataset_->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1 ||
        sequence.card() != static_cast<unsigned long>(frames) + 1)
        return;
    DcmPixelItem *fragment = nullptr;
    if (sequence.getItem(fragment, frame_ + 1).good() && fragment)
        fragment->compact();
}

// The frame into the caller's buffer, whose size the callers round up to even:
// DCMTK may swap the frame's bytes as 16-bit words.
std::string VLDicomFile::decodeFrame(uint8_t *buffer, uint64_t size)
{
    if (size > 0xFFFFFFFEu)
        return "a frame of " + std::to_string(size) + " bytes is too large to decode";
    if (VLTransferSyntax::isHtj2k(xfer_))
        return decodeHtj2kFrame(buffer, size);
    if (reduce_ > 0)
        return decodeReducedJpeg2000(buffer, size);
    Uint32 startFragment = startItem_;
    OFString colourModel;
    const OFCondition decoded = static_cast<DcmPixelData *>(pixelDataElement_)->getUncompressedFrame(
        dataset_, frame_, startFragment, buffer, static_cast<Uint32>(size), colourModel, cache_);
    if (decoded.bad())
        return "Pixel Data is still compressed (" + xferName_ + "): " + decoded.text();
    return {};
}

std::string VLDicomFile::readCodestream()
{
    if (!codestream_.empty())
        return {};
    Sint32 frames = 1;
    if (dataset_->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
        frames = 1;
    std::optional<std::vector<uint32_t>> ownStarts;
    std::optional<std::vector<uint32_t>> &starts = opened_ ? opened_->frameStarts() : ownStarts;
    const std::string unread = VLFrameBytes::read(*sequence_, frame_, static_cast<uint32_t>(frames), starts, cache_,
                                                  VLFrameLimit::bytes(), codestream_);
    if (!unread.empty())
        return "Pixel Data is still compressed (" + xferName_ + "): " + unread;
    return {};
}

// The finest levels that still leave the longer side at least previewSide_
// pixels are left out, as many as the codestream has.
std::string VLDicomFile::chooseReduction()
{
    const bool htj2k = VLTransferSyntax::isHtj2k(xfer_);
    if (previewSide_ == 0 || (!htj2k && xfer_ != "1.2.840.10008.1.2.4.90" && xfer_ != "1.2.840.10008.1.2.4.91"))
        return {};
    const std::string unread = readCodestream();
    if (!unread.empty())
        return unread;
    const uint32_t levels =
        VLFrameHeader::readJpeg2000Levels(codestream_.data(), codestream_.size()).value_or(0);
    const auto reduced = [](uint64_t side, uint32_t by) { return (side + (uint64_t(1) << by) - 1) >> by; };
    uint16_t reduce = 0;
    while (reduce < levels && reduce < 15 &&
           std::max(reduced(width_, reduce + 1), reduced(height_, reduce + 1)) >= previewSide_)
        ++reduce;
    reduce_ = reduce;
    width_ = reduced(columns_, reduce);
    height_ = reduced(rows_, reduce);
    cellSpaceX_ *= float(1u << reduce);
    cellSpaceY_ *= float(1u << reduce);
    return {};
}

// DCMTK has no codec for this syntax: the frame's codestream is joined from
// its fragments here and handed to the HTJ2K decoder.
std::string VLDicomFile::decodeHtj2kFrame(uint8_t *buffer, uint64_t size)
{
    const std::string unread = readCodestream();
    if (!unread.empty())
        return unread;
    HTJ2KFrameFormat format;
    format.columns = static_cast<Uint16>(columns_);
    format.rows = static_cast<Uint16>(rows_);
    format.samplesPerPixel = samplesPerPixel_;
    format.bitsAllocated = bitsallocated_;
    format.planar = planar_;
    format.reduce = reduce_;
    const OFCondition decoded =
        HTJ2KDecoder::decodeFrame(codestream_.data(), codestream_.size(), format, buffer, static_cast<size_t>(size));
    if (decoded.bad())
        return "Pixel Data is still compressed (" + xferName_ + "): " + decoded.text();
    return {};
}

// DCMTK's framework decodes whole frames only; a reduced one goes to the
// JPEG 2000 decoder directly.
std::string VLDicomFile::decodeReducedJpeg2000(uint8_t *buffer, uint64_t size)
{
    const std::string unread = readCodestream();
    if (!unread.empty())
        return unread;
    const OFCondition decoded = DJPEG2KDecoderBase::decodeReducedFrame(
        codestream_.data(), static_cast<Uint32>(codestream_.size()), static_cast<Uint16>(columns_),
        static_cast<Uint16>(rows_), samplesPerPixel_, bitsallocated_ > 8 ? 2 : 1, planar_ ? 1 : 0, reduce_, buffer,
        static_cast<Uint32>(size));
    if (decoded.bad())
        return "Pixel Data is still compressed (" + xferName_ + "): " + decoded.text();
    return {};
}

std::string VLDicomFile::convertGrey()
{
    uint64_t count = 0, bytes = 0;
    if (!checkedProduct(width_, height_, count) || !checkedProduct(count, 2, bytes))
        return "image size overflows";
    if (bitsallocated_ != 8 && bitsallocated_ != 16)
        return "Bits Allocated " + std::to_string(bitsallocated_) + " is not supported for grey images";
    std::shared_ptr<VLBytes> converted = allocateOutput(bytes);
    if (!converted)
        return "out of memory";
    const VLGreyConversion conversion = storedConversion();
    auto *target = reinterpret_cast<uint16_t *>(converted->mutableData());
    if (bitsallocated_ == 8) {
        std::shared_ptr<VLBytes> samples = VLBytes::allocate(count);
        if (!samples)
            return "out of memory";
        const std::string failed = readNativeFrame(samples->mutableData(), count);
        if (!failed.empty())
            return failed;
        VLPixelConverter::convertGrey8(samples->data(), target, count, conversion);
    } else {
        // The stored words go straight into the record's buffer (from the file
        // when DCMTK has not loaded them yet) and are converted there: one copy,
        // no buffer of DCMTK's own for them.
        const std::string failed = readNativeFrame(converted->mutableData(), bytes);
        if (!failed.empty())
            return failed;
        VLPixelConverter::convertGrey16(target, target, count, conversion);
    }
    finishGrey(target, count);
    data_ = std::move(converted);
    return {};
}

std::string VLDicomFile::convertColour()
{
    uint64_t count = 0, sourceBytes = 0, targetBytes = 0;
    if (!checkedProduct(width_, height_, count) || !checkedProduct(count, 3, sourceBytes) ||
        !checkedProduct(count, 4, targetBytes))
        return "image size overflows";
    std::shared_ptr<VLBytes> samples = VLBytes::allocate(sourceBytes);
    std::shared_ptr<VLBytes> converted = allocateOutput(targetBytes);
    if (!samples || !converted)
        return "out of memory";
    const std::string failed = readNativeFrame(samples->mutableData(), sourceBytes);
    if (!failed.empty())
        return failed;
    convertColourSamples(samples->data(), converted->mutableData(), count);
    data_ = std::move(converted);
    return {};
}

// Only this frame's part of the value is read (from the file, when DCMTK has
// left the value there), so a long multi-frame object is never loaded whole.
std::string VLDicomFile::readNativeFrame(uint8_t *buffer, uint64_t bytes)
{
    uint64_t offset = 0, end = 0;
    if (!checkedProduct(frame_, bytes, offset) || __builtin_add_overflow(offset, bytes, &end))
        return "image size overflows";
    const uint64_t length = native_ ? native_->pixelLength() : pixelDataElement_->getLength();
    if (length < end)
        return frame_ == 0 ? "Pixel Data is shorter than one frame"
                           : "Pixel Data is shorter than " + std::to_string(frame_ + 1) + " frames";
    if (native_)
        return native_->readPixels(buffer, offset, bytes) ? std::string() : "Pixel Data cannot be read";
    if (pixelDataElement_->getPartialValue(buffer, static_cast<Uint32>(offset), static_cast<Uint32>(bytes), cache_,
                                           gLocalByteOrder)
            .bad())
        return "Pixel Data cannot be read";
    return {};
}

void VLDicomFile::convertColourSamples(const uint8_t *samples, uint8_t *target, uint64_t count) const
{
    if (planar_)
        VLPixelConverter::convertRGBPlanes(samples, target, count);
    else
        VLPixelConverter::convertRGB(samples, target, count);
}

// 16-bit samples are decoded straight into the record's buffer and converted
// there; 8-bit ones need a frame buffer of their own first.
std::string VLDicomFile::convertDecodedGrey()
{
    if (bitsallocated_ != 8 && bitsallocated_ != 16)
        return "Bits Allocated " + std::to_string(bitsallocated_) + " is not supported for grey images";
    const uint64_t count = width_ * height_;
    std::shared_ptr<VLBytes> converted = allocateOutput(count * 2);
    if (!converted)
        return "out of memory";
    const VLGreyConversion conversion = storedConversion();
    auto *target = reinterpret_cast<uint16_t *>(converted->mutableData());
    if (bitsallocated_ == 16) {
        const std::string failed = decodeFrame(converted->mutableData(), count * 2);
        if (!failed.empty())
            return failed;
        VLPixelConverter::convertGrey16(target, target, count, conversion);
    } else {
        std::shared_ptr<VLBytes> frame = VLBytes::allocate(count + (count & 1));
        if (!frame)
            return "out of memory";
        const std::string failed = decodeFrame(frame->mutableData(), frame->size());
        if (!failed.empty())
            return failed;
        VLPixelConverter::convertGrey8(frame->data(), target, count, conversion);
    }
    finishGrey(target, count);
    data_ = std::move(converted);
    return {};
}

std::string VLDicomFile::convertDecodedColour()
{
    if (samplesPerPixel_ != 3 || bitsallocated_ != 8)
        return "colour images need 3 samples of 8 bits per pixel";
    const uint64_t count = width_ * height_;
    std::shared_ptr<VLBytes> frame = VLBytes::allocate(3 * count + (count & 1));
    std::shared_ptr<VLBytes> converted = allocateOutput(4 * count);
    if (!frame || !converted)
        return "out of memory";
    const std::string failed = decodeFrame(frame->mutableData(), frame->size());
    if (!failed.empty())
        return failed;
    convertColourSamples(frame->data(), converted->mutableData(), count);
    data_ = std::move(converted);
    return {};
}

std::shared_ptr<VLBytes> VLDicomFile::allocateOutput(uint64_t size)
{
    if (destination_ && destination_->size() == size)
        return destination_;
    return VLBytes::allocate(size);
}

// How stored grey samples become the record's 16-bit words.
VLGreyConversion VLDicomFile::greyConversion() const
{
    VLGreyConversion conversion;
    conversion.bitsStored = bitsStored_;
    conversion.isSigned = pixelRep_ != 0;
    conversion.rescaling = rescaling_;
    conversion.slope = slope_;
    conversion.intercept = intercept_;
    conversion.monochrome1 = photinterpret_ == "MONOCHROME1";
    return conversion;
}

// The stored words as they are read: masked and, for 8-bit samples, widened,
// but not rescaled yet.
VLGreyConversion VLDicomFile::storedConversion() const
{
    VLGreyConversion conversion = greyConversion();
    conversion.rescaling = false;
    return conversion;
}

// Whole values that fit signed 16-bit samples are rescaled as they always
// were, so such series keep every sample bit for bit; the span of the stored
// words decides, not the span their bit depth would allow.
void VLDicomFile::finishGrey(uint16_t *words, uint64_t count)
{
    const bool isSigned = pixelRep_ != 0;
    const VLSampleSpan stored = VLPixelConverter::span(words, count, isSigned);
    const VLSampleSpan values = VLPixelConverter::rescaledSpan(stored, exactSlope_, exactIntercept_);
    // The single-precision rescale is exact for whole numbers it holds exactly.
    const bool whole = exactSlope_ == std::trunc(exactSlope_) && exactIntercept_ == std::trunc(exactIntercept_) &&
                       double(slope_) == exactSlope_ && double(intercept_) == exactIntercept_;
    if (whole && VLPixelConverter::fitsSamples(values)) {
        if (rescaling_)
            VLPixelConverter::convertGrey16(words, words, count, greyConversion());
        greyValues_ = {true, 1.0, 0.0, values, true};
        return;
    }
    const bool wholeValues = exactSlope_ == std::trunc(exactSlope_) && exactIntercept_ == std::trunc(exactIntercept_);
    greyValues_ = {isSigned, exactSlope_, exactIntercept_, values, wholeValues};
    if (mapping_ == Mapping::Deferred)
        return;
    const VLValueMap map = VLPixelConverter::spanningMap(values, wholeValues);
    VLPixelConverter::remap(words, count, isSigned, exactSlope_, exactIntercept_, map);
    greyValues_ = {true, map.slope, map.intercept, values, wholeValues && map.slope == 1.0};
}
