/*
 * Turns a single-file NIfTI image into a 16-bit volume, or into a refusal with its reason. read()
 * and readHeader() share checked(), which fills a Header through the library, verifies it into a
 * Layout and places an empty volume in space. read() then allocates the 16-bit buffer, has
 * readSamples() fill it and joins the narrowing's value map to the file's scaling; readHeader()
 * skips the samples. Order matters: the sample type feeds the size check, the size checks precede
 * any sample allocation, and described() comes last because it moves the volume out.
 */
#include "VLNiftiReader.h"

#include "VLFileInflate.h"
#include "VLHugePages.h"
#include "VLLog.h"
#include "VLNiftiGeometry.h"
#include "VLSampleNarrowing.h"
#include "VLSampleType.h"

#include <nifti2_io.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// The fields of either header version that this reader uses, widened.
struct Header {
    int version = 1;
    char magic[4] = {};
    int64_t dim[8] = {};
    double pixdim[8] = {};
    // Version 1 stores this as a float and version 2 as a 64-bit integer. A double holds whole
    // numbers exactly up to 2^53, well past the 2^40 that checkOffset() accepts.
    double voxOffset = 0.0;
    int datatype = 0;
    double sclSlope = 0.0;
    double sclInter = 0.0;
    int qformCode = 0;
    int sformCode = 0;
    double quatern[3] = {};
    double qoffset[3] = {};
    // The sform's three stored rows, four entries each, row after row; sformAffine() adds the
    // fourth row.
    double srow[12] = {};
};

// Works for both header structs because they name these fields alike and differ in their widths.
// Everything is copied, so the raw header can be freed afterwards.
template <typename Raw>
Header widened(const Raw &raw, int version)
{
    Header header;
    header.version = version;
    std::memcpy(header.magic, raw.magic, 4);
    for (int i = 0; i < 8; ++i) {
        header.dim[i] = raw.dim[i];
        header.pixdim[i] = raw.pixdim[i];
    }
    header.voxOffset = double(raw.vox_offset);
    header.datatype = raw.datatype;
    header.sclSlope = raw.scl_slope;
    header.sclInter = raw.scl_inter;
    header.qformCode = raw.qform_code;
    header.sformCode = raw.sform_code;
    header.quatern[0] = raw.quatern_b;
    header.quatern[1] = raw.quatern_c;
    header.quatern[2] = raw.quatern_d;
    header.qoffset[0] = raw.qoffset_x;
    header.qoffset[1] = raw.qoffset_y;
    header.qoffset[2] = raw.qoffset_z;
    for (int i = 0; i < 4; ++i) {
        header.srow[i] = raw.srow_x[i];
        header.srow[4 + i] = raw.srow_y[i];
        header.srow[8 + i] = raw.srow_z[i];
    }
    return header;
}

std::optional<Header> readHeader(const std::filesystem::path &path)
{
    // The library reports through stderr at higher levels; the log says why here.
    nifti_set_debug_level(0);
    int version = 0;
    // The 0 turns the library's own header check off, so a bad field reaches checkHeader() and is
    // refused with a specific reason.
    void *raw = nifti_read_header(path.c_str(), &version, 0);
    if (!raw)
        return std::nullopt;
    // The library hands the header over as stored; one written on a machine
    // of the other byte order shows it in its own size field.
    const int32_t size = *static_cast<const int32_t *>(raw);
    if ((version == 1 && size != 348) || (version == 2 && size != 540))
        swap_nifti_header(raw, version);
    // Stays empty for any other version the library reports, which checked() then refuses like a
    // header that could not be read at all.
    std::optional<Header> header;
    if (version == 1)
        header = widened(*static_cast<const nifti_1_header *>(raw), 1);
    else if (version == 2)
        header = widened(*static_cast<const nifti_2_header *>(raw), 2);
    // The library allocated the header and the caller owns it; widened() has copied what is needed
    // by now.
    std::free(raw);
    return header;
}

// Maps the file's datatype code to a sample type the narrowing takes. Codes not listed, such as
// complex, RGB and 64-bit integers, give nothing, and checkHeader() turns that into a refusal.
std::optional<VLSampleType> sampleType(int datatype)
{
    switch (datatype) {
    case NIFTI_TYPE_INT8: return VLSampleType::int8;
    case NIFTI_TYPE_UINT8: return VLSampleType::uint8;
    case NIFTI_TYPE_INT16: return VLSampleType::int16;
    case NIFTI_TYPE_UINT16: return VLSampleType::uint16;
    case NIFTI_TYPE_INT32: return VLSampleType::int32;
    case NIFTI_TYPE_UINT32: return VLSampleType::uint32;
    case NIFTI_TYPE_FLOAT32: return VLSampleType::float32;
    case NIFTI_TYPE_FLOAT64: return VLSampleType::float64;
    default: return std::nullopt;
    }
}

