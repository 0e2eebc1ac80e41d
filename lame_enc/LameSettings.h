// Checking the configuration record and applying it to a LAME context. Used by
// the library's beInitStream.
#pragma once

#include "lame_enc/EncoderApi.h"

#include <lame/lame.h>

#include <cstdint>

namespace tovrik {

// Puts every field of the record into a fresh LAME context and lets LAME
// derive its parameters. Gives EncoderOk, or EncoderErrorBadFormatParameters
// for a value the stream cannot be encoded with; LAME itself would quietly
// round or replace many of them, so they are checked here first. The
// record's kind, version and size are the caller's to check.
std::uint32_t ConfigureLame(const EncoderConfig& config, lame_t lame);

} // namespace tovrik
