/*
 * Writes short movies of plain grey frames and checks them by decoding the result with FFmpeg,
 * independently of the writer. The tests follow the writer's order of calls: open, addFrame for
 * each picture, then finish or cancel. They also count the entries of a fresh temporary folder,
 * which shows whether a refused, abandoned or finished movie left something extra there. Luma is
 * compared with a small tolerance because the coding is lossy.
 */
#include "TempDir.h"
#include "VLMovieWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Counts hidden files too, so a temporary file shows up whatever its name. The default-made
// iterator is the end of the listing.
size_t entries(const std::filesystem::path &folder)
{
    return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// What a player finds in the file: the video's size, rate, codec, the number
// of frames decoded and the luma of the first decoded frame's top-left pixel.
struct Decoded {
    int width = 0;
    int height = 0;
    AVRational rate{0, 1};
    AVCodecID codec = AV_CODEC_ID_NONE;
    int frames = 0;
    // -1 lies outside the range of a byte, so a file without a decoded frame cannot pass for a
    // dark one.
    int firstLuma = -1;
};

// A file that cannot be opened, or that has no video stream, gives the defaults, which then fail
// the caller's comparisons.
Decoded decode(const std::filesystem::path &file)
{
    Decoded out;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVStream *stream = format->streams[index];
        out.width = stream->codecpar->width;
        out.height = stream->codecpar->height;
        out.rate = stream->avg_frame_rate;
        out.codec = stream->codecpar->codec_id;
        const AVCodec *decoder = avcodec_find_decoder(out.codec);
        AVCodecContext *codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, stream->codecpar);
        avcodec_open2(codec, decoder, nullptr);
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        // One packet may yield no frame or several, so this takes frames until the decoder has
        // none ready. The post-increment makes only the first frame set the luma.
        auto receive = [&] {
            while (avcodec_receive_frame(codec, frame) == 0) {
                if (out.frames++ == 0)
                    out.firstLuma = frame->data[0][0];
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index)
                avcodec_send_packet(codec, packet);
            // Each packet read holds its own reference, so it is released even when it belongs to
            // another stream.
            av_packet_unref(packet);
            receive();
        }
        // A null packet tells the decoder that the input has ended. It then hands out the frames
        // it held back for reordering; without this the count could fall short.
        avcodec_send_packet(codec, nullptr);
        receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
    // The stream pointer used above belongs to this context, so closing comes last.
    avformat_close_input(&format);
    return out;
}

// A frame of one grey in the given layout, rows padded past the pixels.
std::vector<uint8_t> greyFrame(int width, int height, VLMovieWriter::Pixels pixels, uint8_t grey, size_t &stride)
{
    const size_t bytes = pixels == VLMovieWriter::Pixels::rgb ? 3 : 4;
    // Eight spare bytes end each row, so a writer that ignored the stride would read skewed rows.
    // For 64 pixels of rgba the stride is 64 * 4 + 8 = 264.
    stride = size_t(width) * bytes + 8;
    // The filler 255 stays in the padding and in the fourth byte of a pixel. The three colour
    // bytes come first in every layout and are equal, so their order does not matter.
    std::vector<uint8_t> frame(stride * size_t(height), 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c)
                frame[size_t(y) * stride + size_t(x) * bytes + c] = grey;
    return frame;
}

} // namespace

// Every frame added is in the file at the size and rate asked, as H.264, in
// each pixel layout the renderers hand over, and nothing else is left behind.
TEST(MovieWriter, WritesEveryFrameAtTheSizeAndRate)
{
    // The rows vary layout, size, rate and length together, down to a single frame and up to 120
    // frames a second, one below a rate refused in the next test.
    const struct {
        VLMovieWriter::Pixels pixels;
        int width, height, fps, frames;
    } cases[] = {
        {VLMovieWriter::Pixels::rgba, 64, 48, 25, 12},
        {VLMovieWriter::Pixels::bgra, 34, 18, 10, 1},
        {VLMovieWriter::Pixels::rgb, 16, 32, 120, 30},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::filesystem::path file = dir / "cine.mp4";
        VLMovieWriter writer;
        const VLResult<bool> opened = writer.open(file, {c.width, c.height, c.fps, c.pixels});
        ASSERT_TRUE(opened.ok()) << opened.failure().reason;
        size_t stride = 0;
        const std::vector<uint8_t> frame = greyFrame(c.width, c.height, c.pixels, 200, stride);
        for (int i = 0; i < c.frames; ++i)
            ASSERT_TRUE(writer.addFrame(frame.data(), stride, frame.size()).ok());
        EXPECT_EQ(writer.frames(), c.frames);
        const VLResult<bool> finished = writer.finish();
        ASSERT_TRUE(finished.ok()) << finished.failure().reason;
        // Checked after finish, when only the movie itself may remain in the folder.
        EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";

        const Decoded decoded = decode(file);
        EXPECT_EQ(decoded.codec, AV_CODEC_ID_H264);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        // Multiplying across compares the fractions without division, so 25/1 and 50/2 both count
        // as 25.
        EXPECT_EQ(decoded.rate.num, c.fps * decoded.rate.den);
        EXPECT_EQ(decoded.frames, c.frames);
        // Grey 200 in BT.601 studio range: 16 + 200 * 219 / 255 = 188.
        EXPECT_NEAR(decoded.firstLuma, 188, 3);
    }
}