// What the checked header says about where the samples are and how many.
struct Layout {
    uint64_t width = 1;
    uint64_t height = 1;
    uint64_t depth = 1;
    uint64_t volumes = 1;
    VLSampleType type = VLSampleType::int16;
    // Counted in uncompressed bytes, also for a gzip file.
    uint64_t offset = 0;
    uint64_t bytes = 0; // of the first volume, as stored
    bool gzip = false;
    bool swapped = false;
};

// The largest ratio deflate reaches (about 1032 : 1), so a compressed file
// can hold no more than this many times its size.
constexpr uint64_t deflateRatio = 1032;

// Fills the sizes, the volume count and the byte count; an empty text means they are usable.
// layout.type must be set first, since the byte count uses its sample size. For example, 512 × 512
// × 300 samples of float32 are 78,643,200 voxels and 314,572,800 stored bytes, which narrow to
// 157,286,400.
std::string checkDims(const Header &header, Layout &layout)
{
    const int64_t rank = header.dim[0];
    if (rank < 1 || rank > 7)
        return "its dimension count " + std::to_string(rank) + " is not 1 to 7";
    // Axes beyond the rank keep the size 1, whatever the header has in them, so a 2D image becomes
    // a volume of depth 1.
    uint64_t sizes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (int64_t axis = 1; axis <= rank; ++axis) {
        if (header.dim[axis] < 1)
            return "dimension " + std::to_string(axis) + " is " + std::to_string(header.dim[axis]);
        sizes[axis] = uint64_t(header.dim[axis]);
    }
    layout.width = sizes[1];
    layout.height = sizes[2];
    layout.depth = sizes[3];
    uint64_t voxels = 0;
    if (__builtin_mul_overflow(sizes[1], sizes[2], &voxels) || __builtin_mul_overflow(voxels, sizes[3], &voxels) ||
        __builtin_mul_overflow(voxels, uint64_t(vlSampleSize(layout.type)), &layout.bytes))
        return "its dimensions overflow";
    // The volume count stays out of layout.bytes because one volume is read; a series of 200
    // volumes is measured by its first.
    for (int axis = 4; axis < 8; ++axis)
        if (__builtin_mul_overflow(layout.volumes, sizes[axis], &layout.volumes))
            return "its dimensions overflow";
    // Both the file's samples and the 16-bit volume they become must fit.
    const uint64_t largest = std::max(layout.bytes, voxels * 2);
    // One-byte samples double in size when widened, so 5 GiB of them are refused for the 10 GiB
    // they would become. The doubling could wrap only from 2^63 voxels on, and then layout.bytes
    // is itself far over the limit.
    if (largest > VLNiftiReader::maxVolumeBytes)
        return "a volume of " + std::to_string(largest) + " bytes is more than this viewer reads";
    return {};
}

std::string checkOffset(const Header &header, Layout &layout)
{
    // A single file keeps its samples after the header and the 4 extension bytes.
    const double least = header.version == 1 ? 352.0 : 544.0;
    // NaN compares false with the lower limit, so it needs the finite test.
    if (!std::isfinite(header.voxOffset) || header.voxOffset < least)
        return "its vox_offset " + std::to_string(header.voxOffset) + " is not at least " +
               std::to_string(int(least));
    // The ceiling of 1 TiB and the whole-number test make the conversion to uint64_t below exact:
    // 352 is kept, 352.5 is refused.
    if (header.voxOffset > double(uint64_t{1} << 40) || header.voxOffset != std::floor(header.voxOffset))
        return "its vox_offset " + std::to_string(header.voxOffset) + " is not a usable byte offset";
    layout.offset = uint64_t(header.voxOffset);
    return {};
}

// Compares the end of the first volume with what the file can hold, before any buffer is sized
// from the header's numbers. For gzip this is an upper bound and not the real inflated size: a 1
// MiB file passes for up to 1032 MiB.
std::string checkFileSize(const std::filesystem::path &path, Layout &layout)
{
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(path, error);
    if (error)
        return error.message();
    uint64_t needed = 0;
    if (__builtin_add_overflow(layout.offset, layout.bytes, &needed))
        return "its data would lie past any file";
    uint64_t capacity = fileSize;
    // On overflow the limit is raised to the largest value; a wrapped product could be small and
    // refuse a good file.
    if (layout.gzip && __builtin_mul_overflow(fileSize, deflateRatio, &capacity))
        capacity = UINT64_MAX;
    if (needed > capacity)
        return "it holds " + std::to_string(fileSize) + " bytes" + (layout.gzip ? " compressed" : "") +
               ", too few for the " + std::to_string(layout.bytes) + " bytes of data its header describes";
    return {};
}

