#include "platform/screencast/PipeWireStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include "platform/Log.h"

namespace pemmo {

namespace {

const QString kPipeWireDomain = QStringLiteral("PemmoMac.PipeWireStream");

PlatformError pipeWireError(PipeWireStream::Code code, const QString& what) {
    return PlatformError(kPipeWireDomain, code, what);
}

void pipeWireInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

struct PipeWireStream::Impl {
    PipeWireStream* owner = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    quint32 node = 0;
    spa_video_info_raw format{};
    bool swapRedBlue = false;
    bool streaming = false;
    bool ended = false; // loop thread only
    std::chrono::steady_clock::duration minGap{};
    std::chrono::steady_clock::time_point lastImage{};
    // RGB-ordered frames are turned into BGRX here; grown once per size.
    std::vector<uchar> swapped;

    ~Impl() {
        if (loop) pw_thread_loop_stop(loop);
        // Destroying the stream reports its last states here, on this thread: nobody is told.
        ended = true;
        if (stream) pw_stream_destroy(stream);
        if (registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (core) pw_core_disconnect(core);
        if (context) pw_context_destroy(context);
        if (loop) pw_thread_loop_destroy(loop);
    }

    void end(const QString& why) {
        if (ended) return;
        ended = true;
        pemmoInfo(logScreen) << "screen stream ended:" << Public(why);
        if (owner->onEnded) owner->onEnded(pipeWireError(Ended, why));
    }

    void paramChanged(uint32_t id, const spa_pod* param) {
        if (!param || id != SPA_PARAM_Format) return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0) return;
        if (mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) return;
        if (spa_format_video_raw_parse(param, &format) < 0) return;
        swapRedBlue = format.format == SPA_VIDEO_FORMAT_RGBx || format.format == SPA_VIDEO_FORMAT_RGBA;

        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[2];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        pw_stream_update_params(stream, params, 2);
    }

    void process() {
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
        if (!buffer) return;
        handOn(buffer->buffer);
        pw_stream_queue_buffer(stream, buffer);
    }

    void handOn(spa_buffer* buffer) {
        if (ended || !owner->onImage || buffer->n_datas < 1) return;
        if (auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header))))
            if (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) return;
        const spa_data& data = buffer->datas[0];
        if (!data.data || !data.chunk || data.chunk->size == 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (lastImage.time_since_epoch().count() != 0 && now - lastImage < minGap) return;
        const int width = int(format.size.width);
        const int height = int(format.size.height);
        const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
        // The picture must lie inside the mapped buffer: rows of at least 4 bytes a pixel, the
        // last one up to its last pixel, from the chunk's offset (which the producer sets).
        const qint64 offset = data.chunk->offset % std::max<uint32_t>(1, data.maxsize);
        const qint64 needed = qint64(stride) * (height - 1) + qint64(width) * 4;
        if (width <= 0 || height <= 0 || stride < width * 4 || offset + needed > qint64(data.maxsize)) return;
        const uchar* pixels = static_cast<const uchar*>(data.data) + offset;
        if (swapRedBlue) {
            swapped.resize(size_t(width) * 4 * height);
            for (int y = 0; y < height; ++y) {
                const uchar* from = pixels + qint64(y) * stride;
                uchar* to = swapped.data() + size_t(y) * width * 4;
                for (int x = 0; x < width; ++x) {
                    to[4 * x] = from[4 * x + 2];
                    to[4 * x + 1] = from[4 * x + 1];
                    to[4 * x + 2] = from[4 * x];
                    to[4 * x + 3] = 0xff;
                }
            }
            owner->onImage(Image{swapped.data(), width, height, width * 4});
        } else {
            owner->onImage(Image{pixels, width, height, stride});
        }
        lastImage = now;
    }
};

namespace {

void pipeWireParamChanged(void* data, uint32_t id, const spa_pod* param) {
    static_cast<PipeWireStream::Impl*>(data)->paramChanged(id, param);
}

void pipeWireProcess(void* data) { static_cast<PipeWireStream::Impl*>(data)->process(); }

void pipeWireStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* impl = static_cast<PipeWireStream::Impl*>(data);
    if (state == PW_STREAM_STATE_STREAMING) impl->streaming = true;
    if (state == PW_STREAM_STATE_ERROR) impl->end(QString::fromUtf8(error ? error : "stream error"));
    else if (state == PW_STREAM_STATE_UNCONNECTED && impl->streaming) impl->end(QStringLiteral("stream disconnected"));
}

