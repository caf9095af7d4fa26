// The WAVE reader: chunks found in any order, and every lying or damaged
// image refused with a reason, from a file or the program's resources.
#include <gtest/gtest.h>

#include <cstring>

#include "dataset/generate.h"
#include "platform/sys/embedded_resources.h"
#include "tests/frame/sound/sound_fixture.h"

namespace {

// Writes in the little-endian order of WAVE files: 11025 (0x2B11) becomes 11 2B. It overwrites in
// place without a bounds check, so b must already reach at + 1.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low byte first, like PutU16: 201 becomes C9 00 00 00. The four bytes must already exist.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Appends id, size and body. The size leaves out the pad byte that keeps the next chunk on an even
// offset: a body of 7 bytes is recorded as 7 but takes 4 + 4 + 7 + 1 = 16. The RIFF size at offset
// 4 is not updated; the caller sets it when all chunks are in.
void AddChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body) {
  b.insert(b.end(), id, id + 4);
  const size_t at = b.size();
  b.resize(at + 4);
  PutU32(b, at, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}

// A mono 16-bit image at 22050 Hz: "fmt " (16 bytes) at 12, "data" (200
// bytes) at 36, its samples from 44.
std::vector<uint8_t> GoodWave() { return dataset::EncodeWave(SteadyNoise(100.0 / 22050)); }

// One way to spoil a good image, shared by the parser test and the file loading test. spoil edits
// the image in place and is a plain function pointer, so its lambdas cannot capture anything.
struct BadWave {
  const char* name;
  void (*spoil)(std::vector<uint8_t>&);
  const char* reason;  // part of the message
  bool parses;         // the chunks are found; the format is what is refused
};

// Offsets patched in GoodWave's 244 bytes: 4 RIFF size, 16 format size, 20 format tag, 22
// channels, 24 rate, 32 block size, 34 bits per sample, 40 data size. A data size of 201 is one
// byte too many; 0xFFFFFFF8 plus an 8-byte chunk header wraps to 0 in 32 bits, so a careless
// bounds check would pass it. A data size of 1 fits the image but is less than one 2-byte sample.
const BadWave kBadWaves[] = {
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "empty", false},
    {"not RIFF", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "RIFX", 4); }, "not a RIFF",
     false},
    {"not WAVE", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "AVI ", 4); },
     "not a RIFF", false},
    {"truncated inside the samples", [](std::vector<uint8_t>& b) { b.resize(100); },
     "RIFF size", false},
    {"truncated inside the format", [](std::vector<uint8_t>& b) { b.resize(20); }, "RIFF size",
     false},
    {"RIFF size past the end", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0x7FFFFFF0u); },
     "RIFF size", false},
    {"data chunk size past the end", [](std::vector<uint8_t>& b) { PutU32(b, 40, 201); },
     "\"data\" chunk of 201 bytes runs past", false},
    {"data chunk size near 4 GB", [](std::vector<uint8_t>& b) { PutU32(b, 40, 0xFFFFFFF8u); },
     "runs past", false},
    {"format chunk size past the end", [](std::vector<uint8_t>& b) { PutU32(b, 16, 5000); },
     "\"fmt \" chunk of 5000 bytes runs past", false},
    {"format chunk too short", [](std::vector<uint8_t>& b) { PutU32(b, 16, 12); },
     "shorter than 14", false},
    {"no data chunk", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 36, "junk", 4); },
     "no \"data\" chunk", false},
    {"no format chunk", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 12, "junk", 4); },
     "no \"fmt \" chunk", false},
    {"zero channels", [](std::vector<uint8_t>& b) { PutU16(b, 22, 0); }, "no channels", true},
    {"six channels", [](std::vector<uint8_t>& b) { PutU16(b, 22, 6); }, "6 channels", true},
    {"0 Hz", [](std::vector<uint8_t>& b) { PutU32(b, 24, 0); }, "rate of 0 Hz", true},
    {"4 GHz", [](std::vector<uint8_t>& b) { PutU32(b, 24, 0xFFFFFFFFu); }, "rate of", true},
    {"compressed format", [](std::vector<uint8_t>& b) { PutU16(b, 20, 2); }, "format 2 is not PCM",
     true},
    {"float samples", [](std::vector<uint8_t>& b) { PutU16(b, 20, 3); }, "format 3 is not PCM",
     true},
    {"24-bit samples", [](std::vector<uint8_t>& b) { PutU16(b, 34, 24); }, "24-bit", true},
    {"block size lies", [](std::vector<uint8_t>& b) { PutU16(b, 32, 7); }, "block size of 7",
     true},
    {"no samples", [](std::vector<uint8_t>& b) { PutU32(b, 40, 1); }, "no samples", true},
};

