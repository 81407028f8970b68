/*
 * Writes one volume, or a series as a 4D file, to NIfTI-1 with 16-bit samples, gzipped when the
 * name ends in .gz. Both write() overloads check the size, round the affine to single precision,
 * build the header and pass it on with the samples. Samples go out as they lie in memory or as
 * separately compressed gzip members in their original order. Later volumes of a series are
 * fetched one at a time and expressed in the first volume's value map. Helpers that return text
 * use an empty one for success, and the file is committed after the last write has succeeded.
 */
#include "VLNiftiWriter.h"

#include "VLAtomicFile.h"
#include "VLLog.h"
#include "VLWorkers.h"

#include <nifti2_io.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The header and the four bytes saying no extensions follow.
constexpr size_t headerBytes = sizeof(nifti_1_header) + 4;
// Each gzip member compresses this much on its own; small enough to spread
// over the cores, large enough that the members' headers and lost history
// cost nothing measurable.
constexpr size_t memberBytes = size_t{16} << 20;

// Shared by all writes and handed to the workers in compressMembers(). No lock guards it, so set
// it while no write is running.
VLNiftiWriter::WorkerFaults faults;

// The spacings the library returns in dx, dy and dz are dropped, as headerFor() stores the
// volume's own. The handedness goes into pixdim[0], so this must run after headerFor() has put its
// default there.
void setQform(nifti_1_header &header, const VLNiftiGeometry::Affine &affine)
{
    nifti_dmat44 matrix{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix.m[row][column] = affine[size_t(row * 4 + column)];
    double qb = 0, qc = 0, qd = 0, qx = 0, qy = 0, qz = 0, dx = 0, dy = 0, dz = 0, qfac = 0;
    nifti_dmat44_to_quatern(matrix, &qb, &qc, &qd, &qx, &qy, &qz, &dx, &dy, &dz, &qfac);
    header.quatern_b = float(qb);
    header.quatern_c = float(qc);
    header.quatern_d = float(qd);
    header.qoffset_x = float(qx);
    header.qoffset_y = float(qy);
    header.qoffset_z = float(qz);
    header.pixdim[0] = float(qfac);
}

nifti_1_header headerFor(const VLData &volume, const VLNiftiGeometry::Affine &affine)
{
    nifti_1_header header{};
    header.sizeof_hdr = sizeof(nifti_1_header);
    header.dim[0] = 3;
    // The casts to short lose nothing, because checkSize() has limited each dimension to 32767.
    header.dim[1] = short(volume.width());
    header.dim[2] = short(volume.height());
    header.dim[3] = short(volume.depth());
    for (int axis = 4; axis < 8; ++axis)
        header.dim[axis] = 1;
    header.datatype = NIFTI_TYPE_INT16;
    header.bitpix = 16;
    header.pixdim[0] = 1.0f;
    header.pixdim[1] = volume.cellspaceX();
    header.pixdim[2] = volume.cellspaceY();
    header.pixdim[3] = volume.cellspaceZ();
    // 348 header bytes and 4 extension bytes, so the samples start at byte 352.
    header.vox_offset = float(headerBytes);
    header.scl_slope = float(volume.valueMap().slope);
    header.scl_inter = float(volume.valueMap().intercept);
    header.xyzt_units = NIFTI_UNITS_MM;
    std::strncpy(header.descrip, "vlview", sizeof(header.descrip) - 1);
    std::memcpy(header.magic, "n+1\0", 4);
    // With both codes left at zero a reader takes just the pixel sizes, so the axes rasAffine()
    // assumes for such a volume are not passed off as patient directions.
    if (!volume.hasPatientOrientation())
        return header;
    header.qform_code = NIFTI_XFORM_SCANNER_ANAT;
    header.sform_code = NIFTI_XFORM_SCANNER_ANAT;
    setQform(header, affine);
    for (int column = 0; column < 4; ++column) {
        header.srow_x[column] = float(affine[size_t(column)]);
        header.srow_y[column] = float(affine[size_t(4 + column)]);
        header.srow_z[column] = float(affine[size_t(8 + column)]);
    }
    return header;
}

std::string checkSize(const VLData &volume, uint64_t &bytes)
{
    // NIfTI-1 dimensions are 16-bit signed.
    if (volume.width() < 1 || volume.height() < 1 || volume.depth() < 1 || volume.width() > 32767 ||
        volume.height() > 32767 || volume.depth() > 32767)
        return "its dimensions do not fit a NIfTI-1 header";
    // The limits above keep this to about 7.0 × 10^13 bytes, far inside 64 bits, so they have to
    // be tested first.
    bytes = volume.width() * volume.height() * volume.depth() * 2;
    if (!volume.data() || volume.data()->size() < bytes)
        return "it holds fewer samples than its dimensions say";
    return {};
}

// One gzip member of a run of bytes; empty when zlib fails.
std::vector<uint8_t> gzipMember(const uint8_t *bytes, size_t size)
{
    z_stream stream{};
    // Adding 16 to the 15 window bits asks zlib for a gzip wrapper around its full 32 KiB window.
    if (deflateInit2(&stream, VLNiftiWriter::compressionLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Room for the worst case, so that a single deflate() call with Z_FINISH can complete the
    // stream.
    std::vector<uint8_t> out(deflateBound(&stream, uLong(size)));
    stream.next_in = const_cast<Bytef *>(bytes);
    // zlib counts input in an unsigned int; the callers pass at most memberBytes, so the cast cuts
    // nothing off.
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // A complete member has at least its gzip header and trailer, so an empty vector can only mean
    // failure.
    return status == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

// The samples' gzip members, compressed on every core: each thread takes the
// next member not yet taken. What a worker throws is thrown again here, once
// every thread has ended.
std::vector<std::vector<uint8_t>> compressMembers(const uint8_t *samples, uint64_t size)
{
    // Rounded up: 40 MiB of samples make 3 members of 16, 16 and 8 MiB.
    const size_t members = size_t((size + memberBytes - 1) / memberBytes);
    std::vector<std::vector<uint8_t>> compressed(members);
    VLWorkers workers(members, faults);
    workers.run(std::min<size_t>(std::thread::hardware_concurrency(), members), [&] {
        size_t member = 0;
        while (workers.take(member)) {
            const uint64_t begin = member * memberBytes;
            // Each result goes into the slot of its member number, so the file keeps the samples'
            // order whichever thread finishes first. The std::min shortens the last member to what
            // is left.
            compressed[member] = gzipMember(samples + begin, size_t(std::min<uint64_t>(memberBytes, size - begin)));
        }
    });
    return compressed;
}

// One volume's samples as the file takes them: appended as they are, or as
// gzip members of their own (members concatenate into one stream).
std::string appendSamples(VLAtomicFile &file, bool compressed, const uint8_t *samples, uint64_t size)
{
    if (!compressed)
        return file.write(samples, size) ? std::string() : file.problem();
    // The whole volume is compressed before its first member is written, so all its compressed
    // members are in memory together.
    for (const std::vector<uint8_t> &member : compressMembers(samples, size)) {
        if (member.empty())
            return "zlib could not compress the samples";
        if (!file.write(member.data(), member.size()))
            return file.problem();
    }
    return {};
}

// The header and samples as one run of gzip members.
std::string writeCompressed(VLAtomicFile &file, const std::vector<uint8_t> &header, const uint8_t *samples,
                            uint64_t size)
{
    // The header becomes a small member of its own, so the samples can be split from their first
    // byte and compressed in parallel.
    const std::vector<uint8_t> head = gzipMember(header.data(), header.size());
    if (head.empty())
        return "zlib could not compress the samples";
    if (!file.write(head.data(), head.size()))
        return file.problem();
    return appendSamples(file, true, samples, size);
}

std::string writeFile(const std::filesystem::path &out, const nifti_1_header &header, const uint8_t *samples,
                      uint64_t size)
{
    VLAtomicFile file(out);
    if (!file.problem().empty())
        return file.problem();
    // The four bytes past the header stay zero, which is how NIfTI says that no extension follows.
    // Header and samples both keep this machine's byte order, which a reader can tell from the
    // header's size field.
    std::vector<uint8_t> head(headerBytes, 0);
    std::memcpy(head.data(), &header, sizeof header);
    if (VLNiftiWriter::isCompressedName(out)) {
        if (std::string problem = writeCompressed(file, head, samples, size); !problem.empty())
            return problem;
    } else if (!file.write(head.data(), head.size()) || !file.write(samples, size)) {
        return file.problem();
    }
    return file.commit() ? std::string() : file.problem();
}


// A later volume's samples through the first volume's value map, where its
// own differs: the header has room for one map. Values the first map cannot
// reach are clamped, and counted.
std::vector<int16_t> throughMap(const VLData &volume, const VLValueMap &map, uint64_t samples, uint64_t &clamped)
{
    const auto *stored = reinterpret_cast<const int16_t *>(volume.data()->data());
    const VLValueMap &own = volume.valueMap();
    std::vector<int16_t> out(samples);
    for (uint64_t i = 0; i < samples; ++i) {
        // Goes from the stored number to its real value and back through the first map. If that
        // map has slope 1 and intercept -1024 and this volume's has 2 and 0, stored 100 means 200
        // and is written as 1224. Rounding before the clamp lets 32767.4 end as 32767 without
        // being counted as clamped.
        const double wanted = std::nearbyint(map.stored(own.value(stored[i])));
        const double kept = std::clamp(wanted, -32768.0, 32767.0);
        clamped += kept != wanted;
        out[i] = int16_t(kept);
    }
    return out;
}

bool sameShape(const VLData &a, const VLData &b)
{
    return a.width() == b.width() && a.height() == b.height() && a.depth() == b.depth();
}

// Volume index of the series, checked and written; the reason when not.
std::string appendVolume(VLAtomicFile &file, const std::filesystem::path &out, const VLData &first,
                         const VLData &volume, uint64_t bytes, size_t index)
{
    uint64_t own = 0;
    if (std::string problem = checkSize(volume, own); !problem.empty())
        return "volume " + std::to_string(index) + ": " + problem;
    // Once the shapes match, own equals bytes, so the first volume's byte count serves for this
    // one too.
    if (!sameShape(first, volume))
        return "volume " + std::to_string(index) + " does not have the first volume's dimensions";
    const bool compressed = VLNiftiWriter::isCompressedName(out);
    const VLValueMap &map = first.valueMap();
    const VLValueMap &theirs = volume.valueMap();
    // Compared exactly: equal maps let the samples go out without a copy, and the smallest
    // difference sends them through throughMap().
    if (map.slope == theirs.slope && map.intercept == theirs.intercept)
        return appendSamples(file, compressed, volume.data()->data(), bytes);
    uint64_t clamped = 0;
    const std::vector<int16_t> samples = throughMap(volume, map, bytes / 2, clamped);
    if (clamped > 0)
        vlWarn("Volume %zu of %s holds %llu values beyond the first volume's span; they are written clamped to it.",
               index, out.c_str(), static_cast<unsigned long long>(clamped));
    return appendSamples(file, compressed, reinterpret_cast<const uint8_t *>(samples.data()), bytes);
}

std::string writeSeries(const std::filesystem::path &out, const nifti_1_header &header, const VLData &first,
                        const VLNiftiWriter::Series &series, uint64_t bytes)
{
    VLAtomicFile file(out);
    if (!file.problem().empty())
        return file.problem();
    std::vector<uint8_t> head(headerBytes, 0);
    std::memcpy(head.data(), &header, sizeof header);
    const bool compressed = VLNiftiWriter::isCompressedName(out);
    if (compressed) {
        const std::vector<uint8_t> member = gzipMember(head.data(), head.size());
        if (member.empty())
            return "zlib could not compress the header";
        if (!file.write(member.data(), member.size()))
            return file.problem();
    } else if (!file.write(head.data(), head.size())) {
        return file.problem();
    }
    if (std::string problem = appendSamples(file, compressed, first.data()->data(), bytes); !problem.empty())
        return problem;
    // Starts at 1 because first is volume 0, so the messages count from zero. next is dropped at
    // the end of each turn, so this loop holds one later volume at a time.
    for (size_t index = 1; index < series.volumes; ++index) {
        VLResult<std::shared_ptr<const VLData>> next = series.next(index);
        if (!next.ok())
            return next.failure().reason;
        if (!next.value())
            return "volume " + std::to_string(index) + " could not be read";
        if (std::string problem = appendVolume(file, out, first, *next.value(), bytes, index); !problem.empty())
            return problem;
    }
    // Each earlier return leaves the file uncommitted, so a series that fails halfway is not
    // committed as a shorter one.
    return file.commit() ? std::string() : file.problem();
}

} // namespace

void VLNiftiWriter::setWorkerFaults(WorkerFaults injected)
{
    faults = injected;
}

bool VLNiftiWriter::isCompressedName(const std::filesystem::path &path)
{
    const std::string name = path.filename().string();
    return name.size() > 3 && (name.compare(name.size() - 3, 3, ".gz") == 0 || name.compare(name.size() - 3, 3, ".GZ") == 0);
}

VLResult<VLNiftiWriter::Written> VLNiftiWriter::write(const VLData &volume, const std::filesystem::path &out)
{
    Written written;
    if (std::string problem = checkSize(volume, written.bytes); !problem.empty())
        return VLFailure{out.string() + " was not written: " + problem};
    written.affine = VLNiftiGeometry::rasAffine(volume);
    // The header keeps single precision: report what a reader will find.
    for (double &value : written.affine)
        value = double(float(value));
    // Built from the rounded affine, so the sform holds exactly the numbers reported in written.
    const nifti_1_header header = headerFor(volume, written.affine);
    if (std::string problem = writeFile(out, header, volume.data()->data(), written.bytes); !problem.empty())
        return VLFailure{out.string() + " could not be written: " + problem};
    return written;
}

VLResult<VLNiftiWriter::Written> VLNiftiWriter::write(const VLData &first, const Series &series,
                                                      const std::filesystem::path &out)
{
    // A single volume becomes a plain 3D file without a fourth axis.
    if (series.volumes <= 1)
        return write(first, out);
    Written written;
    uint64_t bytes = 0;
    if (std::string problem = checkSize(first, bytes); !problem.empty())
        return VLFailure{out.string() + " was not written: " + problem};
    if (series.volumes > 32767)
        return VLFailure{out.string() + " was not written: its volumes do not fit a NIfTI-1 header"};
    written.affine = VLNiftiGeometry::rasAffine(first);
    for (double &value : written.affine)
        value = double(float(value));
    nifti_1_header header = headerFor(first, written.affine);
    // headerFor() describes a 3D image; these lines add the fourth axis, with series.step as the
    // seconds between volumes.
    header.dim[0] = 4;
    header.dim[4] = short(series.volumes);
    header.pixdim[4] = float(series.step);
    header.xyzt_units = NIFTI_UNITS_MM | NIFTI_UNITS_SEC;
    // Counts the uncompressed samples of all volumes, without the header. With both limits at
    // their highest this is about 2.3 × 10^18, which still fits 64 bits.
    written.bytes = bytes * series.volumes;
    if (std::string problem = writeSeries(out, header, first, series, bytes); !problem.empty())
        return VLFailure{out.string() + " could not be written: " + problem};
    return written;
}
