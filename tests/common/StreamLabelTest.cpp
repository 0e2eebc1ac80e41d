// The label of the sound streams, as the sound servers' ALSA plugins read it.
#include "common/StreamLabel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tovrik {
namespace {

// Gives nullopt for an unset variable and the value otherwise, so the checks below can tell a
// removed variable from one set to an empty string.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedStreamLabel, SetsBothServersPropertiesWhileItLives_ThenPutsBackWhatWasThere) {
    // Each role has two spellings: a lowercase one for PulseAudio and one for PipeWire, where
    // Event becomes "Notification" rather than a name of its own.
    const struct {
        MediaRole role;
        const char* pulseRole;
        const char* pipeWireRole;
    } cases[] = {
        {MediaRole::Production, "production", "Production"},
        {MediaRole::Music, "music", "Music"},
        {MediaRole::Event, "event", "Notification"},
    };
    // The roles are put back into a mixed starting state: media.role holds "phone", while
    // application.name and PIPEWIRE_PROPS are absent. After each label goes, the set value must
    // come back and the absent ones must be removed, not left empty.
    setenv("PULSE_PROP_OVERRIDE_media.role", "phone", 1);
    unsetenv("PULSE_PROP_OVERRIDE_application.name");
    unsetenv("PIPEWIRE_PROPS");
    for (const auto& c : cases) {
        {
            // The name contains double quotes, which PIPEWIRE_PROPS must carry escaped with
            // backslashes, as the expected string shows.
            const ScopedStreamLabel label(
                StreamLabel{"Tovrik \"Recorder\"", "tovrik-recorder", c.role});
            EXPECT_EQ(Variable("PULSE_PROP_OVERRIDE_application.name"), "Tovrik \"Recorder\"");
            EXPECT_EQ(Variable("PULSE_PROP_OVERRIDE_application.icon_name"), "tovrik-recorder");
            EXPECT_EQ(Variable("PULSE_PROP_OVERRIDE_media.role"), c.pulseRole);
            EXPECT_EQ(Variable("PIPEWIRE_PROPS"),
                      std::string("{ application.name = \"Tovrik \\\"Recorder\\\"\" "
                                  "application.icon-name = \"tovrik-recorder\" media.role = \"") +
                          c.pipeWireRole + "\" }");
        }
        // The inner block has ended and the label's destructor has run, so every round of the loop
        // starts from the same state.
        EXPECT_EQ(Variable("PULSE_PROP_OVERRIDE_media.role"), "phone");
        EXPECT_EQ(Variable("PULSE_PROP_OVERRIDE_application.name"), std::nullopt);
        EXPECT_EQ(Variable("PIPEWIRE_PROPS"), std::nullopt);
    }
    unsetenv("PULSE_PROP_OVERRIDE_media.role");
    {
        // With no label, nothing is set, and PIPEWIRE_PROPS stays absent.
        const ScopedStreamLabel none(std::nullopt);
        EXPECT_EQ(Variable("PIPEWIRE_PROPS"), std::nullopt);
    }
}

} // namespace
} // namespace tovrik
