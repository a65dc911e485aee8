// The media library side of the meeting video: frames, the scaler, the MP4 writer and the upload
// copy. Built as a module that videoMedia() loads with the first video; it uses nothing of the
// application but the interface it implements.
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "capture/VideoMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace pemmo {

namespace {

// The muxer options of a file, freed on every path.
struct MuxerOptions {
    AVDictionary* dict = nullptr;
    ~MuxerOptions() { av_dict_free(&dict); }
};

class MediaFile final : public VideoMediaFile {
public:
    MediaFile(int timescale) : keyInterval_(4 * qint64(timescale)) {}
    ~MediaFile() override { close(); }

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* audioFrame = nullptr;
    std::vector<float> audioBuffer; // samples not yet in a whole encoder frame

    void close() override {
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        format = nullptr;
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        for (AVPacket* p : pendingVideo_) av_packet_free(&p);
        pendingVideo_.clear();
        av_frame_free(&audioFrame);
    }

    bool ok() const override { return format && failure_ == 0; }
    const char* failedStep() const override { return failedStep_; }

    int encodeVideo(AVFrame* frame, qint64 ticks) override {
        if (!ok()) return result();
        frame->pts = ticks;
        const bool key = lastKeyTicks_ == std::numeric_limits<qint64>::min() || ticks - lastKeyTicks_ >= keyInterval_;
        frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (key) lastKeyTicks_ = ticks;
        encode(video, frame);
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        return result();
    }

    int encodeAudio(const qint16* samples, qsizetype count, qint64 ticks) override {
        if (!ok()) return result();
        // A chunk that does not follow on (one was dropped) closes the encoder frame under way, so
        // no sample is put at a wrong time.
        if (!audioBuffer.empty() && ticks != audioBufferStart_ + qint64(audioBuffer.size())) {
            encodeAudioBuffer(false);
            audioBuffer.clear();
        }
        if (audioBuffer.empty()) audioBufferStart_ = ticks;
        for (qsizetype i = 0; i < count; ++i) audioBuffer.push_back(float(samples[i]) / 32768.0f);
        audioEnd_ = ticks + qint64(count);
        while (!failure_ && int(audioBuffer.size()) >= audio->frame_size) encodeAudioBuffer(false);
        writePendingVideo();
        return result();
    }

    int complete(qint64 endTicks, int* trimmed) override {
        if (!ok()) return result();
        encodeAudioBuffer(true);
        if (ok()) encode(audio, nullptr);
        if (ok()) encode(video, nullptr);
        // The pictures end with the audio: what lies beyond it goes, the last one lasts until it.
        if (ok()) writePendingVideo(endTicks, trimmed);
        if (ok()) {
            const int rc = av_write_trailer(format);
            if (rc < 0) fail(rc, "completing the file failed");
        }
        const int rc = result();
        close();
        return rc;
    }

    void fail(int code, const char* what) {
        if (failure_) return;
        failure_ = code < 0 ? code : AVERROR_UNKNOWN;
        failedStep_ = what;
    }

private:
    int result() const {
        if (failure_) return failure_;
        return format ? 0 : AVERROR(EINVAL);
    }

    void write(AVPacket* pkt, AVStream* stream, AVCodecContext* codec) {
        av_packet_rescale_ts(pkt, codec->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        const int rc = av_interleaved_write_frame(format, pkt);
        if (rc < 0) fail(rc, "writing a packet failed");
    }

    // Writes the pending pictures that may go now; with `end`, all of them, those at or after the
    // end dropped (counted in `trimmed`) and the last one lasting until the end.
    void writePendingVideo(std::optional<qint64> end = std::nullopt, int* trimmed = nullptr) {
        if (end) {
            while (pendingVideo_.size() > 1 && pendingVideo_.back()->pts >= *end) {
                av_packet_free(&pendingVideo_.back());
                pendingVideo_.pop_back();
                if (trimmed) ++*trimmed;
            }
        }
        while (!failure_ && !pendingVideo_.empty()) {
            AVPacket* first = pendingVideo_.front();
            if (pendingVideo_.size() > 1) {
                // The next picture must lie within the audio: at the end only pictures beyond
                // it are dropped, so this one's duration stands.
                if (!end && pendingVideo_[1]->pts >= audioEnd_) return;
                first->duration = std::max<qint64>(1, pendingVideo_[1]->pts - first->pts);
            } else {
                if (!end) return;
                first->duration = std::max<qint64>(1, *end - first->pts);
            }
            pendingVideo_.pop_front();
            write(first, videoStream, video);
            av_packet_free(&first);
        }
    }

    // Hands every packet the encoder has ready to the file.
    void drain(AVCodecContext* codec) {
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) {
                fail(rc, "encoding failed");
                return;
            }
            if (codec == video) {
                AVPacket* held = av_packet_alloc();
                if (!held) {
                    fail(AVERROR(ENOMEM), "no packet");
                    return;
                }
                av_packet_move_ref(held, packet);
                pendingVideo_.push_back(held);
                writePendingVideo();
            } else {
                write(packet, audioStream, audio);
                av_packet_unref(packet);
            }
            if (failure_) return;
        }
    }

