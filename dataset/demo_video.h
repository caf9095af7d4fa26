#pragma once
// The demo video of the house's screen ("start.avi") and the encoder that
// turns drawn frames and a sound into an AVI file through the ffmpeg program.
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/picture.h"
#include "dataset/sounds.h"

namespace dataset {

struct VideoClip {
  int fps = 15;
  std::vector<Picture> frames;  // all of one size
  Sound sound;                  // no samples: a file without sound
};

// A few seconds over a landscape at dusk: the sun sinks, a plane crosses,
// and a soft chord moves from the left channel to the right.
VideoClip DemoVideo();

// The clip as an AVI file image: MPEG-4 part 2 pictures and 16-bit PCM
// sound, or other codecs the ffmpeg program knows. Empty, with why, when the
// program is missing or fails.
std::vector<uint8_t> EncodeAvi(const VideoClip& clip, std::string* why,
                               const std::string& videoCodec = "mpeg4",
                               const std::string& audioCodec = "pcm_s16le");

// The same AVI image with its uncompressed 24-bit frames stored bottom row
// first (a positive height in the picture header), the way classic writers
// store them; the ffmpeg program writes them top row first. Other images
// come back unchanged.
std::vector<uint8_t> StoreBottomUp(std::vector<uint8_t> avi);

}  // namespace dataset
