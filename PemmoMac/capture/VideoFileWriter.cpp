#include "capture/VideoFileWriter.h"

#include <QFile>
#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

#include "capture/VideoError.h"
#include "capture/VideoWork.h"
#include "platform/Log.h"
#include "platform/Paths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace pemmo {

namespace {

// A key frame at least this often (4 s), so a cut file or a seek never waits long for a picture.
constexpr qint64 kWriterKeyInterval = 4 * VideoFileWriter::kTimescale;

QString writerAvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

PlatformError writerAvError(int code) {
    return PlatformError(VideoFileWriter::errorDomain(), code, writerAvText(code));
}

// The muxer options of both files, freed on every path.
struct WriterOptions {
    AVDictionary* dict = nullptr;
    ~WriterOptions() { av_dict_free(&dict); }
};

} // namespace

struct VideoFileWriter::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
    // Encoded pictures not yet in the file: each is written once the next one gives it its
    // duration and the audio has reached it, so that at the end those beyond the audio can go.
    std::deque<AVPacket*> pendingVideo;
    qint64 audioEnd = 0; // tick after the last sample handed in
    AVFrame* audioFrame = nullptr;
    std::vector<float> audioBuffer; // samples not yet in a whole encoder frame
    qint64 audioBufferStart = 0;     // tick of audioBuffer's first sample
    qint64 lastKeyTicks = std::numeric_limits<qint64>::min();
    bool headerWritten = false;
    std::shared_ptr<const Failure> failure;
    // What waits on the queue, as the caller last said (set and read on the writer's one thread).
    int framesWaiting = 0;
    qint64 samplesWaiting = 0;

    ~Impl() { close(); }

    void close() {
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        format = nullptr;
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        for (AVPacket* p : pendingVideo) av_packet_free(&p);
        pendingVideo.clear();
        av_frame_free(&audioFrame);
    }

    bool ok() const { return format && !failure; }

    void fail(int code, const char* what) {
        if (failure) return;
        pemmoWarning(logScreen) << "video writer:" << what << Public(writerAvText(code));
        failure = std::make_shared<PlatformError>(writerAvError(code));
    }

    void write(AVPacket* pkt, AVStream* stream, AVCodecContext* codec) {
        av_packet_rescale_ts(pkt, codec->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        const int rc = av_interleaved_write_frame(format, pkt);
        if (rc < 0) fail(rc, "writing a packet failed");
    }

    // Writes the pending pictures that may go now; with `end`, all of them, those at or after the
    // end dropped (counted back in `trimmed`) and the last one lasting until the end.
    void writePendingVideo(std::optional<qint64> end = std::nullopt, int* trimmed = nullptr) {
        if (end) {
            while (pendingVideo.size() > 1 && pendingVideo.back()->pts >= *end) {
                av_packet_free(&pendingVideo.back());
                pendingVideo.pop_back();
                if (trimmed) ++*trimmed;
            }
        }
        while (!failure && !pendingVideo.empty()) {
            AVPacket* first = pendingVideo.front();
            if (pendingVideo.size() > 1) {
                // The next picture must lie within the audio: at the end only pictures beyond
                // it are dropped, so this one's duration stands.
                if (!end && pendingVideo[1]->pts >= audioEnd) return;
                first->duration = std::max<qint64>(1, pendingVideo[1]->pts - first->pts);
            } else {
                if (!end) return;
                first->duration = std::max<qint64>(1, *end - first->pts);
            }
            pendingVideo.pop_front();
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
                pendingVideo.push_back(held);
                writePendingVideo();
            } else {
                write(packet, audioStream, audio);
                av_packet_unref(packet);
            }
            if (failure) return;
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
        audioFrame->pts = audioBufferStart;
        audioBuffer.erase(audioBuffer.begin(), audioBuffer.begin() + count);
        audioBufferStart += count;
        encode(audio, audioFrame);
    }
};

const QString& VideoFileWriter::errorDomain() {
    static const QString domain = QStringLiteral("PemmoMac.VideoFileWriter");
    return domain;
}

VideoFileWriter::VideoFileWriter(QString path, Settings settings)
    : path_(std::move(path)), settings_(settings), impl_(std::make_unique<Impl>()) {}

VideoFileWriter::~VideoFileWriter() = default;