    void encode(AVCodecContext* codec, AVFrame* frame) {
        const int rc = avcodec_send_frame(codec, frame);
        if (rc < 0 && rc != AVERROR_EOF) {
            fail(rc, "encoding failed");
            return;
        }
        drain(codec);
    }

    // Encodes the buffered samples as one frame, filled up with silence to the encoder's size
    // unless `last` (the encoder takes a short last frame).
    void encodeAudioBuffer(bool last) {
        if (audioBuffer.empty()) return;
        const int size = audio->frame_size;
        const int count = std::min<int>(size, int(audioBuffer.size()));
        if (av_frame_make_writable(audioFrame) < 0) {
            fail(AVERROR(ENOMEM), "no audio frame");
            return;
        }
        audioFrame->nb_samples = last ? count : size;
        auto* data = reinterpret_cast<float*>(audioFrame->data[0]);
        std::copy_n(audioBuffer.begin(), count, data);
        std::fill(data + count, data + audioFrame->nb_samples, 0.0f);
        audioFrame->pts = audioBufferStart_;
        audioBuffer.erase(audioBuffer.begin(), audioBuffer.begin() + count);
        audioBufferStart_ += count;
        encode(audio, audioFrame);
    }

    const qint64 keyInterval_;
    // Encoded pictures not yet in the file: each is written once the next one gives it its
    // duration and the audio has reached it, so that at the end those beyond the audio can go.
    std::deque<AVPacket*> pendingVideo_;
    qint64 audioEnd_ = 0;         // tick after the last sample handed in
    qint64 audioBufferStart_ = 0; // tick of audioBuffer's first sample
    qint64 lastKeyTicks_ = std::numeric_limits<qint64>::min();
    int failure_ = 0;
    const char* failedStep_ = "";
};

VideoMedia::RemuxResult remuxFile(const QByteArray& sourceName, const QByteArray& destinationName,
                                  const std::function<bool()>& createFile, const std::function<bool()>& cancelled) {
    VideoMedia::RemuxResult result;
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    auto failWith = [&](const char* step, int rc) {
        result.failed = true;
        result.step = step;
        if (rc < 0) result.error = rc;
    };
    int rc = 0;
    std::vector<int> mapping;
    qint64 copied = 0;
    if (!packet) {
        failWith("no packet", 0);
    } else if ((rc = avformat_open_input(&in, sourceName.constData(), nullptr, nullptr)) < 0) {
        failWith("opening the capture failed", rc);
    } else if ((rc = avformat_find_stream_info(in, nullptr)) < 0) {
        failWith("reading the capture's tracks failed", rc);
    } else if ((rc = avformat_alloc_output_context2(&out, nullptr, "mp4", destinationName.constData())) < 0 || !out) {
        failWith("making the MP4 muxer failed", rc);
    } else {
        for (unsigned i = 0; i < in->nb_streams && !result.failed; ++i) {
            const AVStream* from = in->streams[i];
            const auto type = from->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
                mapping.push_back(-1);
                continue;
            }
            AVStream* to = avformat_new_stream(out, nullptr);
            if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) {
                failWith("copying a track failed", 0);
                break;
            }
            to->codecpar->codec_tag = 0;
            to->time_base = from->time_base;
            mapping.push_back(to->index);
        }
        errno = 0;
        if (!result.failed && !createFile()) failWith("creating the upload file failed", AVERROR(errno ? errno : EACCES));
        if (!result.failed && (rc = avio_open(&out->pb, destinationName.constData(), AVIO_FLAG_WRITE)) < 0)
            failWith("opening the upload file failed", rc);
        if (!result.failed) {
            // The index before the media data, so the service can read the file as it streams in.
            MuxerOptions options;
            av_dict_set(&options.dict, "movflags", "faststart", 0);
            if ((rc = avformat_write_header(out, &options.dict)) < 0) failWith("writing the upload file's header failed", rc);
        }
        while (!result.failed) {
            if (cancelled()) {
                result.cancelled = true;
                break;
            }
            rc = av_read_frame(in, packet);
            if (rc == AVERROR_EOF) break;
            if (rc < 0) {
                failWith("reading the capture failed", rc);
                break;
            }
            const int index = packet->stream_index < int(mapping.size()) ? mapping[size_t(packet->stream_index)] : -1;
            if (index < 0) {
                av_packet_unref(packet);
                continue;
            }
            av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base, out->streams[index]->time_base);
            packet->stream_index = index;
            packet->pos = -1;
            rc = av_interleaved_write_frame(out, packet);
            av_packet_unref(packet);
            if (rc < 0) failWith("writing a packet failed", rc);
            ++copied;
        }
        // The muxer would write an index without a track: a file that opens and holds nothing.
        if (!result.failed && !result.cancelled && copied == 0) result.empty = true;
        if (!result.failed && !result.cancelled && !result.empty && (rc = av_write_trailer(out)) < 0)
            failWith("completing the upload file failed", rc);
    }
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    av_packet_free(&packet);
    if (result.failed || result.cancelled || result.empty) QFile::remove(QFile::decodeName(destinationName));
    return result;
}

