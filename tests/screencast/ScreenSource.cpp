// A screen to share for the screen-cast tests: a PipeWire video source that drives itself at 15
// frames a second with colour bars that move one step a frame (so that every frame differs), and
// links itself to every video stream that asks for it, as a desktop's session manager would. It
// connects to the PipeWire daemon its environment names (PIPEWIRE_RUNTIME_DIR) and prints
// "node N" once its node is known; it runs until it is killed or its stdin closes.
//   pemmo-test-screen-source [WIDTHxHEIGHT]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace {

struct Source {
    pw_main_loop* loop = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    spa_hook registryListener{};
    spa_source* timer = nullptr;
    spa_source* input = nullptr;
    int width = 640;
    int height = 360;
    unsigned frame = 0;
    bool announced = false;
    std::vector<pw_proxy*> links;
};

// Eight vertical bars of distinct colours, shifted by the frame number.
void paint(Source& s, uint8_t* pixels, int stride) {
    static const uint32_t bars[8] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00, 0xff00ff, 0xff0000, 0x0000ff, 0x000000};
    for (int y = 0; y < s.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * stride);
        for (int x = 0; x < s.width; ++x) row[x] = bars[((x + int(s.frame) * 4) * 8 / s.width) % 8];
    }
}

void onProcess(void* data) {
    auto& s = *static_cast<Source*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(s.stream);
    if (!buffer) return;
    spa_data& d = buffer->buffer->datas[0];
    if (d.data) {
        const int stride = s.width * 4;
        paint(s, static_cast<uint8_t*>(d.data), stride);
        d.chunk->offset = 0;
        d.chunk->stride = stride;
        d.chunk->size = uint32_t(stride * s.height);
        ++s.frame;
    }
    pw_stream_queue_buffer(s.stream, buffer);
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto& s = *static_cast<Source*>(data);
    if (!param || id != SPA_PARAM_Format) return;
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const int stride = s.width * 4;
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * s.height),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    pw_stream_update_params(s.stream, params, 1);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto& s = *static_cast<Source*>(data);
    if (state >= PW_STREAM_STATE_PAUSED && !s.announced) {
        s.announced = true;
        std::printf("node %u\n", pw_stream_get_node_id(s.stream));
        std::fflush(stdout);
    }
}

void onTimer(void* data, uint64_t) {
    auto& s = *static_cast<Source*>(data);
    pw_stream_trigger_process(s.stream);
}

void onInput(void* data, int fd, uint32_t mask) {
    auto& s = *static_cast<Source*>(data);
    char byte;
    if ((mask & (SPA_IO_HUP | SPA_IO_ERR)) || read(fd, &byte, 1) <= 0) pw_main_loop_quit(s.loop);
}

// A video stream that asks for this node: linked, as the session manager would.
void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto& s = *static_cast<Source*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props || !s.announced) return;
    const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    if (!mediaClass || std::strcmp(mediaClass, "Stream/Input/Video") != 0) return;
    char output[16], input[16];
    std::snprintf(output, sizeof output, "%u", pw_stream_get_node_id(s.stream));
    std::snprintf(input, sizeof input, "%u", id);
    pw_properties* link = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, output, PW_KEY_LINK_INPUT_NODE, input, nullptr);
    auto* proxy = static_cast<pw_proxy*>(pw_core_create_object(s.core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK,
                                                               &link->dict, 0));
    pw_properties_free(link);
    if (proxy) s.links.push_back(proxy);
}

} // namespace

int main(int argc, char** argv) {
    Source s;
    if (argc > 1) std::sscanf(argv[1], "%dx%d", &s.width, &s.height);
    pw_init(&argc, &argv);
    s.loop = pw_main_loop_new(nullptr);
    pw_context* context = pw_context_new(pw_main_loop_get_loop(s.loop), nullptr, 0);
    s.core = pw_context_connect(context, nullptr, 0);
    if (!s.core) {
        std::fprintf(stderr, "no PipeWire daemon\n");
        return 1;
    }
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStateChanged;
        e.param_changed = onParamChanged;
        e.process = onProcess;
        return e;
    }();
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = onGlobal;
        return e;
    }();
    s.stream = pw_stream_new(s.core, "pemmo-test-screen",
                             pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                               PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
    pw_stream_add_listener(s.stream, &s.streamListener, &streamEvents, &s);
    uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle size = SPA_RECTANGLE(uint32_t(s.width), uint32_t(s.height));
    spa_fraction rate = SPA_FRACTION(15, 1);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(s.registry, &s.registryListener, &registryEvents, &s);

    pw_loop* loop = pw_main_loop_get_loop(s.loop);
    s.timer = pw_loop_add_timer(loop, onTimer, &s);
    timespec first{0, 66'666'666}, every{0, 66'666'666};
    pw_loop_update_timer(loop, s.timer, &first, &every, false);
    s.input = pw_loop_add_io(loop, 0, SPA_IO_IN | SPA_IO_HUP | SPA_IO_ERR, false, onInput, &s);
    pw_main_loop_run(s.loop);
    for (pw_proxy* link : s.links) pw_proxy_destroy(link);
    pw_stream_destroy(s.stream);
    pw_core_disconnect(s.core);
    pw_context_destroy(context);
    pw_main_loop_destroy(s.loop);
    return 0;
}
