// How the programs name their sound streams for the desktop's sound server.
// Used by the recorder's PortAudio wave devices and the board's player.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovrik {

// What a stream is for, in the sound server's terms.
enum class MediaRole { Production, Music, Event };

// The program and purpose a stream is shown with in the desktop's volume
// control, which also keeps each one's volume by them.
struct StreamLabel {
    std::string ApplicationName; // "Tovrik Recorder"
    std::string IconName;        // the desktop entry's icon
    MediaRole Role = MediaRole::Production;
};

// Labels the sound streams that PortAudio opens while it lives. PortAudio
// reaches a sound server through ALSA's plugins, which read the label from
// the environment when a stream opens: libpulse from PULSE_PROP_OVERRIDE_<key>
// (the PulseAudio plugin, which names its client "ALSA plug-in [program]"
// itself, so a plain PULSE_PROP_<key> would not win), PipeWire from
// PIPEWIRE_PROPS (pipewire-alsa). The
// variables are set for the object's life only and then put back as they
// were, so that programs started later do not take the label for theirs.
// Create it on the thread that opens the stream, around the open and start.
class ScopedStreamLabel {
public:
    explicit ScopedStreamLabel(const std::optional<StreamLabel>& label);
    ~ScopedStreamLabel();
    ScopedStreamLabel(const ScopedStreamLabel&) = delete;
    ScopedStreamLabel& operator=(const ScopedStreamLabel&) = delete;

private:
    struct Kept {
        std::string Name;
        std::optional<std::string> Value;
    };
    void set(const std::string& name, const std::string& value);

    std::vector<Kept> kept_;
};

} // namespace tovrik
