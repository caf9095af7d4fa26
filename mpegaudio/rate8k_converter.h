// The 8 kHz output converter behind cells [0][1] and [1][1] of the decoder table.
#pragma once

#include "mpegaudio/mpeg_local.h"

int32_t InitRateConverter(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction, int32_t reserved,
                          uint32_t outputMode, int32_t frequencyLimit);
// Output kind: 1 16-bit, 2 8-bit unsigned, 3 mu-law bytes.
int32_t GetRateConverterFormat(MpegOutputFormat* out);
MpegDecodeResult DecodeRateConverted(const uint8_t* frame, uint32_t length, void* pcm);
// Convert the frame just decoded; return the bytes written.
int32_t ConvertTo16Bit(void* out);
int32_t ConvertTo8Bit(void* out);
int32_t ConvertToMuLaw(void* out);