std::string checkHeader(const std::filesystem::path &path, const Header &header, Layout &layout)
{
    // "ni1" / "ni2" name a header whose data lies in a separate .img file.
    if (header.magic[1] != '+')
        return "it is a header of a two-file pair, not a single .nii file";
    // The type comes before the sizes because checkDims() multiplies by its sample size;
    // checkFileSize() comes last because it needs both the offset and the byte count.
    const std::optional<VLSampleType> type = sampleType(header.datatype);
    if (!type)
        return "its sample type (datatype " + std::to_string(header.datatype) + ") is not one this viewer reads";
    layout.type = *type;
    if (std::string problem = checkDims(header, layout); !problem.empty())
        return problem;
    if (std::string problem = checkOffset(header, layout); !problem.empty())
        return problem;
    return checkFileSize(path, layout);
}

// The header's first field is its own size, 348 or 540: read the other way
// round, the file was written on a machine of the other byte order.
std::string readByteOrder(const std::filesystem::path &path, Layout &layout)
{
    // Read from the file once more, since readHeader() hands back fields already in this machine's
    // order and the stored order is lost.
    uint8_t first[4] = {};
    if (std::string problem = VLFileInflate::read(path, layout.gzip, 0, first, 4); !problem.empty())
        return problem;
    int32_t size = 0;
    std::memcpy(&size, first, 4);
    // 348 is 0x0000015C; with its bytes reversed it reads as 0x5C010000, or 1,543,569,408, which
    // matches neither size.
    layout.swapped = size != 348 && size != 540;
    return {};
}

// Reverses each sample's bytes in place. One-byte types have no byte order and reach the default.
void swapSamples(VLSampleType type, uint8_t *bytes, uint64_t count)
{
    switch (vlSampleSize(type)) {
    case 2: nifti_swap_2bytes(int64_t(count), bytes); break;
    case 4: nifti_swap_4bytes(int64_t(count), bytes); break;
    case 8: nifti_swap_8bytes(int64_t(count), bytes); break;
    default: break;
    }
}

// Reads and narrows the first volume's samples; the value map of the
// narrowing, or why the samples could not be read.
VLResult<VLValueMap> readSamples(const std::filesystem::path &path, const Layout &layout, VLBytes &out)
{
    // Cannot overflow, because checkDims() has formed the same product with overflow checks. The
    // output buffer must hold two bytes for each of these samples, as read() allocates it.
    const uint64_t count = layout.width * layout.height * layout.depth;
    auto *stored = reinterpret_cast<int16_t *>(out.mutableData());
    if (layout.type == VLSampleType::int16) {
        // Already the volume's type: read in place, no copy.
        if (std::string problem = VLFileInflate::read(path, layout.gzip, layout.offset, out.mutableData(), layout.bytes);
            !problem.empty())
            return VLFailure{problem};
        if (layout.swapped)
            swapSamples(layout.type, out.mutableData(), count);
        return VLValueMap{};
    }
    // The other types need the stored samples beside the 16-bit result, so both are in memory for
    // a while. The true in the failure marks a lack of memory, which read() reports differently
    // from a bad file.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[layout.bytes]);
    if (!buffer)
        return VLFailure{"not enough memory for the file's samples", true};
    VLHugePages::advise(buffer.get(), size_t(layout.bytes));
    uint8_t *samples = buffer.get();
    if (std::string problem = VLFileInflate::read(path, layout.gzip, layout.offset, samples, layout.bytes);
        !problem.empty())
        return VLFailure{problem};
    // Must come before the narrowing, which takes the samples as numbers in this machine's order.
    if (layout.swapped)
        swapSamples(layout.type, samples, count);
    const VLSampleNarrowing::Result narrowed = VLSampleNarrowing::narrow(layout.type, samples, count, stored);
    if (narrowed.nonFinite > 0)
        vlWarn("NIfTI %s: %llu samples are not finite numbers", path.c_str(), (unsigned long long)narrowed.nonFinite);
    return narrowed.map;
}

