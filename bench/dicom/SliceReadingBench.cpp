// Slice reading against its floor: the grey conversion against memcpy, and
// initWithDCMFile3 against DCMTK doing only the work it cannot avoid. Every
// grey slice also takes a pass for its span; slices whose values do not fit
// whole 16-bit samples take the remap through a value map instead of the
// conversion.
//
// Run with standard error sent to /dev/null: the reader logs every step.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLDicomFile.h"
#include "VLPixelConverter.h"

#include <benchmark/benchmark.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t sliceSamples = 512 * 512;

std::vector<uint16_t> ctSamples()
{
    std::vector<uint16_t> samples(sliceSamples);
    uint32_t state = 1;
    for (auto &sample : samples) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<uint16_t>((state >> 16) & 0x0FFF);
    }
    return samples;
}

void BM_MemcpySlice(benchmark::State &state)
{
    const auto source = ctSamples();
    std::vector<uint16_t> target(sliceSamples);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), sliceSamples * 2);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * sliceSamples);
}

void BM_ConvertSlice(benchmark::State &state)
{
    const auto source = ctSamples();
    std::vector<uint16_t> target(sliceSamples);
    VLGreyConversion conversion;
    conversion.bitsStored = 12;
    // 0: no rescaling; 1: slope 1 and intercept -1024 (the usual CT pair); 2: a
    // whole slope past 1, the vectorised rescale (fractional pairs are remapped).
    conversion.rescaling = state.range(0) != 0;
    conversion.slope = state.range(0) == 2 ? 2.0f : 1.0f;
    conversion.intercept = -1024.0f;
    for (auto _ : state) {
        VLPixelConverter::convertGrey16(source.data(), target.data(), sliceSamples, conversion);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * sliceSamples);
}

void BM_SpanSlice(benchmark::State &state)
{
    const auto source = ctSamples();
    for (auto _ : state)
        benchmark::DoNotOptimize(VLPixelConverter::span(source.data(), sliceSamples, false));
    state.SetItemsProcessed(state.iterations() * sliceSamples);
}

// A fractional slope: every sample rescaled and mapped in double precision.
void BM_RemapSlice(benchmark::State &state)
{
    const auto source = ctSamples();
    std::vector<uint16_t> target(sliceSamples);
    const VLValueMap map = VLPixelConverter::spanningMap({-1024.0, 0.37 * 4095 - 1024.0}, false);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), sliceSamples * 2);
        VLPixelConverter::remap(target.data(), sliceSamples, false, 0.37, -1024.0, map);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * sliceSamples);
}

// One CT file per process, written once.
struct CtFiles {
    CtFiles()
    {
        DicomFixture fixture = DicomFixture::ramp(512, 512);
        fixture.words = ctSamples();
        fixture.bitsStored = 12;
        fixture.texts[DCM_RescaleSlope] = "1";
        fixture.texts[DCM_RescaleIntercept] = "-1024";
        fixture.save(uncompressed());
        DJLSEncoderRegistration::registerCodecs();
        DcmFileFormat file;
        fixture.fill(*file.getDataset());
        const DJLSRepresentationParameter lossless;
        file.getDataset()->chooseRepresentation(EXS_JPEGLSLossless, &lossless);
        file.saveFile(jpegLs().c_str(), EXS_JPEGLSLossless);
    }
    std::string uncompressed() const { return (dir / "ct.dcm").string(); }
    std::string jpegLs() const { return (dir / "ct-jls.dcm").string(); }
    TempDir dir;
};

const CtFiles &files()
{
    static CtFiles instance;
    return instance;
}

void BM_DcmtkBareRead(benchmark::State &state)
{
    const std::string path = files().uncompressed();
    for (auto _ : state) {
        DcmFileFormat file;
        file.loadFile(path.c_str());
        const Uint16 *words = nullptr;
        file.getDataset()->findAndGetUint16Array(DCM_PixelData, words);
        benchmark::DoNotOptimize(words);
    }
}

void BM_InitWithDCMFile3(benchmark::State &state)
{
    const std::string path = files().uncompressed();
    for (auto _ : state)
        benchmark::DoNotOptimize(VLDicomFile::initWithDCMFile3(path));
}

void BM_DcmtkJpegLsRead(benchmark::State &state)
{
    const std::string path = files().jpegLs();
    DJLSDecoderRegistration::registerCodecs();
    for (auto _ : state) {
        DcmFileFormat file;
        file.loadFile(path.c_str());
        file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        const Uint16 *words = nullptr;
        file.getDataset()->findAndGetUint16Array(DCM_PixelData, words);
        benchmark::DoNotOptimize(words);
    }
}

void BM_InitWithDCMFile3JpegLs(benchmark::State &state)
{
    const std::string path = files().jpegLs();
    for (auto _ : state)
        benchmark::DoNotOptimize(VLDicomFile::initWithDCMFile3(path));
}

} // namespace

BENCHMARK(BM_MemcpySlice);
BENCHMARK(BM_ConvertSlice)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_SpanSlice);
BENCHMARK(BM_RemapSlice);
BENCHMARK(BM_DcmtkBareRead);
BENCHMARK(BM_InitWithDCMFile3);
BENCHMARK(BM_DcmtkJpegLsRead);
BENCHMARK(BM_InitWithDCMFile3JpegLs);

BENCHMARK_MAIN();
