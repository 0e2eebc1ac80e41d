// What the desktop's sound server says about the default capture device,
// asked through libpulse with a bounded wait.
#include "recorder/platform/SoundServer.h"

#include "recorder/platform/PortAudioWaveIn.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <memory>

namespace tovrik {

namespace {

using Clock = std::chrono::steady_clock;

struct Answer {
    bool done = false;
    std::optional<std::string> text;
};

// One private main loop and context; the connection ends with the object.
class ServerSession {
public:
    explicit ServerSession(Clock::time_point deadline) : deadline_(deadline) {
        loop_ = pa_mainloop_new();
        if (!loop_)
            return;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tovrik Recorder");
        if (context_ &&
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    ~ServerSession() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_mainloop_free(loop_);
    }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    bool ready() {
        return context_ && runUntil([this] {
                   const pa_context_state_t state = pa_context_get_state(context_);
                   return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
               }) &&
               pa_context_get_state(context_) == PA_CONTEXT_READY;
    }

    // Waits for an answer to an operation; false when it did not come in time.
    bool await(pa_operation* operation, const Answer& answer) {
        if (!operation)
            return false;
        const bool answered = runUntil([&] {
            return answer.done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
        });
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return answered && answer.done;
    }

    pa_context* context() { return context_; }

private:
    template <typename Condition> bool runUntil(Condition condition) {
        while (!condition()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    Clock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

} // namespace

std::optional<std::string> DefaultSourceDescription(std::chrono::milliseconds timeout) {
    ServerSession session(Clock::now() + timeout);
    if (!session.ready())
        return std::nullopt;

    Answer sourceName;
    const auto onServerInfo = [](pa_context*, const pa_server_info* info, void* data) {
        auto& answer = *static_cast<Answer*>(data);
        if (info && info->default_source_name)
            answer.text = info->default_source_name;
        answer.done = true;
    };
    if (!session.await(pa_context_get_server_info(session.context(), onServerInfo, &sourceName),
                       sourceName) ||
        !sourceName.text)
        return std::nullopt;

    Answer description;
    const auto onSourceInfo = [](pa_context*, const pa_source_info* info, int endOfList,
                                 void* data) {
        auto& answer = *static_cast<Answer*>(data);
        if (endOfList) {
            answer.done = true;
            return;
        }
        if (info && info->description)
            answer.text = info->description;
    };
    if (!session.await(pa_context_get_source_info_by_name(
                           session.context(), sourceName.text->c_str(), onSourceInfo, &description),
                       description))
        return std::nullopt;
    return description.text;
}

std::string CaptureDeviceName(const std::optional<std::string>& serverDescription,
                              std::size_t characters) {
    if (!serverDescription || serverDescription->empty())
        return "default";
    return cutUtf8(*serverDescription, characters);
}

} // namespace tovrik
