// The sound servers' stream properties, set in the environment around an open.
#include "common/StreamLabel.h"

#include <cstdlib>

namespace tovrik {

namespace {

// PulseAudio's names of the roles, which its PipeWire server maps too.
const char* PulseRole(MediaRole role) {
    switch (role) {
    case MediaRole::Production:
        return "production";
    case MediaRole::Music:
        return "music";
    case MediaRole::Event:
        return "event";
    }
    return "";
}

// PipeWire's names: a PulseAudio "event" stream is a "Notification" there.
const char* PipeWireRole(MediaRole role) {
    switch (role) {
    case MediaRole::Production:
        return "Production";
    case MediaRole::Music:
        return "Music";
    case MediaRole::Event:
        return "Notification";
    }
    return "";
}

// A string of PipeWire's JSON-like property syntax.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

ScopedStreamLabel::ScopedStreamLabel(const std::optional<StreamLabel>& label) {
    if (!label)
        return;
    set("PULSE_PROP_OVERRIDE_application.name", label->ApplicationName);
    set("PULSE_PROP_OVERRIDE_application.icon_name", label->IconName);
    set("PULSE_PROP_OVERRIDE_media.role", PulseRole(label->Role));
    set("PIPEWIRE_PROPS", "{ application.name = " + Quoted(label->ApplicationName) +
                              " application.icon-name = " + Quoted(label->IconName) +
                              " media.role = " + Quoted(PipeWireRole(label->Role)) + " }");
}

ScopedStreamLabel::~ScopedStreamLabel() {
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
        if (kept->Value)
            setenv(kept->Name.c_str(), kept->Value->c_str(), 1);
        else
            unsetenv(kept->Name.c_str());
    }
}

void ScopedStreamLabel::set(const std::string& name, const std::string& value) {
    const char* previous = std::getenv(name.c_str());
    kept_.push_back({name, previous ? std::optional<std::string>(previous) : std::nullopt});
    setenv(name.c_str(), value.c_str(), 1);
}

} // namespace tovrik
