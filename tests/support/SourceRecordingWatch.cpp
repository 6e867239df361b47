/*
 * Follows whether one source is running by keeping a PulseAudio context on a threaded main loop.
 * The constructor connects. Once the context is ready it subscribes to source events, and each
 * event, like the ready state itself, requests the full source list. The list callback sets
 * m_recorded from the matching source's state. A failed or lost context schedules a timer that
 * discards the old context and connects again, and m_recorded stays false until a listing says
 * otherwise.
 */
#include "support/SourceRecordingWatch.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <utility>

namespace quorvel::test {

namespace {
// How soon a connection is tried again after the server went away or was not there.
constexpr pa_usec_t kRetryDelay = 200 * PA_USEC_PER_MSEC;
} // namespace

SourceRecordingWatch::SourceRecordingWatch(QByteArray devicePath)
    : m_devicePath(std::move(devicePath)) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    pa_threaded_mainloop_set_name(m_loop, "quorvel-mic-watch");
    // connect runs with the loop's lock held, as every helper of this class expects.
    pa_threaded_mainloop_lock(m_loop);
    connect();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_start(m_loop);
}

SourceRecordingWatch::~SourceRecordingWatch() {
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // A pending retry timer is freed so its callback cannot run after this object is gone.
    if (m_retry)
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_retry);
    if (m_context) {
        // The callbacks are cleared before disconnecting so that no late state or event callback
        // reaches an object being torn down.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void SourceRecordingWatch::connect() {
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Quorvel test microphone");
    if (!m_context) {
        retryLater();
        return;
    }
    pa_context_set_state_callback(m_context, onContextState, this);
    // With NOAUTOSPAWN no server is started when none is running; the connection fails instead and
    // is tried again later.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        retryLater();
}

void SourceRecordingWatch::retryLater() {
    // The answer becomes unknown, and so false, at once, even when a retry is already pending.
    m_recorded = false;
    // Only one retry timer exists at a time, so repeated failures while one waits add nothing.
    if (m_retry)
        return;
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), kRetryDelay);
    m_retry = pa_threaded_mainloop_get_api(m_loop)->time_new(
        pa_threaded_mainloop_get_api(m_loop), &when,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata) {
            auto* self = static_cast<SourceRecordingWatch*>(userdata);
            api->time_free(event);
            self->m_retry = nullptr;
            // The old context is let go here, outside its own callbacks.
            if (self->m_context) {
                pa_context_set_state_callback(self->m_context, nullptr, nullptr);
                pa_context_set_subscribe_callback(self->m_context, nullptr, nullptr);
                pa_context_disconnect(self->m_context);
                pa_context_unref(self->m_context);
                self->m_context = nullptr;
            }
            // connect may fail again and schedule a new timer, so attempts repeat every 200 ms
            // until the server answers.
            self->connect();
        },
        this);
}

void SourceRecordingWatch::onContextState(pa_context* context, void* userdata) {
    auto* self = static_cast<SourceRecordingWatch*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        // Every change of a source, its state included, asks again; the answers come in order,
        // so the last one stands.
        pa_context_set_subscribe_callback(
            context,
            [](pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
                static_cast<SourceRecordingWatch*>(data)->askState();
            },
            self);
        if (pa_operation* operation =
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(operation);
        self->askState();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        self->retryLater();
    }
}

void SourceRecordingWatch::askState() {
    if (pa_operation* operation = pa_context_get_source_info_list(m_context, onSource, this))
        pa_operation_unref(operation);
}

void SourceRecordingWatch::onSource(pa_context*, const pa_source_info* info, int last, void* userdata) {
    auto* self = static_cast<SourceRecordingWatch*>(userdata);
    // A listing ends with a call whose last is nonzero. If the device was not seen during it, the
    // source is gone and counts as not recorded. m_found is then cleared for the next listing.
    if (last) {
        if (!self->m_found)
            self->m_recorded = false;
        self->m_found = false;
        return;
    }
    const char* device = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_STRING);
    if (device && self->m_devicePath == device) {
        self->m_found = true;
        // Only a running source counts as recorded; idle and suspended sources do not.
        self->m_recorded = info->state == PA_SOURCE_RUNNING;
    }
}

} // namespace quorvel::test