void pipeWireCoreError(void* data, uint32_t id, int, int res, const char* message) {
    auto* impl = static_cast<PipeWireStream::Impl*>(data);
    // Errors of the core object itself (or a broken pipe) mean the remote is gone.
    if (id == PW_ID_CORE || res == -EPIPE) impl->end(QString::fromUtf8(message ? message : "remote error"));
}

void pipeWireGlobalRemoved(void* data, uint32_t id) {
    auto* impl = static_cast<PipeWireStream::Impl*>(data);
    // The shared node left the remote: the person stopped sharing or the source went away.
    if (id == impl->node) impl->end(QStringLiteral("the shared node left"));
}

const pw_stream_events kPipeWireStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = pipeWireStateChanged;
    events.param_changed = pipeWireParamChanged;
    events.process = pipeWireProcess;
    return events;
}();

const pw_core_events kPipeWireCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = pipeWireCoreError;
    return events;
}();

const pw_registry_events kPipeWireRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = pipeWireGlobalRemoved;
    return events;
}();

} // namespace

PipeWireStream::PipeWireStream() = default;

PipeWireStream::~PipeWireStream() = default;

std::expected<void, PlatformError> PipeWireStream::open(int remoteFd, quint32 nodeId, int maxFramesPerSecond) {
    pipeWireInitOnce();
    impl_.reset();
    auto impl = std::make_unique<Impl>();
    impl->owner = this;
    impl->node = nodeId;
    impl->minGap = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(0.9 / std::max(1, maxFramesPerSecond)));
    impl->loop = pw_thread_loop_new("pemmo-screencast", nullptr);
    if (!impl->loop) return std::unexpected(pipeWireError(NoRemote, QStringLiteral("no PipeWire loop")));
    impl->context = pw_context_new(pw_thread_loop_get_loop(impl->loop), nullptr, 0);
    if (!impl->context) return std::unexpected(pipeWireError(NoRemote, QStringLiteral("no PipeWire context")));
    const int fd = fcntl(remoteFd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return std::unexpected(pipeWireError(NoRemote, QStringLiteral("the PipeWire remote cannot be used")));
    if (pw_thread_loop_start(impl->loop) < 0) {
        ::close(fd);
        return std::unexpected(pipeWireError(NoRemote, QStringLiteral("no PipeWire loop thread")));
    }
    pw_thread_loop_lock(impl->loop);
    // Takes the descriptor, also on failure.
    impl->core = pw_context_connect_fd(impl->context, fd, nullptr, 0);
    if (!impl->core) {
        pw_thread_loop_unlock(impl->loop);
        return std::unexpected(pipeWireError(NoRemote, QStringLiteral("the PipeWire remote refused the connection")));
    }
    pw_core_add_listener(impl->core, &impl->coreListener, &kPipeWireCoreEvents, impl.get());
    impl->registry = pw_core_get_registry(impl->core, PW_VERSION_REGISTRY, 0);
    if (impl->registry) pw_registry_add_listener(impl->registry, &impl->registryListener, &kPipeWireRegistryEvents, impl.get());

    impl->stream = pw_stream_new(impl->core, "Pemmo screen",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!impl->stream) {
        pw_thread_loop_unlock(impl->loop);
        return std::unexpected(pipeWireError(NoStream, QStringLiteral("no PipeWire stream")));
    }
    pw_stream_add_listener(impl->stream, &impl->streamListener, &kPipeWireStreamEvents, impl.get());

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle defaultSize = SPA_RECTANGLE(1280, 720);
    spa_rectangle minSize = SPA_RECTANGLE(1, 1);
    spa_rectangle maxSize = SPA_RECTANGLE(8192, 8192);
    spa_fraction defaultRate = SPA_FRACTION(uint32_t(std::max(1, maxFramesPerSecond)), 1);
    spa_fraction minRate = SPA_FRACTION(0, 1);
    spa_fraction maxRate = SPA_FRACTION(1000, 1);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                               SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    const int connected = pw_stream_connect(impl->stream, PW_DIRECTION_INPUT, nodeId,
                                            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(impl->loop);
    if (connected < 0)
        return std::unexpected(pipeWireError(NoStream, QString::fromUtf8(spa_strerror(connected))));
    impl_ = std::move(impl);
    return {};
}

} // namespace pemmo
