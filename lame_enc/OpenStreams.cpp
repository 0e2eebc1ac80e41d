/*
 * Every call takes the one mutex, so handles may be added, checked and removed from any thread;
 * adding a handle twice keeps one entry.
 */
#include "lame_enc/OpenStreams.h"

namespace tovrik {

void OpenStreams::Add(EncoderHandle stream) {
    const std::lock_guard lock(mutex_);
    streams_.insert(stream);
}

bool OpenStreams::Contains(EncoderHandle stream) const {
    const std::lock_guard lock(mutex_);
    return streams_.count(stream) != 0;
}

bool OpenStreams::Remove(EncoderHandle stream) {
    const std::lock_guard lock(mutex_);
    return streams_.erase(stream) != 0;
}

} // namespace tovrik