TEST(ParseWave, FindsTheChunksInAnyOrderAndSkipsTheOthers) {
  // A padded odd-sized chunk first, then data before fmt.
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  AddChunk(b, "LIST", std::vector<uint8_t>(7, 'x'));
  AddChunk(b, "data", {1, 2, 3, 4});
  // The shortest record accepted: tag, channels, rate, bytes a second and block size take 14
  // bytes, without the bits per sample.
  std::vector<uint8_t> fmt(14);
  PutU16(fmt, 0, 1);
  PutU16(fmt, 2, 2);
  PutU32(fmt, 4, 11025);
  PutU32(fmt, 8, 11025 * 2);
  PutU16(fmt, 12, 2);
  AddChunk(b, "fmt ", fmt);
  // Patched last, when the length is final. The RIFF size does not count its own first 8 bytes: 62
  // - 8 = 54.
  PutU32(b, 4, static_cast<uint32_t>(b.size() - 8));

  plat::WaveFormat f;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ParseWave(b.data(), b.size(), &f, &data, &size), 1);
  EXPECT_EQ(f.formatTag, 1);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samplesPerSec, 11025u);
  EXPECT_EQ(f.blockAlign, 2);
  EXPECT_EQ(f.bitsPerSample, 0) << "a 14-byte record has no sample size";
  // data points into the image itself. 12 bytes of RIFF header, 16 of padded LIST chunk and 8 of
  // data chunk header put it at offset 36.
  EXPECT_EQ(data, b.data() + 12 + 8 + 8 + 8);
  EXPECT_EQ(size, 4u);

  // Only what is asked for is looked for: the data alone needs no format.
  std::vector<uint8_t> noFormat(b.begin(), b.begin() + 40);
  // The cut at 40 falls right after the 4 data bytes at 36, so the image stays well formed once
  // its RIFF size says 32.
  PutU32(noFormat, 4, static_cast<uint32_t>(noFormat.size() - 8));
  EXPECT_EQ(ParseWave(noFormat.data(), noFormat.size(), nullptr, &data, &size), 1);
  EXPECT_EQ(ParseWave(noFormat.data(), noFormat.size(), &f, &data, &size), 0);
  // f still held 2 channels from the first parse, so the 0 shows that a failed call does not leave
  // old values behind.
  EXPECT_EQ(f.channels, 0) << "outputs are cleared";
}