// Settings H.264 in yuv420p cannot carry are refused before any file exists.
TEST(MovieWriter, RefusesOddSizesAndRatesOutOfRange)
{
    // Each row breaks one rule: odd width, odd height, zero width, zero rate, rate too high, width
    // too large. 16386 is even, so it is refused for its size alone.
    const struct {
        int width, height, fps;
    } cases[] = {{63, 48, 25}, {64, 47, 25}, {0, 48, 25}, {64, 48, 0}, {64, 48, 121}, {16386, 48, 25}};
    for (const auto &c : cases) {
        TempDir dir;
        VLMovieWriter writer;
        EXPECT_FALSE(writer.open(dir / "m.mp4", {c.width, c.height, c.fps, VLMovieWriter::Pixels::rgba}).ok())
            << c.width << "x" << c.height << " at " << c.fps;
        EXPECT_EQ(entries(dir.path()), 0u);
    }
}

// Odd sides go up to the next even number, even ones stay, and anything below 2 becomes 2, the
// smallest even side.
TEST(MovieWriter, EvenSideRoundsUp)
{
    const std::pair<int, int> cases[] = {{-3, 2}, {0, 2}, {1, 2}, {2, 2}, {511, 512}, {512, 512}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(VLMovieWriter::evenSide(in), out) << in;
}

// A cancelled, dropped, empty or failed movie leaves no file, and an earlier
// file of the name stays as it was.
TEST(MovieWriter, UnfinishedMoviesLeaveNothingBehind)
{
    enum class End { cancel, drop, noFrames, shortFrame };
    for (End end : {End::cancel, End::drop, End::noFrames, End::shortFrame}) {
        TempDir dir;
        const std::filesystem::path file = dir / "old.mp4";
        // The earlier file has to exist before open, so that the test can show it is not replaced.
        std::ofstream(file) << "earlier";
        {
            // The inner scope destroys the writer before the last checks; for the dropped movie
            // that is the only clean-up.
            VLMovieWriter writer;
            ASSERT_TRUE(writer.open(file, {32, 32, 25, VLMovieWriter::Pixels::rgba}).ok());
            size_t stride = 0;
            const std::vector<uint8_t> frame = greyFrame(32, 32, VLMovieWriter::Pixels::rgba, 90, stride);
            if (end != End::noFrames) {
                ASSERT_TRUE(writer.addFrame(frame.data(), stride, frame.size()).ok());
            }
            // One row is missing: the stride is 32 * 4 + 8 = 136, so 4352 - 136 = 4216 bytes are
            // offered and must be refused.
            if (end == End::shortFrame) {
                EXPECT_FALSE(writer.addFrame(frame.data(), stride, frame.size() - stride).ok());
            }
            if (end == End::cancel || end == End::shortFrame)
                writer.cancel();
            if (end == End::noFrames) {
                EXPECT_FALSE(writer.finish().ok());
            }
            // The dropped movie is still open here, so its temporary file lies beside the earlier
            // one. In the other cases cancel or the failed finish has already removed it.
            EXPECT_EQ(entries(dir.path()), end == End::drop ? 2u : 1u);
        }
        EXPECT_EQ(entries(dir.path()), 1u);
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    }
}

// The reason has to contain the full path, so that a user can tell which file failed.
TEST(MovieWriter, AFolderThatCannotBeWrittenIsSaid)
{
    VLMovieWriter writer;
    const VLResult<bool> opened = writer.open("/nonexistent-folder/m.mp4", {32, 32, 25, VLMovieWriter::Pixels::rgba});
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.failure().reason.find("/nonexistent-folder/m.mp4"), std::string::npos);
}
