/* The stream interface of the lame_enc encoder library: a configuration
 * record and four C entry points. The recorder loads the library by name and
 * looks the entry points up, so this header is the whole contract between
 * the two. Input is always 16-bit interleaved stereo; every function returns
 * EncoderOk (0) on success or one of the error codes below. */
#ifndef TOVRIK_LAME_ENC_ENCODER_API_H
#define TOVRIK_LAME_ENC_ENCODER_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    EncoderOk = 0,
    EncoderErrorBadFormat = 1,           /* unknown configuration kind, version or size */
    EncoderErrorBadFormatParameters = 2, /* a value the encoder cannot use */
    EncoderErrorNoMoreHandles = 3,
    EncoderErrorBadHandle = 4,
    EncoderErrorBufferTooSmall = 5
};

/* The configuration kind of the LAME record; the only kind accepted. */
#define EncoderConfigLame 256u
#define EncoderConfigVersion 1u
#define EncoderConfigSize 331u

/* Channel modes. */
enum {
    EncoderModeStereo = 0,
    EncoderModeJointStereo = 1,
    EncoderModeDualChannel = 2,
    EncoderModeMono = 3
};

/* Truth values of the record. */
#define EncoderTrue (-1)
#define EncoderFalse 0

/* The configuration record: 331 bytes, byte-packed, little-endian. */
#pragma pack(push, 1)
typedef struct EncoderConfig {
    uint32_t kind;        /* EncoderConfigLame */
    uint32_t version;     /* EncoderConfigVersion */
    uint32_t size;        /* EncoderConfigSize */
    uint32_t inputRate;   /* Hz */
    uint32_t outputRate;  /* Hz; 0 lets the encoder decide */
    int32_t mode;         /* EncoderMode... */
    uint32_t bitRate;     /* kbit/s; with VBR the lowest bit rate */
    uint32_t maxBitRate;  /* kbit/s; the highest bit rate with VBR */
    int32_t preset;       /* -1: no preset */
    uint32_t mpegVersion; /* 1: MPEG-1 */
    uint32_t psychoModel; /* not used by this encoder */
    uint32_t emphasis;    /* 0 none, 1 50/15 microseconds, 3 CCITT J.17 */
    int32_t privateBit;   /* the truth values hold EncoderTrue or EncoderFalse */
    int32_t crc;
    int32_t copyright;
    int32_t original;
    int32_t writeVbrHeader; /* an info tag frame at the start: see beInfoTag */
    int32_t enableVbr;
    int32_t vbrQuality;  /* 0 best .. 9 fastest */
    uint32_t abrBitRate; /* bit/s for average bit rate; 0 off */
    int32_t vbrMethod;   /* -1 none, 0 default */
    int32_t noBitReservoir;
    int32_t strictIso;
    uint16_t quality; /* low byte the quality 0..9, high byte its complement; else default */
    uint8_t reserved[237];
} EncoderConfig;
#pragma pack(pop)

typedef struct EncoderStream* EncoderHandle;

#define LAME_ENC_EXPORT __attribute__((visibility("default")))

/* Opens a stream. On success samplesPerChunk is the number of 16-bit values
 * (left and right counted separately) to hand in per call, and
 * outputBufferSize the output buffer each call needs. */
typedef uint32_t (*BeInitStream)(const EncoderConfig* config, uint32_t* samplesPerChunk,
                                 uint32_t* outputBufferSize, EncoderHandle* stream);
/* Encodes `samples` 16-bit values (at most samplesPerChunk); the encoded
 * bytes are placed in output and counted in outputBytes. */
typedef uint32_t (*BeEncodeChunk)(EncoderHandle stream, uint32_t samples, const int16_t* input,
                                  uint8_t* output, uint32_t* outputBytes);
/* Flushes the stream: the remaining encoded bytes go to output. */
typedef uint32_t (*BeDeinitStream)(EncoderHandle stream, uint8_t* output, uint32_t* outputBytes);
/* Releases the stream. */
typedef uint32_t (*BeCloseStream)(EncoderHandle stream);
/* After the flush, for a stream whose record asked for the VBR header: the
 * info tag frame (Xing or Info with LAME's extension: frame and byte counts,
 * seek table, encoder delay and padding, CRCs) to write over the first
 * frame of the file, which until then is a silent frame of the same size.
 * outputBytes is 0 for a stream without the tag. */
typedef uint32_t (*BeInfoTag)(EncoderHandle stream, uint8_t* output, uint32_t* outputBytes);

LAME_ENC_EXPORT uint32_t beInitStream(const EncoderConfig* config, uint32_t* samplesPerChunk,
                                      uint32_t* outputBufferSize, EncoderHandle* stream);
LAME_ENC_EXPORT uint32_t beEncodeChunk(EncoderHandle stream, uint32_t samples, const int16_t* input,
                                       uint8_t* output, uint32_t* outputBytes);
LAME_ENC_EXPORT uint32_t beDeinitStream(EncoderHandle stream, uint8_t* output,
                                        uint32_t* outputBytes);
LAME_ENC_EXPORT uint32_t beCloseStream(EncoderHandle stream);
LAME_ENC_EXPORT uint32_t beInfoTag(EncoderHandle stream, uint8_t* output, uint32_t* outputBytes);

#ifdef __cplusplus
}
static_assert(sizeof(EncoderConfig) == EncoderConfigSize, "the record is 331 bytes");
#endif

#endif
