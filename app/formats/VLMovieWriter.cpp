/*
 * Converts RGB frames to yuv420p, encodes them and muxes the packets into a temporary file that
 * finish() renames to the target. Calls go open(), addFrame() once per frame, then finish() or
 * cancel(). What a movie needs lives in one State, and a non-null state_ means a movie is open.
 * Steps that fail simply return: destroying the State frees the FFmpeg objects and unlinks the
 * temporary file.
 */
#include "VLMovieWriter.h"

#include "VLAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int largestSide = 16384;

VLFailure failure(const std::string &what)
{
    return VLFailure{what, false};
}

// FFmpeg's negative error codes in words.
VLFailure ffmpegFailure(const std::string &what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return failure(what + ": " + text);
}

AVPixelFormat sourceFormat(VLMovieWriter::Pixels pixels)
{
    switch (pixels) {
    case VLMovieWriter::Pixels::bgra:
        return AV_PIX_FMT_BGRA;
    case VLMovieWriter::Pixels::rgb:
        return AV_PIX_FMT_RGB24;
    case VLMovieWriter::Pixels::rgba:
        break;
    }
    return AV_PIX_FMT_RGBA;
}

size_t bytesPerPixel(VLMovieWriter::Pixels pixels)
{
    // Has to agree with sourceFormat(), because addFrame() checks the caller's buffer with this
    // size before swscale reads it in that format.
    return pixels == VLMovieWriter::Pixels::rgb ? 3 : 4;
}

// A fresh dot name beside the target, so the rename stays on one file system
// and a folder listing passes the unfinished movie over. Empty when the
// folder cannot take a file.
std::string temporaryName(const std::string &target, std::string &problem)
{
    std::string name;
    // Only the name is wanted, as avio_open() opens the file again by itself. The empty file left
    // behind keeps the name taken until then.
    const int fd = VLAtomicFile::openTemporary(target, name, problem);
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

} // namespace

// Owns one movie from open() to its end. The pointers start null, so release() also works on a
// State whose opening stopped halfway.
struct VLMovieWriter::State {
    Settings settings;
    std::string target;
    // Not empty means there is a file to unlink; finish() clears it after the rename so that the
    // movie survives release().
    std::string temporary;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    // Belongs to format and is freed with it, so release() only clears the pointer.
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    // Counts the frames the encoder accepted and doubles as the timestamp of the next one.
    int64_t frames = 0;

    ~State() { release(); }

    // Frees everything FFmpeg holds and removes the temporary file, if any.
    void release()
    {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // Freeing the format context does not close its file, so that comes first. The pointer
            // is null if openFile() never got that far, which avio_closep() accepts.
            avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        stream = nullptr;
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        temporary.clear();
    }

    // Runs before openFile(), because the MP4 header is written from the stream parameters filled
    // in here.
    VLResult<bool> openEncoder()
    {
        // Asked for by name because the preset and crf options below are libx264's own.
        const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264)
            return failure("this FFmpeg has no libx264 encoder");
        // The container is named outright, so it does not depend on how the temporary name ends.
        int code = avformat_alloc_output_context2(&format, nullptr, "mp4", temporary.c_str());
        if (code < 0)
            return ffmpegFailure("cannot start an MP4 file", code);
        stream = avformat_new_stream(format, nullptr);
        codec = avcodec_alloc_context3(h264);
        if (!stream || !codec)
            return failure("not enough memory for the encoder");
        codec->width = settings.width;
        codec->height = settings.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick per frame, so a frame's number is its timestamp: at 25 fps frame 50 is shown at
        // 2 seconds.
        codec->time_base = AVRational{1, settings.fps};
        codec->framerate = AVRational{settings.fps, 1};
        codec->gop_size = settings.fps * 2; // a key frame every two seconds for seeking
        codec->thread_count = 0;            // x264 picks threads for the machine's cores
        // swscale converts with the BT.601 matrix into the studio range; say so.
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        codec->color_range = AVCOL_RANGE_MPEG;
        // MP4 keeps the H.264 parameter sets in its header instead of in the key frames. The flag
        // has to be set before avcodec_open2().
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // veryfast keeps software encoding well ahead of offscreen drawing;
        // crf 18 keeps the fine grey steps of medical images.
        AVDictionary *options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "18", 0);
        code = avcodec_open2(codec, h264, &options);
        av_dict_free(&options);
        if (code < 0)
            return ffmpegFailure("cannot open the H.264 encoder", code);
        // Copied only after the encoder is open, since opening it produces the parameter sets the
        // header needs.
        code = avcodec_parameters_from_context(stream->codecpar, codec);
        if (code < 0)
            return ffmpegFailure("cannot describe the H.264 stream", code);
        // Only a request: avformat_write_header() may choose another time base, which is why
        // drain() rescales.
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = codec->framerate;
        return true;
    }

    VLResult<bool> openFile()
    {
        int code = avio_open(&format->pb, temporary.c_str(), AVIO_FLAG_WRITE);
        if (code < 0)
            return ffmpegFailure("cannot write " + target, code);
        code = avformat_write_header(format, nullptr);
        if (code < 0)
            return ffmpegFailure("cannot write the header of " + target, code);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet)
            return failure("not enough memory for the encoder");
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = settings.width;
        frame->height = settings.height;
        // Allocates from the format and size set just above, so those must come first; 0 lets
        // FFmpeg choose the alignment.
        code = av_frame_get_buffer(frame, 0);
        if (code < 0)
            return ffmpegFailure("cannot make a frame buffer", code);
        // Both sizes are the same, so only the pixel format changes and callers must deliver
        // frames at the movie's size.
        scaler = sws_getContext(settings.width, settings.height, sourceFormat(settings.pixels), settings.width,
                                settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return failure("cannot convert RGB to yuv420p at this size");
        return true;
    }

    // Moves every packet the encoder has ready into the file.
    VLResult<bool> drain()
    {
        // Two results end the loop normally: EAGAIN when the encoder wants another frame, and EOF
        // once finish() has flushed it.
        for (;;) {
            int code = avcodec_receive_packet(codec, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return ffmpegFailure("H.264 encoding failed", code);
            // From frame ticks to the stream's: with 25 fps and a stream base of 1/12800,
            // timestamp 3 becomes 1536.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes the packet's data and leaves it blank for the next one.
            code = av_interleaved_write_frame(format, packet);
            if (code < 0)
                return ffmpegFailure("cannot write " + target, code);
        }
    }
};

