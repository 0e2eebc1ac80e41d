// The sound server's default source, followed through libpulse with bounded
// waits on the caller's thread.
#include "recorder/platform/SoundServer.h"

#include "recorder/platform/PortAudioWaveIn.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

namespace tovrik {

// One main loop and context, subscribed to the server's and the sources'
// changes; the connection ends with the object.
struct DefaultSourceWatch::Connection {
    // A null loop leaves context null too, so good() and ready() stay false and the watch treats
    // the server as absent.
    Connection() {
        loop = pa_mainloop_new();
        if (!loop)
            return;
        context = pa_context_new(pa_mainloop_get_api(loop), "Tovrik Recorder");
        // NOAUTOSPAWN keeps libpulse from starting a server. A connect that fails at once drops
        // the context; one still pending is settled by the wait in connect().
        if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            pa_context_unref(context);
            context = nullptr;
        }
    }
    ~Connection() {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool good() const { return context && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); }
    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Runs the loop until condition holds or the deadline passes; false when
    // it did not come true.
    template <typename Condition> bool runUntil(Condition condition, Clock::time_point deadline) {
        // The wait is in microseconds: with a 500 ms deadline and 200 ms gone, prepare lets the
        // poll block at most 300000.
        while (!condition()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            // A failed context would never make the condition true, so the wait ends early instead
            // of running out the deadline.
            if (left.count() <= 0 || !good())
                return false;
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    // Dispatches whatever has arrived, without waiting.
    void takeIn() {
        // With a zero block argument, iterate returns how many sources it dispatched; the loop
        // stops at 0, when nothing is pending, or on an error.
        while (good() && pa_mainloop_iterate(loop, 0, nullptr) > 0) {
        }
    }

    void subscribe() {
        pa_context_set_subscribe_callback(
            context,
            [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data) {
                // Any server or source event only marks the description stale; it is read again in
                // the next description().
                static_cast<Connection*>(data)->stale = true;
            },
            this);
        if (pa_operation* operation =
                pa_context_subscribe(context,
                                     static_cast<pa_subscription_mask_t>(
                                         PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
                                     nullptr, nullptr))
            pa_operation_unref(operation);
    }

    // Asks for the default source's name, then for its description.
    bool readDescription(Clock::time_point deadline) {
        // Cleared before asking, so an event that arrives during the read marks it stale again and
        // is not lost.
        stale = false;
        answered = false;
        sourceName.reset();
        track(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto& self = *static_cast<Connection*>(data);
                if (info && info->default_source_name)
                    self.sourceName = info->default_source_name;
                self.answered = true;
            },
            this));
        if (!runUntil([this] { return answered; }, deadline))
            return false;
        // No default source is a valid answer: current becomes empty and the read counts as done.
        if (!sourceName) {
            current.reset();
            return true;
        }
        answered = false;
        found.reset();
        track(pa_context_get_source_info_by_name(
            context, sourceName->c_str(),
            [](pa_context*, const pa_source_info* info, int endOfList, void* data) {
                auto& self = *static_cast<Connection*>(data);
                // The callback runs once for the matching source and once more with endOfList set;
                // answered waits for that last call.
                if (endOfList) {
                    self.answered = true;
                    return;
                }
                if (info && info->description)
                    self.found = info->description;
            },
            this));
        if (!runUntil([this] { return answered; }, deadline))
            return false;
        // found stays empty when the source vanished between the two questions, which also clears
        // current.
        current = found;
        return true;
    }

    // Operations are answered through the callbacks; the handle is not needed.
    static void track(pa_operation* operation) {
        if (operation)
            pa_operation_unref(operation);
    }

    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // A change was announced since the description was read.
    bool stale = true;
    bool answered = false;
    std::optional<std::string> sourceName;
    std::optional<std::string> found;
    std::optional<std::string> current;
};

DefaultSourceWatch::DefaultSourceWatch(std::chrono::milliseconds answerTimeout,
                                       std::chrono::milliseconds reconnectInterval)
    : answerTimeout_(answerTimeout), reconnectInterval_(reconnectInterval) {}

DefaultSourceWatch::~DefaultSourceWatch() = default;

void DefaultSourceWatch::connect() {
    const Clock::time_point now = Clock::now();
    // Limits attempts to one per reconnectInterval; the first call always tries because
    // lastAttempt_ is still empty.
    if (lastAttempt_ && now - *lastAttempt_ < reconnectInterval_)
        return;
    // Recorded before trying, so a server that hangs until the timeout also waits out the
    // interval.
    lastAttempt_ = now;
    auto connection = std::make_unique<Connection>();
    // A connection that is not ready within answerTimeout is discarded here, and connection_ stays
    // null.
    if (!connection->runUntil([&] { return connection->ready(); }, now + answerTimeout_))
        return;
    // stale starts true, so the first description() after subscribing reads the description.
    connection->subscribe();
    connection_ = std::move(connection);
}

std::optional<std::string> DefaultSourceWatch::description() {
    // Dispatching first lets pending events set stale and lets a lost server show up as not ready
    // before the connection is used.
    if (connection_)
        connection_->takeIn();
    if (!connection_ || !connection_->ready()) {
        connection_.reset();
        connect();
    }
    if (!connection_)
        return std::nullopt;
    if (connection_->stale && !connection_->readDescription(Clock::now() + answerTimeout_)) {
        // A server that stops answering is dropped and looked for again.
        connection_.reset();
        return std::nullopt;
    }
    // Without a change event, the description read last is returned without asking the server.
    return connection_->current;
}

std::string CaptureDeviceName(const std::optional<std::string>& serverDescription,
                              std::size_t characters) {
    // An empty description is treated like none.
    if (!serverDescription || serverDescription->empty())
        return "default";
    return cutUtf8(*serverDescription, characters);
}

} // namespace tovrik
