// NRRD payload decoding against its floors: a raw 16-bit volume against
// reading the file, a gzip or bzip2 one against the library decompressing
// into a buffer alone, and float samples with their narrowing to 16 bits.
//
// Run with standard error sent to /dev/null: import logs what it refuses.

#include "NrrdCompressFixture.h"
#include "TempDir.h"
#include "VLFileBytes.h"
#include "VLNrrdImport.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Synthetic samples are made in memory, then compressed and written out as four NRRD files when a
// benchmark first asks for the shared fixture, before its timed loop starts. The import benchmarks
// go through those files on disk, while the two library-alone benchmarks decompress the bytes
// still held in memory. Each rate counts the volume as 16-bit samples, 256 * 256 * 128 * 2 =
// 16777216 bytes, so a floor and its import compare directly.
constexpr int side = 256;
constexpr int slices = 128;
constexpr size_t count = size_t(side) * side * slices;

// A CT-like ramp with a little noise: compresses about as well as a scan.
std::string shortSamples()
{
    std::string bytes(count * 2, '\0');
    uint32_t state = 1;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        // The ramp restarts every 256 samples and runs from -1024 to 1016; the noise adds 0 to 63,
        // so the largest value is 1079 and the narrowing to 16 bits loses nothing. The fixed seed
        // gives the same bytes on every run.
        const auto value = int16_t(int(i % side) * 8 - 1024 + int((state >> 16) & 0x3F));
        std::memcpy(&bytes[2 * i], &value, 2);
    }
    return bytes;
}

std::string floatSamples()
{
    std::string bytes(count * 4, '\0');
    for (size_t i = 0; i < count; ++i) {
        // Values stay within 0.75 of zero, so a plain cast to 16 bits would turn them all into 0.
        const float value = std::sin(float(i) * 1e-4f) * 0.75f;
        std::memcpy(&bytes[4 * i], &value, 4);
    }
    return bytes;
}

struct Fixture {
    TempDir dir;
    // Members are initialised in the order declared, so this must stay above the two compressed
    // copies made from it.
    std::string raw = shortSamples();
    std::string gzipped = NrrdCompressFixture::gzip(raw);
    std::string bzipped = NrrdCompressFixture::bzip2(raw);

    Fixture()
    {
        const std::string head = "NRRD0004\ndimension: 3\nsizes: " + std::to_string(side) + " " + std::to_string(side) +
                                 " " + std::to_string(slices) + "\nendian: little\n";
        // The empty line ends the NRRD header. Each stream is a temporary, closed at the end of
        // its statement, so the file is complete before anything reads it.
        std::ofstream(dir / "raw.nrrd", std::ios::binary) << head << "type: short\nencoding: raw\n\n" << raw;
        std::ofstream(dir / "gzip.nrrd", std::ios::binary) << head << "type: short\nencoding: gzip\n\n" << gzipped;
        std::ofstream(dir / "bzip2.nrrd", std::ios::binary) << head << "type: short\nencoding: bzip2\n\n" << bzipped;
        std::ofstream(dir / "float.nrrd", std::ios::binary) << head << "type: float\nencoding: raw\n\n"
                                                             << floatSamples();
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void importFile(benchmark::State &state, const char *name)
{
    const std::filesystem::path path = fixture().dir / name;
    for (auto _ : state) {
        std::optional<NRRDfmt> record = VLNrrdImport::import(path, std::nullopt);
        if (!record)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(record);
    }
    // The float file holds twice this many bytes; its rate is counted in 16-bit samples too.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 2));
}

void BM_ReadRawFile(benchmark::State &state)
{
    const std::filesystem::path path = fixture().dir / "raw.nrrd";
    for (auto _ : state)
        benchmark::DoNotOptimize(VLFileBytes::readWhole(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 2));
}

void BM_ImportRaw(benchmark::State &state) { importFile(state, "raw.nrrd"); }
void BM_ImportFloat(benchmark::State &state) { importFile(state, "float.nrrd"); }
void BM_ImportGzip(benchmark::State &state) { importFile(state, "gzip.nrrd"); }
void BM_ImportBzip2(benchmark::State &state) { importFile(state, "bzip2.nrrd"); }

void BM_ZlibUncompressAlone(benchmark::State &state)
{
    const std::string &in = fixture().gzipped;
    std::vector<unsigned char> out(count * 2);
    for (auto _ : state) {
        z_stream stream{};
        // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header by
        // itself.
        inflateInit2(&stream, 15 + 32);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
        stream.avail_in = uInt(in.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        // The output buffer has room for the whole volume, so one call can finish the stream.
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 2));
}

void BM_Bzip2UncompressAlone(benchmark::State &state)
{
    std::string &in = fixture().bzipped;
    std::vector<char> out(count * 2);
    for (auto _ : state) {
        // Passed as the capacity and overwritten with the decompressed length, so it is set again
        // for each iteration.
        auto size = unsigned(out.size());
        BZ2_bzBuffToBuffDecompress(out.data(), &size, in.data(), unsigned(in.size()), 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 2));
}

} // namespace

BENCHMARK(BM_ReadRawFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bzip2UncompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBzip2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