TEST(ParseWave, RefusesLyingAndDamagedImages) {
  for (const BadWave& c : kBadWaves) {
    SCOPED_TRACE(c.name);
    // A fresh image for each case, so that one case's damage does not carry over to the next.
    std::vector<uint8_t> b = GoodWave();
    // Cases that shrink b leave its old allocation in place, where a read past the new end could
    // go unnoticed; hence the copy below.
    c.spoil(b);
    plat::WaveFormat f;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    std::string why;
    // An exact copy: a read past its end is a sanitizer finding.
    std::vector<uint8_t> exact(b);
    const int parsed = ParseWave(exact.data(), exact.size(), &f, &data, &size, &why);
    EXPECT_EQ(parsed, c.parses ? 1 : 0) << why;
    // For images that parse, just the bounds of the samples are checked here. Their reasons come
    // from the format check and are compared in the LoadWave test.
    if (parsed) {
      EXPECT_GE(data, exact.data());
      EXPECT_LE(data + size, exact.data() + exact.size());
    } else if (!exact.empty()) {
      // The empty image is excused from this check; its reason is compared in the LoadWave test.
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
  }
}

using LoadWaveTest = SoundFixture;

TEST_F(LoadWaveTest, EveryBadFileIsRefusedWithItsReasonAndTheRestStillLoad) {
  WriteSteadyRows();
  // Init is needed for its device, which LoadWave takes to create buffers.
  gSoundManager.Init(nullptr);
  plat::SoundDevice* device = gSoundManager.directSound.get();
  ASSERT_NE(device, nullptr);
  for (const BadWave& c : kBadWaves) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = GoodWave();
    c.spoil(b);
    // The same name is rewritten for each case; opening it for writing drops the previous
    // contents.
    WriteFile("wav/bad.wav", b);
    std::string why;
    EXPECT_EQ(LoadWave(device, "wav\\bad.wav", &why), nullptr);
    // Here the reason is required in each case, whether the image fails in its chunks or in its
    // format.
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::string why;
  EXPECT_EQ(LoadWave(device, "wav\\missing.wav", &why), nullptr);
  EXPECT_EQ(why, "the file is missing");
  WriteFile("wav/good.wav", GoodWave());
  // The name differs from the file on disk in case and uses a backslash, and still has to find
  // wav/good.wav.
  EXPECT_NE(LoadWave(device, "WAV\\Good.WAV", &why), nullptr) << why;
}

TEST_F(LoadWaveTest, ADamagedRowFileLeavesThatRowSilentAndTheSceneGoesOn) {
  WriteSteadyRows();
  std::vector<uint8_t> b = GoodWave();
  // Claims 100000 bytes of samples where the image holds 200.
  PutU32(b, 40, 100000);
  // Has to come after WriteSteadyRows, which writes a good file under the same name.
  WriteFile("wav/tkbz.wav", b);
  // The capture must start before Init, because the message is printed while the rows load.
  testing::internal::CaptureStderr();
  gSoundManager.Init(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("sound: wav\\tkbz.wav: the \"data\" chunk of 100000 bytes runs past the end "
                     "of the image; that sound stays silent"),
            std::string::npos)
      << err;
  ASSERT_EQ(gSoundManager.rowBuffers.size(), 4u);
  EXPECT_EQ(gSoundManager.rowBuffers[1][0], nullptr);
  EXPECT_NE(gSoundManager.rowBuffers[0][0], nullptr);
  EXPECT_NE(gSoundManager.rowBuffers[2][0], nullptr);
  // The damaged row still exists, so playing it is accepted and simply makes no sound.
  EXPECT_EQ(gSoundManager.PlayAt(1, 0, 0, 0), 0);
}

TEST_F(LoadWaveTest, TheDataSetsSoundsAndTheBuiltInOneLoadAsOneChannel) {
  // The set is written into the fixture's folder, which is also the current folder, so the
  // relative names below resolve to it.
  ASSERT_TRUE(dataset::GenerateDataSet(folder_.string(), nullptr).size() > 0);
  const plat::EmbeddedResource* r = plat::FindEmbeddedResource("WAVE", "plane.wav");
  ASSERT_NE(r, nullptr);
  for (const char* name : {"wav\\tkkp.wav", "wav\\tkbz.wav", "wav\\fjfs.wav", "plane.wav"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> view;
    plat::WaveFormat f;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (std::strcmp(name, "plane.wav") == 0)
      ASSERT_EQ(ParseWave(r->data, r->size, &f, &data, &size), 1);
    else
      ASSERT_EQ(MapWaveFile(name, &f, &data, &size, &view), 1);
    // An empty string means the format is accepted; otherwise it would hold the reason for
    // refusal.
    EXPECT_EQ(CheckWaveFormat(f), "");
    EXPECT_EQ(f.bitsPerSample, 16);
    // size is in bytes, so at 16 bits this asks for more than 11025 samples.
    EXPECT_GT(size, 22050u);
  }
  gSoundManager.Init(nullptr);
  // Init does not fail over a sound it cannot load, so the buffers themselves have to be checked.
  for (int row = 0; row < 4; ++row) EXPECT_NE(gSoundManager.rowBuffers[row][0], nullptr) << row;
}

}  // namespace
