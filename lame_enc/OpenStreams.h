// The set of stream handles the encoder library has given out. Used by the
// library's entry points to refuse unknown handles.
#pragma once

#include "lame_enc/EncoderApi.h"

#include <mutex>
#include <unordered_set>

namespace tovrik {

// The streams this library has opened and not yet closed, so that a handle
// it never gave out, or one already closed, is refused before it is used.
class OpenStreams {
public:
    void Add(EncoderHandle stream);
    bool Contains(EncoderHandle stream) const;
    // False when the stream was not open.
    bool Remove(EncoderHandle stream);

private:
    mutable std::mutex mutex_;
    std::unordered_set<EncoderHandle> streams_;
};

} // namespace tovrik
