// Decoding speed of the JPEG 2000 codec.
//
// 1. One 512 x 512 16-bit lossless frame through DCMTK's chooseRepresentation
//    against the same codestream decoded by OpenJPEG alone from a file; the
//    codec's own work (attribute reads, one copy of the compressed bytes, the
//    sample copy) should add at most a tenth.
// 2. Two datasets decoded by two threads at once against one thread decoding
//    both; with nothing shared but the codec list's read lock, two cores
//    should need at most 0.6 of the time.
//
// Run: bench_codec --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "J2KFixture.h"
#include "TempDir.h"

#include "kestrelcodec/djdecode.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// A compressed CT-like frame as a dataset and as a codestream file.
struct Sample {
    j2k::Bytes codestream;
    DcmDataset dataset;
    std::filesystem::path file;

    Sample(uint32_t seed, const TempDir &folder)
    {
        const j2k::Image image = j2k::ctLikeImage(512, 512, seed);
        codestream = j2k::encode(image);
        j2k::fillDataset(dataset, j2k::Header::of(image), {codestream});
        file = folder / ("frame" + std::to_string(seed) + ".j2k");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(codestream.data()), static_cast<std::streamsize>(codestream.size()));
    }
};

struct Samples {
    TempDir folder;
    Sample first{1, folder};
    Sample second{2, folder};

    Samples() { DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, OFFalse); }
};

Samples &samples()
{
    static Samples instance;
    return instance;
}

void decode(DcmDataset &dataset)
{
    if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        throw std::runtime_error("decoding failed");
}

void ignore(const char *, void *) {}

// The whole OpenJPEG decode of a codestream file, as a program using the
// library directly would do it.
void decodeWithOpenJpeg(const std::filesystem::path &file)
{
    opj_stream_t *stream = opj_stream_create_default_file_stream(file.c_str(), OPJ_TRUE);
    opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_set_info_handler(codec, ignore, nullptr);
    opj_set_warning_handler(codec, ignore, nullptr);
    opj_set_error_handler(codec, ignore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t *image = nullptr;
    const bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
                    opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    if (ok)
        benchmark::DoNotOptimize(image->comps[0].data);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok)
        throw std::runtime_error("OpenJPEG failed");
}

void BM_OneFrame_ChooseRepresentation(benchmark::State &state)
{
    Samples &s = samples();
    for (auto _ : state) {
        state.PauseTiming();
        auto dataset = std::make_unique<DcmDataset>(s.first.dataset);
        state.ResumeTiming();
        decode(*dataset);
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
}

void BM_OneFrame_OpenJpegFile(benchmark::State &state)
{
    Samples &s = samples();
    for (auto _ : state)
        decodeWithOpenJpeg(s.first.file);
}

void BM_TwoDatasets_OneThread(benchmark::State &state)
{
    Samples &s = samples();
    for (auto _ : state) {
        state.PauseTiming();
        auto a = std::make_unique<DcmDataset>(s.first.dataset);
        auto b = std::make_unique<DcmDataset>(s.second.dataset);
        state.ResumeTiming();
        decode(*a);
        decode(*b);
        state.PauseTiming();
        a.reset();
        b.reset();
        state.ResumeTiming();
    }
}

void BM_TwoDatasets_TwoThreads(benchmark::State &state)
{
    Samples &s = samples();
    for (auto _ : state) {
        state.PauseTiming();
        auto a = std::make_unique<DcmDataset>(s.first.dataset);
        auto b = std::make_unique<DcmDataset>(s.second.dataset);
        state.ResumeTiming();
        std::thread other([&] { decode(*b); });
        decode(*a);
        other.join();
        state.PauseTiming();
        a.reset();
        b.reset();
        state.ResumeTiming();
    }
}

// The same pair of measurements for OpenJPEG alone: what two threads can
// gain on this machine at best, to read the codec's scaling against.
void BM_TwoFiles_OpenJpeg_OneThread(benchmark::State &state)
{
    Samples &s = samples();
    for (auto _ : state) {
        decodeWithOpenJpeg(s.first.file);
        decodeWithOpenJpeg(s.second.file);
    }
}

void BM_TwoFiles_OpenJpeg_TwoThreads(benchmark::State &state)
{
    Samples &s = samples();
    for (auto _ : state) {
        std::thread other([&] { decodeWithOpenJpeg(s.second.file); });
        decodeWithOpenJpeg(s.first.file);
        other.join();
    }
}

} // namespace

BENCHMARK(BM_OneFrame_ChooseRepresentation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneFrame_OpenJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoDatasets_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoDatasets_TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoFiles_OpenJpeg_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoFiles_OpenJpeg_TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
