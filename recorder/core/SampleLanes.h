// A Block's samples as short vectors, for the per-Block loops that must run
// at memory speed (the extremes scan, the means, the DC correction). Uses
// the vector extension of GCC and Clang, which the compilers turn into SIMD
// instructions at any optimisation level. Lane k of a vector holds the left
// channel when k is even, the right when odd.
#pragma once

#include "recorder/core/global.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tovrik {

// The audio is little-endian 16-bit and is worked on in place.
static_assert(std::endian::native == std::endian::little, "samples are read in place");

inline constexpr std::size_t VectorSamples = 8;
using SampleVector = std::int16_t __attribute__((vector_size(2 * VectorSamples)));
// The same bytes as four frames, the left sample in the low half of each.
using FrameVector = std::int32_t __attribute__((vector_size(2 * VectorSamples)));
using UnsignedFrameVector = std::uint32_t __attribute__((vector_size(2 * VectorSamples)));

inline constexpr std::size_t VectorBytes = sizeof(SampleVector);
inline constexpr std::size_t SamplesPerBlock = 2 * std::size_t{FramesPerBlock};
// Whole vectors of a Block; the samples after them (two frames) make the
// tail, whose sample k belongs to lane k.
inline constexpr std::size_t BlockVectors = SamplesPerBlock / VectorSamples;
inline constexpr std::size_t TailSamples = SamplesPerBlock % VectorSamples;
inline constexpr std::size_t TailOffset = BlockVectors * VectorBytes;
static_assert(VectorSamples % 2 == 0 && TailSamples % 2 == 0, "lanes keep their channel");

// One vector of either kind from bytes of any alignment; StoreFrames writes
// frames back.
template <class Vector> Vector LoadVector(const std::uint8_t* bytes) {
    Vector vector;
    std::memcpy(&vector, bytes, VectorBytes);
    return vector;
}

inline void StoreFrames(std::uint8_t* bytes, FrameVector frames) {
    std::memcpy(bytes, &frames, VectorBytes);
}

// The left and right samples of four frames, widened to 32 bits, and back.
inline FrameVector LeftSamples(FrameVector frames) {
    return (FrameVector)((UnsignedFrameVector)frames << 16) >> 16;
}

inline FrameVector RightSamples(FrameVector frames) {
    return frames >> 16;
}

inline FrameVector JoinFrames(FrameVector left, FrameVector right) {
    return (FrameVector)(((UnsignedFrameVector)right << 16) | ((UnsignedFrameVector)left & 0xFFFF));
}

} // namespace tovrik