// The file's value map (scl_slope, scl_inter) after the narrowing's map.
VLValueMap combined(const std::filesystem::path &path, const Header &header, const VLValueMap &narrowing)
{
    double slope = header.sclSlope;
    double intercept = header.sclInter;
    // One value that is not finite drops both, so a finite intercept is not applied on its own.
    if (!std::isfinite(slope) || !std::isfinite(intercept)) {
        vlWarn("NIfTI %s: scl_slope %g / scl_inter %g are not finite; the samples are read unscaled", path.c_str(),
               slope, intercept);
        slope = 1.0;
        intercept = 0.0;
    } else if (slope == 0.0) {
        // Zero is how files say "no scaling".
        slope = 1.0;
        intercept = 0.0;
    }
    // The narrowing's map is applied first, then the file's. With a narrowing of slope 0.5 and
    // intercept 10 and a file scaling of 2 and -5, the result is slope 1 and intercept 15: stored
    // 4 gives 12, then 19, and 4 + 15 is 19 as well.
    return {narrowing.slope * slope, narrowing.intercept * slope + intercept};
}

VLNiftiGeometry::Affine sformAffine(const Header &header)
{
    VLNiftiGeometry::Affine affine{};
    std::copy(header.srow, header.srow + 12, affine.begin());
    // The rest of the last row is zero from the initialiser; with this 1 it is the (0, 0, 0, 1)
    // that applyRasAffine() demands.
    affine[15] = 1.0;
    return affine;
}

VLNiftiGeometry::Affine qformAffine(const Header &header)
{
    // pixdim[0] carries the handedness of the qform, because a quaternion's rotation cannot mirror
    // an axis. Zero counts as +1.
    const double qfac = header.pixdim[0] < 0.0 ? -1.0 : 1.0;
    const nifti_dmat44 m =
        nifti_quatern_to_dmat44(header.quatern[0], header.quatern[1], header.quatern[2], header.qoffset[0],
                                header.qoffset[1], header.qoffset[2], header.pixdim[1], header.pixdim[2],
                                header.pixdim[3], qfac);
    VLNiftiGeometry::Affine affine{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            affine[size_t(row * 4 + column)] = m.m[row][column];
    return affine;
}

bool finite(const double *values, size_t count)
{
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

double spacingOf(double pixdim)
{
    const double size = std::fabs(pixdim);
    return std::isfinite(size) && size > 0.0 ? double(float(size)) : 1.0;
}

// A transform's column lengths are the spacings, but worked out from
// single-precision entries they can land a float away from the pixel sizes the
// header states. When the two agree that closely the stated size is the one
// meant, so a volume written and read again keeps its spacing exactly.
void preferStatedSpacing(const Header &header, VLData &volume)
{
    // The tolerance is one part in a million of the derived length. With 0.7 stated, a derived
    // 0.70000005 is off by 0.00000005, under the 0.0000007 allowed, so 0.7 is taken; a derived
    // 0.701 is kept.
    const auto stated = [&header](int axis, double derived) {
        const double size = std::fabs(header.pixdim[axis]);
        const bool agrees = std::isfinite(size) && size > 0.0 && std::fabs(size - derived) <= 1e-6 * derived;
        return agrees ? size : derived;
    };
    volume.setCellspaceX(stated(1, volume.cellspaceX()));
    volume.setCellspaceY(stated(2, volume.cellspaceY()));
    volume.setCellspaceZ(stated(3, volume.cellspaceZ()));
}

// Tries the sform, then the qform, then the plain pixel sizes. A failed try leaves the volume as
// it was, because applyRasAffine() changes nothing when it returns false. preferStatedSpacing()
// has to follow a successful transform, since it compares against the spacing that transform set.
void placeVolume(const std::filesystem::path &path, const Header &header, VLData &volume)
{
    if (header.sformCode > 0) {
        if (VLNiftiGeometry::applyRasAffine(sformAffine(header), volume)) {
            preferStatedSpacing(header, volume);
            return;
        }
        vlWarn("NIfTI %s: the sform is not a usable transform; the qform or pixel sizes place the volume",
               path.c_str());
    }
    if (header.qformCode > 0) {
        // The four pixdim entries are the handedness and the three spacings; all inputs are tested
        // before the library builds a matrix from them.
        if (finite(header.quatern, 3) && finite(header.qoffset, 3) && finite(header.pixdim, 4) &&
            VLNiftiGeometry::applyRasAffine(qformAffine(header), volume)) {
            preferStatedSpacing(header, volume);
            return;
        }
        vlWarn("NIfTI %s: the qform is not a usable transform; the pixel sizes give the spacing", path.c_str());
    }
    // No place in patient space: only the spacing is known.
    volume.setCellspaceX(spacingOf(header.pixdim[1]));
    volume.setCellspaceY(spacingOf(header.pixdim[2]));
    volume.setCellspaceZ(spacingOf(header.pixdim[3]));
}

std::string refusal(const std::filesystem::path &path, const std::string &why)
{
    vlWarn("NIfTI %s refused: %s", path.c_str(), why.c_str());
    return "the NIfTI file " + path.string() + " cannot be read: " + why;
}

} // namespace

// Judges by the name alone and does not open the file. The length test needs something before the
// ending, so a file called just .nii is not taken.
bool VLNiftiReader::isNiftiFile(const std::filesystem::path &path)
{
    std::string name = path.filename().string();
    // std::tolower is undefined for negative values, which a plain char can have in a non-ASCII
    // name; hence the unsigned char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto endsWith = [&name](const std::string &end) {
        return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".nii") || endsWith(".nii.gz");
}

