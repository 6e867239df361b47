#include "platform/audio/PulseAudioServer.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace quorvel {

namespace {

struct Lookup {
    bool done = false;
    std::optional<QString> name;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* lookup = static_cast<Lookup*>(userdata);
    if (info && info->default_source_name && *info->default_source_name)
        lookup->name = QString::fromUtf8(info->default_source_name);
    lookup->done = true;
}

void onContextState(pa_context* context, void* userdata) {
    auto* lookup = static_cast<Lookup*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation* operation = pa_context_get_server_info(context, onServerInfo, lookup))
            pa_operation_unref(operation);
        else
            lookup->done = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        lookup->done = true;
        break;
    default:
        break;
    }
}

} // namespace

std::optional<QString> PulseAudioServer::defaultSourceName(std::chrono::milliseconds timeout) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return std::nullopt;
    Lookup lookup;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Quorvel");
    if (context) {
        pa_context_set_state_callback(context, onContextState, &lookup);
        // NOAUTOSPAWN: asking which source is the default must never start a sound server.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            while (!lookup.done && std::chrono::steady_clock::now() < deadline) {
                if (pa_mainloop_prepare(loop, 50'000) < 0 || pa_mainloop_poll(loop) < 0 ||
                    pa_mainloop_dispatch(loop) < 0)
                    break;
            }
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
        }
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return lookup.done ? lookup.name : std::nullopt;
}

} // namespace quorvel