std::unique_ptr<VideoFileWriter> VideoFileWriter::create(const QString& path, const Settings& settings) {
    // The media library's own chatter goes to standard error; only its errors are worth that.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    std::unique_ptr<VideoFileWriter> writer(new VideoFileWriter(path, settings));
    Impl& w = *writer->impl_;
    QFile::remove(path);
    const QByteArray file = QFile::encodeName(path);
    const AVRational timeBase{1, kTimescale};

    int rc = avformat_alloc_output_context2(&w.format, nullptr, "mp4", file.constData());
    if (rc < 0 || !w.format) throw VideoError::writerFailed();

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!h264 || !aac || settings.width <= 0 || settings.height <= 0) throw VideoError::writerFailed();
    const bool globalHeader = w.format->oformat->flags & AVFMT_GLOBALHEADER;

    w.video = avcodec_alloc_context3(h264);
    w.audio = avcodec_alloc_context3(aac);
    w.packet = av_packet_alloc();
    w.audioFrame = av_frame_alloc();
    if (!w.video || !w.audio || !w.packet || !w.audioFrame) throw VideoError::writerFailed();

    // H.264 High, no reordering, tuned for low latency; key frames are forced by time (below).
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
    if ((rc = avcodec_open2(v, h264, nullptr)) < 0) throw writerAvError(rc);

    // AAC, 16 kHz mono.
    AVCodecContext* a = w.audio;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = kTimescale;
    av_channel_layout_default(&a->ch_layout, 1);
    a->bit_rate = settings.audioBitsPerSecond;
    a->time_base = timeBase;
    if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(a, aac, nullptr)) < 0) throw writerAvError(rc);

    w.audioFrame->format = AV_SAMPLE_FMT_FLTP;
    w.audioFrame->sample_rate = kTimescale;
    w.audioFrame->nb_samples = a->frame_size;
    if (av_channel_layout_copy(&w.audioFrame->ch_layout, &a->ch_layout) < 0 || av_frame_get_buffer(w.audioFrame, 0) < 0)
        throw VideoError::writerFailed();
    w.audioBuffer.reserve(size_t(a->frame_size) * 4);

    w.videoStream = avformat_new_stream(w.format, nullptr);
    w.audioStream = avformat_new_stream(w.format, nullptr);
    if (!w.videoStream || !w.audioStream) throw VideoError::writerFailed();
    w.videoStream->time_base = timeBase;
    w.audioStream->time_base = timeBase;
    if (avcodec_parameters_from_context(w.videoStream->codecpar, v) < 0 ||
        avcodec_parameters_from_context(w.audioStream->codecpar, a) < 0)
        throw VideoError::writerFailed();

    // FFmpeg creates files readable by everyone; one made owner-only first keeps its mode.
    if (!Paths::createPrivateFile(path)) throw writerAvError(AVERROR(EACCES));
    if ((rc = avio_open(&w.format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) throw writerAvError(rc);
    // An empty index up front and self-contained fragments: whatever was written before a crash
    // stays readable up to the last whole fragment.
    WriterOptions options;
    av_dict_set(&options.dict, "movflags", "empty_moov+default_base_moof", 0);
    av_dict_set_int(&options.dict, "frag_duration", qint64(settings.fragmentSeconds * 1e6), 0);
    // The muxer holds packets until a fragment is complete; flushing after each write puts every
    // finished fragment on disk at once instead of leaving its tail in the output buffer.
    av_dict_set(&options.dict, "flush_packets", "1", 0);
    if ((rc = avformat_write_header(w.format, &options.dict)) < 0) {
        w.close();
        QFile::remove(path);
        throw writerAvError(rc);
    }
    // The index goes to disk now, not with the first fragment: a crash before it would otherwise
    // leave a file that cannot be opened.
    avio_flush(w.format->pb);
    w.headerWritten = true;
    return writer;
}

void VideoFileWriter::setBacklog(int framesWaiting, qint64 samplesWaiting) {
    impl_->framesWaiting = framesWaiting;
    impl_->samplesWaiting = samplesWaiting;
}

bool VideoFileWriter::appendVideo(const VideoFrameRef& frame, qint64 ticks) {
    Impl& w = *impl_;
    if (finished_ || !w.ok() || !frame) return false;
    // Over a second of frames waiting means the encoder does not keep up: drop rather than fall further behind.
    if (w.framesWaiting > std::max(1, settings_.framesPerSecond) ||
        frame->width != w.video->width || frame->height != w.video->height) {
        ++framesDropped_;
        return false;
    }
    frame->pts = ticks;
    const bool key = w.lastKeyTicks == std::numeric_limits<qint64>::min() || ticks - w.lastKeyTicks >= kWriterKeyInterval;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (key) w.lastKeyTicks = ticks;
    w.encode(w.video, frame.get());
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (w.failure) return false;
    ++framesWritten_;
    return true;
}

bool VideoFileWriter::appendAudio(std::span<const qint16> samples, qint64 ticks) {
    Impl& w = *impl_;
    if (finished_ || !w.ok() || samples.empty()) return false;
    if (w.samplesWaiting > kTimescale) {
        ++audioChunksDropped_;
        return false;
    }
    // A chunk that does not follow on (one was dropped) closes the encoder frame under way, so
    // no sample is put at a wrong time.
    if (!w.audioBuffer.empty() && ticks != w.audioBufferStart + qint64(w.audioBuffer.size())) {
        w.encodeAudioBuffer(false);
        w.audioBuffer.clear();
    }
    if (w.audioBuffer.empty()) w.audioBufferStart = ticks;
    for (qint16 s : samples) w.audioBuffer.push_back(float(s) / 32768.0f);
    w.audioEnd = ticks + qint64(samples.size());
    while (!w.failure && int(w.audioBuffer.size()) >= w.audio->frame_size) w.encodeAudioBuffer(false);
    w.writePendingVideo();
    return !w.failure;
}

VideoFrameRef VideoFileWriter::makeBlankFrame() {
    VideoFramePool pool(settings_.width, settings_.height, 0);
    return pool.takeBlack();
}

bool VideoFileWriter::completeFile(qint64 endTicks) {
    Impl& w = *impl_;
    w.encodeAudioBuffer(true);
    if (w.ok()) w.encode(w.audio, nullptr);
    if (w.ok()) w.encode(w.video, nullptr);
    // The pictures end with the audio: what lies beyond it goes, the last one lasts until it.
    int trimmed = 0;
    if (w.ok()) w.writePendingVideo(endTicks, &trimmed);
    framesWritten_ -= trimmed;
    if (w.ok()) {
        const int rc = av_write_trailer(w.format);
        if (rc < 0) w.fail(rc, "completing the file failed");
    }
    const bool done = w.ok();
    w.close();
    return done;
}

QCoro::Task<bool> VideoFileWriter::finish(qint64 endTicks) {
    if (finished_) co_return completed_;
    finished_ = true;
    if (!impl_->ok()) co_return false;
    std::function<bool()> complete = [this, endTicks] { return completeFile(endTicks); };
    completed_ = co_await videoWork<bool>(videoWorkInPool(), std::move(complete));
    co_return completed_;
}

void VideoFileWriter::cancel() {
    finished_ = true;
    impl_->close();
    QFile::remove(path_);
}

std::shared_ptr<const Failure> VideoFileWriter::failure() const {
    return impl_->failure;
}

namespace {

// The result of a remux on a worker thread.
struct WriterRemuxResult {
    std::optional<PlatformError> error;
    bool failed = false;
    bool cancelled = false;
};

WriterRemuxResult writerRemux(const QString& source, const QString& destination, const CancellationToken& token) {
    WriterRemuxResult result;
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray destinationName = QFile::encodeName(destination);
    auto failWith = [&](int rc) {
        result.failed = true;
        if (rc < 0) result.error = writerAvError(rc);
    };
    int rc = 0;
    std::vector<int> mapping;
    if (!packet) {
        failWith(0);
    } else if ((rc = avformat_open_input(&in, sourceName.constData(), nullptr, nullptr)) < 0) {
        failWith(rc);
    } else if ((rc = avformat_find_stream_info(in, nullptr)) < 0) {
        failWith(rc);
    } else if ((rc = avformat_alloc_output_context2(&out, nullptr, "mp4", destinationName.constData())) < 0 || !out) {
        failWith(rc);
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
                failWith(0);
                break;
            }
            to->codecpar->codec_tag = 0;
            to->time_base = from->time_base;
            mapping.push_back(to->index);
        }
        if (!result.failed && !Paths::createPrivateFile(destination)) failWith(AVERROR(EACCES));
        if (!result.failed && (rc = avio_open(&out->pb, destinationName.constData(), AVIO_FLAG_WRITE)) < 0) failWith(rc);
        if (!result.failed) {
            // The index before the media data, so the service can read the file as it streams in.
            WriterOptions options;
            av_dict_set(&options.dict, "movflags", "faststart", 0);
            if ((rc = avformat_write_header(out, &options.dict)) < 0) failWith(rc);
        }
        while (!result.failed) {
            if (token.isCancelled()) {
                result.cancelled = true;
                break;
            }
            rc = av_read_frame(in, packet);
            if (rc == AVERROR_EOF) break;
            if (rc < 0) {
                failWith(rc);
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
            if (rc < 0) failWith(rc);
        }
        if (!result.failed && !result.cancelled && (rc = av_write_trailer(out)) < 0) failWith(rc);
    }
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    av_packet_free(&packet);
    if (result.failed || result.cancelled) QFile::remove(destination);
    return result;
}

} // namespace

QCoro::Task<void> VideoFileWriter::makeUploadCopy(QString source, QString destination, CancellationToken token) {
    QFile::remove(destination);
    // Named first: g++ 12 destroys a closure temporary inside a co_await expression twice.
    std::function<WriterRemuxResult()> remux = [source, destination, token] { return writerRemux(source, destination, token); };
    const WriterRemuxResult result = co_await videoWork<WriterRemuxResult>(videoWorkInPool(), std::move(remux));
    if (result.cancelled) throw Cancelled();
    if (result.failed) {
        pemmoWarning(logScreen) << "upload copy failed:" << Public(result.error ? result.error->localizedDescription() : QString());
        if (result.error) throw *result.error;
        throw VideoError::remuxFailed();
    }
}

} // namespace pemmo
