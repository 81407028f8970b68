// Decoding speed of the HTJ2K decoder against the JPEG 2000 one, on the same
// 512 x 512 16-bit CT-like image coded losslessly by each:
//   BM_Jpeg2000Frame  the JPEG 2000 codestream through OpenJPEG
//   BM_Htj2kFrame     the HTJ2K codestream through OpenJPH
// and the same two at a thumbnail's resolution (three levels left out,
// 64 x 64): BM_Jpeg2000Thumbnail, BM_Htj2kThumbnail. The goal: one HTJ2K
// frame in at most a third of the JPEG 2000 frame's time.
//
// Run: bench_htj2k --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include "HTJ2KFixture.h"
#include "J2KFixture.h"

#include <htj2kcodec/hjdecode.h>
#include <kestrelcodec/djcodecd.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Codestreams {
    j2k::Bytes jpeg2000;
    j2k::Bytes htj2k;

    Codestreams()
    {
        const j2k::Image image = j2k::ctLikeImage(512, 512, 1);
        jpeg2000 = j2k::encode(image);
        htj2k = htj2k::encode(image);
    }
};

const Codestreams &codestreams()
{
    static const Codestreams instance;
    return instance;
}

void decodeJpeg2000(benchmark::State &state, uint16_t reduce)
{
    const j2k::Bytes &codestream = codestreams().jpeg2000;
    const uint32_t side = (512u + (1u << reduce) - 1) >> reduce;
    std::vector<uint8_t> frame(size_t(side) * side * 2);
    for (auto _ : state) {
        const OFCondition result = DJPEG2KDecoderBase::decodeReducedFrame(
            codestream.data(), static_cast<Uint32>(codestream.size()), 512, 512, 1, 2, 0, reduce, frame.data(),
            static_cast<Uint32>(frame.size()));
        if (result.bad())
            state.SkipWithError(result.text());
        benchmark::DoNotOptimize(frame.data());
    }
}

void decodeHtj2k(benchmark::State &state, uint16_t reduce)
{
    const j2k::Bytes &codestream = codestreams().htj2k;
    HTJ2KFrameFormat format;
    format.columns = format.rows = 512;
    format.reduce = reduce;
    std::vector<uint8_t> frame(format.decodedBytes());
    for (auto _ : state) {
        const OFCondition result =
            HTJ2KDecoder::decodeFrame(codestream.data(), codestream.size(), format, frame.data(), frame.size());
        if (result.bad())
            state.SkipWithError(result.text());
        benchmark::DoNotOptimize(frame.data());
    }
}

void BM_Jpeg2000Frame(benchmark::State &state) { decodeJpeg2000(state, 0); }
void BM_Htj2kFrame(benchmark::State &state) { decodeHtj2k(state, 0); }
void BM_Jpeg2000Thumbnail(benchmark::State &state) { decodeJpeg2000(state, 3); }
void BM_Htj2kThumbnail(benchmark::State &state) { decodeHtj2k(state, 3); }

BENCHMARK(BM_Jpeg2000Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Htj2kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg2000Thumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Htj2kThumbnail)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