namespace {

// A volume of the header's size and place, before any sample is read.
struct Checked {
    Header header;
    Layout layout;
    std::shared_ptr<VLData> volume;
};

// Runs the steps that read() and readHeader() share. The gzip flag is set before checkHeader(),
// whose file size check depends on it, and the volume is created after the last check that can
// refuse the file.
VLResult<Checked> checked(const std::filesystem::path &path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return VLFailure{refusal(path, "it is not a regular file")};
    Checked result;
    result.layout.gzip = VLFileInflate::isGzip(path);
    const std::optional<Header> header = readHeader(path);
    if (!header)
        return VLFailure{refusal(path, "it has no NIfTI-1 or NIfTI-2 header")};
    result.header = *header;
    if (std::string problem = checkHeader(path, result.header, result.layout); !problem.empty())
        return VLFailure{refusal(path, problem)};
    if (std::string problem = readByteOrder(path, result.layout); !problem.empty())
        return VLFailure{refusal(path, problem)};
    result.volume = std::make_shared<VLData>();
    result.volume->setWidth(result.layout.width);
    result.volume->setHeight(result.layout.height);
    result.volume->setDepth(result.layout.depth);
    placeVolume(path, result.header, *result.volume);
    return result;
}

// Moves the volume out of checked, so it has to be the caller's last use of that volume.
VLNiftiVolume described(const std::filesystem::path &path, Checked &checked)
{
    VLNiftiVolume read;
    read.volume = std::move(checked.volume);
    read.volumes = checked.layout.volumes;
    read.sampleType = checked.layout.type;
    if (checked.layout.volumes > 1)
        read.notice = "showing volume 1 of " + std::to_string(checked.layout.volumes) + " in " + path.filename().string();
    return read;
}

} // namespace

VLResult<VLNiftiVolume> VLNiftiReader::readHeader(const std::filesystem::path &path)
{
    VLResult<Checked> header = checked(path);
    if (!header.ok())
        return header.failure();
    // No samples are narrowed here, so the default map is passed and the file's scaling alone
    // remains.
    header.value().volume->setValueMap(combined(path, header.value().header, VLValueMap{}));
    return described(path, header.value());
}

VLResult<VLNiftiVolume> VLNiftiReader::read(const std::filesystem::path &path)
{
    VLResult<Checked> header = checked(path);
    if (!header.ok())
        return header.failure();
    const Layout &layout = header.value().layout;
    // Two bytes per voxel for the narrowed result. The product is at most maxVolumeBytes, as
    // checkDims() has compared it with that limit.
    std::shared_ptr<VLBytes> samples = VLBytes::allocate(size_t(layout.width * layout.height * layout.depth * 2));
    if (!samples)
        return VLFailure{"not enough memory to load " + path.string(), true};
    // Inflating fills the buffer faster than the kernel can fault in 4 KiB pages.
    VLHugePages::advise(samples->mutableData(), samples->size());
    const VLResult<VLValueMap> narrowing = readSamples(path, layout, *samples);
    // Lack of memory is kept apart from a refusal: the flag is passed on and the file is not
    // logged as unreadable.
    if (!narrowing.ok() && narrowing.failure().outOfMemory)
        return VLFailure{"not enough memory to load " + path.string(), true};
    if (!narrowing.ok())
        return VLFailure{refusal(path, narrowing.failure().reason)};
    VLData &volume = *header.value().volume;
    volume.setData(std::move(samples));
    volume.setValueMap(combined(path, header.value().header, narrowing.value()));
    return described(path, header.value());
}