class LibraryVideoMedia final : public VideoMedia {
public:
    LibraryVideoMedia() {
        // The library's own chatter goes to standard error; only its errors are worth that.
        av_log_set_level(AV_LOG_ERROR);
    }

    AVFrame* newFrame(int width, int height) override {
        AVFrame* frame = av_frame_alloc();
        if (!frame) return nullptr;
        frame->format = AV_PIX_FMT_NV12;
        frame->width = width;
        frame->height = height;
        frame->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return nullptr;
        }
        return frame;
    }

    void freeFrame(AVFrame* frame) override { av_frame_free(&frame); }

    SwsContext* newScaler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) override {
        SwsContext* scaler = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGR0, targetWidth, targetHeight,
                                            AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return nullptr;
        // Full-range RGB in, video-range Y'CbCr out.
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        return scaler;
    }

    void freeScaler(SwsContext* scaler) override { sws_freeContext(scaler); }

    bool scale(SwsContext* scaler, const uchar* bgrx, int stride, int sourceHeight, uchar* const planes[2],
               const int strides[2]) override {
        uint8_t* dst[4] = {planes[0], planes[1], nullptr, nullptr};
        const int dstStride[4] = {strides[0], strides[1], 0, 0};
        const uint8_t* src[4] = {bgrx, nullptr, nullptr, nullptr};
        const int srcStride[4] = {stride, 0, 0, 0};
        return sws_scale(scaler, src, srcStride, 0, sourceHeight, dst, dstStride) > 0;
    }

    std::unique_ptr<VideoMediaFile> createFile(const QByteArray& path, const VideoMediaSettings& settings,
                                               const std::function<bool()>& createFile,
                                               CreateFailure* failure) override {
        auto fail = [failure](const char* step, int rc) -> std::unique_ptr<VideoMediaFile> {
            if (failure) *failure = CreateFailure{step, rc < 0 ? rc : 0};
            return nullptr;
        };
        auto file = std::make_unique<MediaFile>(settings.timescale);
        MediaFile& w = *file;
        const AVRational timeBase{1, settings.timescale};

        int rc = avformat_alloc_output_context2(&w.format, nullptr, "mp4", path.constData());
        if (rc < 0 || !w.format) return fail("making the MP4 muxer failed", rc);

        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (!h264) return fail("no H.264 encoder (libx264)", 0);
        if (!aac) return fail("no AAC encoder", 0);
        if (settings.width <= 0 || settings.height <= 0) return fail("the picture has no size", 0);
        const bool globalHeader = w.format->oformat->flags & AVFMT_GLOBALHEADER;

        w.video = avcodec_alloc_context3(h264);
        w.audio = avcodec_alloc_context3(aac);
        w.packet = av_packet_alloc();
        w.audioFrame = av_frame_alloc();
        if (!w.video || !w.audio || !w.packet || !w.audioFrame) return fail("no memory for the encoders", AVERROR(ENOMEM));

        // H.264 High, no reordering, tuned for low latency; key frames are forced by time.
        AVCodecContext* v = w.video;
        v->width = (settings.width + 1) & ~1;
        v->height = (settings.height + 1) & ~1;
        v->pix_fmt = AV_PIX_FMT_NV12;
        v->color_range = AVCOL_RANGE_MPEG;
        v->colorspace = AVCOL_SPC_SMPTE170M;
        v->time_base = timeBase;
        v->framerate = AVRational{std::max(1, settings.framesPerSecond), 1};
        v->bit_rate = settings.videoBitsPerSecond;
        v->max_b_frames = 0;
        v->gop_size = 100000;
        if (globalHeader) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(v->priv_data, "profile", "high", 0);
        av_opt_set(v->priv_data, "preset", "veryfast", 0);
        av_opt_set(v->priv_data, "tune", "zerolatency", 0);
        av_opt_set_int(v->priv_data, "forced-idr", 1, 0);
        if ((rc = avcodec_open2(v, h264, nullptr)) < 0) return fail("opening the H.264 encoder failed", rc);

        // AAC, mono, one sample a tick.
        AVCodecContext* a = w.audio;
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = settings.timescale;
        av_channel_layout_default(&a->ch_layout, 1);
        a->bit_rate = settings.audioBitsPerSecond;
        a->time_base = timeBase;
        if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(a, aac, nullptr)) < 0) return fail("opening the AAC encoder failed", rc);

        w.audioFrame->format = AV_SAMPLE_FMT_FLTP;
        w.audioFrame->sample_rate = settings.timescale;
        w.audioFrame->nb_samples = a->frame_size;
        if ((rc = av_channel_layout_copy(&w.audioFrame->ch_layout, &a->ch_layout)) < 0 ||
            (rc = av_frame_get_buffer(w.audioFrame, 0)) < 0)
            return fail("making the audio frame failed", rc);
        w.audioBuffer.reserve(size_t(a->frame_size) * 4);

        w.videoStream = avformat_new_stream(w.format, nullptr);
        w.audioStream = avformat_new_stream(w.format, nullptr);
        if (!w.videoStream || !w.audioStream) return fail("adding the tracks failed", AVERROR(ENOMEM));
        w.videoStream->time_base = timeBase;
        w.audioStream->time_base = timeBase;
        if ((rc = avcodec_parameters_from_context(w.videoStream->codecpar, v)) < 0 ||
            (rc = avcodec_parameters_from_context(w.audioStream->codecpar, a)) < 0)
            return fail("describing the tracks failed", rc);

        errno = 0;
        if (!createFile()) return fail("creating the file failed", AVERROR(errno ? errno : EACCES));
        if ((rc = avio_open(&w.format->pb, path.constData(), AVIO_FLAG_WRITE)) < 0) return fail("opening the file failed", rc);
        // An empty index up front and self-contained fragments: whatever was written before a crash
        // stays readable up to the last whole fragment.
        MuxerOptions options;
        av_dict_set(&options.dict, "movflags", "empty_moov+default_base_moof", 0);
        av_dict_set_int(&options.dict, "frag_duration", qint64(settings.fragmentSeconds * 1e6), 0);
        // The muxer holds packets until a fragment is complete; flushing after each write puts every
        // finished fragment on disk at once instead of leaving its tail in the output buffer.
        av_dict_set(&options.dict, "flush_packets", "1", 0);
        if ((rc = avformat_write_header(w.format, &options.dict)) < 0) {
            w.close();
            QFile::remove(QFile::decodeName(path));
            return fail("writing the file's header failed", rc);
        }
        // The index goes to disk now, not with the first fragment: a crash before it would otherwise
        // leave a file that cannot be opened.
        avio_flush(w.format->pb);
        return file;
    }

    RemuxResult remux(const QByteArray& source, const QByteArray& destination, const std::function<bool()>& createFile,
                      const std::function<bool()>& cancelled) override {
        return remuxFile(source, destination, createFile, cancelled);
    }

    QString errorText(int code) override {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return QString::fromUtf8(text);
    }
};

} // namespace

} // namespace pemmo

extern "C" __attribute__((visibility("default"))) pemmo::VideoMedia* pemmoCreateVideoMedia() {
    return new pemmo::LibraryVideoMedia();
}