VLMovieWriter::VLMovieWriter() = default;
// Defined here because unique_ptr needs the complete State to destroy it.
VLMovieWriter::~VLMovieWriter() = default;

int VLMovieWriter::evenSide(int n)
{
    // 511 gives 512, 512 stays, and 1, 0 or a negative number gives 2. The upper limit is left to
    // open().
    if (n < 2)
        return 2;
    return n % 2 == 0 ? n : n + 1;
}

int64_t VLMovieWriter::frames() const
{
    return state_ ? state_->frames : 0;
}

VLResult<bool> VLMovieWriter::open(const std::string &path, const Settings &settings)
{
    // A movie still open is dropped first, even when the new settings are then refused.
    cancel();
    if (settings.width < 2 || settings.height < 2 || settings.width > largestSide || settings.height > largestSide ||
        settings.width % 2 != 0 || settings.height % 2 != 0)
        return failure("an H.264 movie needs an even width and height from 2 to " + std::to_string(largestSide));
    if (settings.fps < 1 || settings.fps > 120)
        return failure("a movie's rate must be 1 to 120 frames a second");
    // This level is global to FFmpeg in the process, not just to this movie.
    av_log_set_level(AV_LOG_ERROR); // x264 otherwise reports its settings on stderr
    auto state = std::make_unique<State>();
    state->settings = settings;
    state->target = path;
    std::string problem;
    state->temporary = temporaryName(path, problem);
    if (state->temporary.empty())
        return failure("cannot write " + path + ": " + problem);
    VLResult<bool> opened = state->openEncoder();
    if (opened.ok())
        opened = state->openFile();
    if (!opened.ok())
        return opened; // the state's destructor removes the temporary file
    // Stored only once both steps succeeded, so the other methods can use its pointers unchecked.
    state_ = std::move(state);
    return true;
}

VLResult<bool> VLMovieWriter::addFrame(const uint8_t *pixels, size_t stride, size_t bytes)
{
    if (!state_)
        return failure("the movie is not open");
    State &s = *state_;
    const size_t row = size_t(s.settings.width) * bytesPerPixel(s.settings.pixels);
    // The last row needs no padding: 4 x 2 rgb pixels with a stride of 16 need 16 + 12 = 28 bytes.
    // The stride is capped because swscale takes it as an int.
    if (!pixels || stride < row || bytes < stride * size_t(s.settings.height - 1) + row || stride > INT32_MAX)
        return failure("a frame smaller than the movie's " + std::to_string(s.settings.width) + " x " +
                       std::to_string(s.settings.height) + " pixels");
    // The encoder may still hold the previous frame's buffer.
    int code = av_frame_make_writable(s.frame);
    if (code < 0)
        return ffmpegFailure("cannot make a frame buffer", code);
    const uint8_t *source[1] = {pixels};
    const int sourceStride[1] = {int(stride)};
    sws_scale(s.scaler, source, sourceStride, 0, s.settings.height, s.frame->data, s.frame->linesize);
    s.frame->pts = s.frames;
    code = avcodec_send_frame(s.codec, s.frame);
    if (code < 0)
        return ffmpegFailure("H.264 encoding failed", code);
    // Counted only after the encoder took the frame, so a refused one does not use up a timestamp.
    ++s.frames;
    return s.drain();
}

VLResult<bool> VLMovieWriter::finish()
{
    if (!state_)
        return failure("the movie is not open");
    // Held locally from here on, so every return below closes the movie, and any return before the
    // rename also removes the temporary file.
    std::unique_ptr<State> state = std::move(state_);
    if (state->frames == 0)
        return failure("a movie needs at least one frame");
    // A null frame tells the encoder that no more will come; drain() then collects the packets it
    // was holding back.
    int code = avcodec_send_frame(state->codec, nullptr);
    if (code < 0)
        return ffmpegFailure("H.264 encoding failed", code);
    VLResult<bool> drained = state->drain();
    if (!drained.ok())
        return drained;
    code = av_write_trailer(state->format);
    if (code < 0)
        return ffmpegFailure("cannot finish " + state->target, code);
    // Closed before the rename so that an error in writing the last buffered bytes still stops the
    // target from being replaced. It also nulls the pointer, so release() does not close the file
    // again.
    code = avio_closep(&state->format->pb);
    if (code < 0)
        return ffmpegFailure("cannot finish " + state->target, code);
    if (::rename(state->temporary.c_str(), state->target.c_str()) != 0)
        return failure("cannot write " + state->target + ": " + std::strerror(errno));
    state->temporary.clear(); // renamed: nothing left to remove
    return true;
}

void VLMovieWriter::cancel()
{
    // Destroying the State does the work; with no movie open this does nothing.
    state_.reset();
}
