// WAVE images: the RIFF chunk walk, the file read and the load into a sound
// buffer, from the program's resources or from the wav folder.
#include <cstdio>
#include <cstring>

#include "frame/sound_manager.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/embedded_resources.h"
#include "platform/sys/paths.h"

namespace {

// Sounds are short effects; a larger file is not one of ours.
constexpr size_t kMaxWaveFileBytes = 64u << 20;
// The fields up to and including blockAlign take 2 + 2 + 4 + 4 + 2 = 14 bytes; bitsPerSample comes
// after them.
constexpr uint32_t kMinFormatBytes = 14;
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 200000;

// Compares exactly four bytes, so the caller must know that four are there, and the blank in "fmt
// " counts.
bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

void Say(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

// Reads the fields in their stored order. The caller has checked for at least 14 bytes; anything
// after the first 16 is ignored.
plat::WaveFormat ReadFormat(const uint8_t* chunk, uint32_t size) {
  plat::ByteReader r(chunk, size);
  plat::WaveFormat f;
  r.ReadU16(f.formatTag);
  r.ReadU16(f.channels);
  r.ReadU32(f.samplesPerSec);
  r.ReadU32(f.avgBytesPerSec);
  r.ReadU16(f.blockAlign);
  r.ReadU16(f.bitsPerSample);  // absent from a 14-byte record: stays 0
  return f;
}

}  // namespace

// Clears the outputs, then walks the chunks from offset 12 until everything asked for is found; an
// output passed as null is not looked for. The data pointer points into image, so image must
// outlive its use. A failure can leave format already filled, for example when only the data chunk
// is missing.
int ParseWave(const uint8_t* image, size_t imageSize, plat::WaveFormat* format,
              const uint8_t** data, uint32_t* dataSize, std::string* why) {
  if (format) *format = plat::WaveFormat{};
  if (data) *data = nullptr;
  if (dataSize) *dataSize = 0;
  if (!image || imageSize < 12 || !IsId(image, "RIFF") || !IsId(image + 8, "WAVE")) {
    Say(why, "not a RIFF WAVE image");
    return 0;
  }
  uint32_t riffSize = 0;
  plat::ByteReader(image + 4, 4).ReadU32(riffSize);
  // The RIFF size counts from byte 8 and includes the four bytes of "WAVE", hence the minimum of
  // 4. The subtraction cannot wrap because imageSize is at least 12 here. Bytes after the RIFF
  // part are allowed and ignored.
  if (riffSize < 4 || riffSize > imageSize - 8) {
    Say(why, "the RIFF size (" + std::to_string(riffSize) + " bytes) does not fit the " +
                 std::to_string(imageSize) + " bytes there are");
    return 0;
  }
  const size_t end = 8 + size_t{riffSize};
  bool wantFormat = format != nullptr, wantData = data != nullptr || dataSize != nullptr;
  size_t at = 12;
  // A tail of fewer than eight bytes cannot hold a chunk header and simply ends the walk.
  while (at + 8 <= end) {
    uint32_t size = 0;
    plat::ByteReader(image + at + 4, 4).ReadU32(size);
    const size_t body = at + 8;
    // Compared with the room left rather than by adding to body, so a huge size cannot overflow
    // the sum; the loop condition keeps end - body from going below zero.
    if (size > end - body) {
      Say(why, "the \"" + std::string(reinterpret_cast<const char*>(image + at), 4) +
                   "\" chunk of " + std::to_string(size) + " bytes runs past the end of the image");
      return 0;
    }
    // The first chunk of each kind wins and the two may come in either order; later duplicates are
    // skipped like unknown chunks.
    if (wantFormat && IsId(image + at, "fmt ")) {
      if (size < kMinFormatBytes) {
        Say(why, "the \"fmt \" chunk is shorter than 14 bytes");
        return 0;
      }
      *format = ReadFormat(image + body, size);
      wantFormat = false;
    } else if (wantData && IsId(image + at, "data")) {
      if (data) *data = image + body;
      if (dataSize) *dataSize = size;
      wantData = false;
    }
    if (!wantFormat && !wantData) return 1;
    // A 5-byte chunk at 12 has its body at 20, so the next header is at 20 + 5 + 1 = 26.
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  Say(why, wantFormat ? "there is no \"fmt \" chunk" : "there is no \"data\" chunk");
  return 0;
}

// On success data points into view, so the caller must keep view alive and unchanged while using
// it.
int MapWaveFile(const char* fileName, plat::WaveFormat* format, const uint8_t** data,
                uint32_t* dataSize, std::vector<uint8_t>* view, std::string* why) {
  if (!fileName || !view) return 0;
  view->clear();
  if (!plat::FileExists(fileName)) {
    Say(why, "the file is missing");
    return 0;
  }
  if (!plat::ReadWholeFile(fileName, *view, kMaxWaveFileBytes)) {
    Say(why, "the file cannot be read or is larger than 64 MB");
    return 0;
  }
  if (view->empty()) {
    Say(why, "the file is empty");
    return 0;
  }
  return ParseWave(view->data(), view->size(), format, data, dataSize, why);
}

// Returns an empty string for a format that can be played, otherwise the reason it cannot.
std::string CheckWaveFormat(const plat::WaveFormat& f) {
  if (f.formatTag != plat::WAVE_FORMAT_PCM)
    return "format " + std::to_string(f.formatTag) + " is not PCM";
  if (f.channels == 0) return "it has no channels";
  if (f.channels > 2) return std::to_string(f.channels) + " channels (one or two are taken)";
  // A 14-byte format record arrives here with 0 bits and is refused.
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
    return std::to_string(f.bitsPerSample) + "-bit samples (8 or 16 are taken)";
  if (f.samplesPerSec < kMinRate || f.samplesPerSec > kMaxRate)
    return "a rate of " + std::to_string(f.samplesPerSec) + " Hz";
  // 16-bit stereo must have 2 * 16 / 8 = 4 bytes per block.
  if (f.blockAlign != f.channels * f.bitsPerSample / 8)
    return "a block size of " + std::to_string(f.blockAlign) + " bytes for " +
           std::to_string(f.channels) + " channels of " + std::to_string(f.bitsPerSample) +
           " bits";
  return {};
}

// An embedded resource takes precedence over a file of the same name, and a damaged resource fails
// the load without trying the file.
std::unique_ptr<plat::SoundBuffer> LoadWave(plat::SoundDevice* device, const char* name,
                                            std::string* why) {
  if (!device || !name) return nullptr;
  plat::WaveFormat format;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // Declared at this level because, for a file, data points into it and must still be valid when
  // the buffer is created.
  std::vector<uint8_t> view;
  if (const plat::EmbeddedResource* r = plat::FindEmbeddedResource("WAVE", name)) {
    if (!ParseWave(r->data, r->size, &format, &data, &size, why)) return nullptr;
  } else if (!MapWaveFile(name, &format, &data, &size, &view, why)) {
    return nullptr;
  }
  if (const std::string bad = CheckWaveFormat(format); !bad.empty()) {
    Say(why, "unsupported: " + bad);
    return nullptr;
  }
  // Less than one block is not even one sample per channel, as with 3 bytes of 16-bit stereo,
  // which needs 4.
  if (size < format.blockAlign) {
    Say(why, "it holds no samples");
    return nullptr;
  }
  plat::SoundResult result = plat::kSoundOk;
  auto buffer = device->CreateStaticBuffer(format, data, size, true, &result);
  if (!buffer) Say(why, "the sound device refused it (error " + std::to_string(result) + ")");
  return buffer;
}
