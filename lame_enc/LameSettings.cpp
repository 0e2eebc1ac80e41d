#include "lame_enc/LameSettings.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <limits>

namespace tovrik {
namespace {

constexpr std::array<std::uint32_t, 14> Mpeg1BitRates{32,  40,  48,  56,  64,  80,  96,
                                                      112, 128, 160, 192, 224, 256, 320};
constexpr std::array<std::uint32_t, 3> Mpeg1SampleRates{32000, 44100, 48000};
constexpr std::uint32_t Mpeg1 = 1;
constexpr std::uint32_t LameReportsMpeg1 = 1;

template <std::size_t N>
bool IsOneOf(std::uint32_t value, const std::array<std::uint32_t, N>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsTrue(std::int32_t value) {
    return value != EncoderFalse;
}

// A library must not write to its host's terminal.
void Silent(const char*, va_list) {}

bool ConfigureRates(const EncoderConfig& config, lame_t lame) {
    if (config.inputRate == 0 ||
        config.inputRate > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return false;
    if (config.mpegVersion != Mpeg1)
        return false;
    std::uint32_t outputRate = config.outputRate;
    if (outputRate == 0) {
        // Left alone, LAME resamples to a lower rate (and so to MPEG-2) at
        // low bit rates; an MPEG-1 input rate is kept as it is.
        if (IsOneOf(config.inputRate, Mpeg1SampleRates))
            outputRate = config.inputRate;
    } else if (!IsOneOf(outputRate, Mpeg1SampleRates)) {
        return false;
    }
    lame_set_num_channels(lame, 2);
    lame_set_in_samplerate(lame, static_cast<int>(config.inputRate));
    lame_set_out_samplerate(lame, static_cast<int>(outputRate));
    return true;
}

bool ConfigureMode(const EncoderConfig& config, lame_t lame) {
    if (config.mode < EncoderModeStereo || config.mode > EncoderModeMono)
        return false;
    // Mono keeps two input channels: LAME averages them.
    return lame_set_mode(lame, static_cast<MPEG_mode>(config.mode)) == 0;
}

bool ConfigureBitRates(const EncoderConfig& config, lame_t lame) {
    if (config.abrBitRate != 0) {
        const std::uint32_t meanKbps = config.abrBitRate / 1000;
        if (meanKbps < Mpeg1BitRates.front() || meanKbps > Mpeg1BitRates.back())
            return false;
        lame_set_VBR(lame, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(lame, static_cast<int>(meanKbps));
        return true;
    }
    if (!IsTrue(config.enableVbr)) {
        if (!IsOneOf(config.bitRate, Mpeg1BitRates))
            return false;
        lame_set_VBR(lame, vbr_off);
        lame_set_brate(lame, static_cast<int>(config.bitRate));
        return true;
    }
    constexpr std::int32_t NoMethod = -1;
    constexpr std::int32_t DefaultMethod = 0;
    if (config.vbrMethod != NoMethod && config.vbrMethod != DefaultMethod)
        return false;
    if (!IsOneOf(config.bitRate, Mpeg1BitRates) || !IsOneOf(config.maxBitRate, Mpeg1BitRates))
        return false;
    if (config.vbrQuality < 0 || config.vbrQuality > 9)
        return false;
    lame_set_VBR(lame, vbr_default);
    lame_set_VBR_q(lame, config.vbrQuality);
    // A minimum above the maximum is encoded as LAME encodes it: the maximum
    // governs, so every frame gets the maximum.
    const std::uint32_t minimum = std::min(config.bitRate, config.maxBitRate);
    lame_set_VBR_min_bitrate_kbps(lame, static_cast<int>(minimum));
    lame_set_VBR_max_bitrate_kbps(lame, static_cast<int>(config.maxBitRate));
    // Without this LAME goes below the minimum for near-silent frames.
    lame_set_VBR_hard_min(lame, 1);
    return true;
}

bool ConfigureFrameHeader(const EncoderConfig& config, lame_t lame) {
    constexpr std::uint32_t NoEmphasis = 0, Emphasis50_15 = 1, EmphasisCcitt = 3;
    if (config.emphasis != NoEmphasis && config.emphasis != Emphasis50_15 &&
        config.emphasis != EmphasisCcitt)
        return false;
    lame_set_emphasis(lame, static_cast<int>(config.emphasis));
    lame_set_extension(lame, IsTrue(config.privateBit));
    lame_set_error_protection(lame, IsTrue(config.crc));
    lame_set_copyright(lame, IsTrue(config.copyright));
    lame_set_original(lame, IsTrue(config.original));
    return true;
}

void ConfigureEncoding(const EncoderConfig& config, lame_t lame) {
    // The tag frame is the library's own (InfoTagEncoder), for one context
    // and for segments alike; LAME's would be a placeholder only, as LAME
    // writes to a buffer and cannot seek back.
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_disable_reservoir(lame, IsTrue(config.noBitReservoir));
    lame_set_strict_ISO(lame, IsTrue(config.strictIso) ? MDB_STRICT_ISO : MDB_DEFAULT);
    // The quality counts only when the high byte confirms the low one.
    const unsigned quality = config.quality & 0xFFu;
    const unsigned check = config.quality >> 8;
    if (check == (~quality & 0xFFu) && quality <= 9)
        lame_set_quality(lame, static_cast<int>(quality));
}

} // namespace

std::uint32_t ConfigureLame(const EncoderConfig& config, lame_t lame) {
    lame_set_errorf(lame, &Silent);
    lame_set_debugf(lame, &Silent);
    lame_set_msgf(lame, &Silent);
    constexpr std::int32_t NoPreset = -1;
    if (config.preset != NoPreset || !ConfigureRates(config, lame) ||
        !ConfigureMode(config, lame) || !ConfigureBitRates(config, lame) ||
        !ConfigureFrameHeader(config, lame))
        return EncoderErrorBadFormatParameters;
    ConfigureEncoding(config, lame);
    if (lame_init_params(lame) < 0 || lame_get_version(lame) != LameReportsMpeg1)
        return EncoderErrorBadFormatParameters;
    return EncoderOk;
}

} // namespace tovrik
