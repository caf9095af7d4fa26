// The video screen: opening and closing a video file, the per-frame sound
// refill and picture copy, and the screen drawn for a room object.
#include "roomview/video_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/device_objects.h"
#include "frame/device_records.h"
#include "frame/sound_manager.h"
#include "frame/texture_registry.h"
#include "platform/sys/clock.h"
#include "roomview/room_viewer.h"

int gVideoOpen = 0;

namespace {

constexpr char kScreenTexture[] = "videotex.bmp";
// The screen's size in house units (a 4:3 picture), centred on the
// object's point and standing a little before it, facing +z.
constexpr float kScreenWidth = 0.9f, kScreenHeight = 0.675f, kScreenFront = 0.06f;

}  // namespace

VideoTexture* TheVideoTexture() {
  return dynamic_cast<VideoTexture*>(gRoomViewer.modelTable[0]);
}

VideoTexture::VideoTexture() {
  // Bounds of the screen quad, for the visibility test and picking.
  boundsMin = {-kScreenWidth / 2, -kScreenHeight / 2, kScreenFront};
  boundsMax = {kScreenWidth / 2, kScreenHeight / 2, kScreenFront};
  centre = {0.0f, 0.0f, kScreenFront};
  radius = 0.6f;
}

// The named slots belong to the sound manager, which may be gone by now at
// program exit: only the file is let go here.
VideoTexture::~VideoTexture() = default;

plat::Surface* VideoTexture::ScreenSurface() const { return GetTextureByName(kScreenTexture); }

bool VideoTexture::SoundReady() const {
  // The buffers are the named slots' own: a scene teardown that emptied the
  // slots takes them away from under an open video.
  const auto& slots = gSoundManager.namedBuffers;
  return audioStream && gSoundManager.directSound && leftBuffer && rightBuffer &&
         slots.size() > static_cast<size_t>(kVideoRightSlot) &&
         slots[kVideoLeftSlot].get() == leftBuffer && slots[kVideoRightSlot].get() == rightBuffer;
}

void VideoTexture::ClearScreen() {
  // Opaque black, also where the texture keeps an alpha channel.
  if (plat::Surface* s = ScreenSurface()) s->ColorFill(nullptr, s->Format().aMask);
}

int VideoTexture::Open(const char* fileName) {
  std::string why;
  std::unique_ptr<plat::VideoFile> file =
      fileName ? plat::VideoFile::Open(fileName, &why) : nullptr;
  if (!file) {
    if (fileName) std::fprintf(stderr, "%s\n", why.c_str());
    // Nothing plays: the screen shows blank.
    if (!media) ClearScreen();
    return 1;
  }
  if (media) Close();
  media = std::move(file);
  videoStream = media->HasVideo() ? media.get() : nullptr;
  audioStream = media->HasAudio() ? media.get() : nullptr;
  if (videoStream) videoInfo = media->Video();
  if (audioStream) {
    audioInfo = media->Audio();
    audioFormat = audioInfo.format;
    if (plat::SoundDevice* device = gSoundManager.directSound.get()) {
      // One second of one channel per buffer, refilled half by half.
      const uint32_t sampleBytes = audioFormat.bitsPerSample / 8u;
      bufferBytes = std::max(audioFormat.samplesPerSec * sampleBytes & ~3u, 64u);
      readBuffer.assign(bufferBytes, 0);
      plat::WaveFormat mono = audioFormat;
      mono.channels = 1;
      mono.blockAlign = static_cast<uint16_t>(audioFormat.blockAlign / audioFormat.channels);
      mono.avgBytesPerSec = audioFormat.avgBytesPerSec / audioFormat.channels;
      const uint8_t silenceByte = audioFormat.bitsPerSample == 8 ? 0x80 : 0;
      const std::vector<uint8_t> silence(bufferBytes, silenceByte);
      auto make = [&]() {
        std::unique_ptr<plat::SoundBuffer> b =
            device->CreateStaticBuffer(mono, silence.data(), silence.size(), true);
        if (b) {
          plat::Sound3DParameters p;
          p.minDistance = 3.0f;
          p.maxDistance = 300.0f;
          p.mode = plat::DS3DMODE_NORMAL;
          p.position = {kVideoSoundX, kVideoSoundY, kVideoSoundZ};
          b->SetAllParameters(p, plat::DS3D_IMMEDIATE);
        }
        return b;
      };
      auto& slots = gSoundManager.namedBuffers;
      if (slots.size() < static_cast<size_t>(kNamedSlotCount)) slots.resize(kNamedSlotCount);
      slots[kVideoLeftSlot] = make();
      slots[kVideoRightSlot] = make();
      leftBuffer = slots[kVideoLeftSlot].get();
      rightBuffer = slots[kVideoRightSlot].get();
    }
  }
  startTick_ = plat::TickCount();
  startTime = static_cast<double>(startTick_) * 0.001;
  audioPosition = 0;
  fillState = 0;
  lastFrame = -1;  // frame 0 shows at the first update
  gVideoOpen = 1;
  ClearScreen();
  // A file needs both a picture and a sound.
  if (!videoStream || !audioStream) {
    std::fprintf(stderr, "%s: %s\n", fileName,
                 videoStream ? "has no sound that can be played"
                             : "has no picture that can be decoded");
    Close();
  }
  return 0;
}

int VideoTexture::Close() {
  if (!media) return 1;
  videoStream = audioStream = nullptr;
  media.reset();
  auto& slots = gSoundManager.namedBuffers;
  for (int slot : {kVideoLeftSlot, kVideoRightSlot})
    if (slots.size() > static_cast<size_t>(slot)) slots[slot].reset();
  leftBuffer = rightBuffer = nullptr;
  readBuffer.clear();
  bufferBytes = 0;
  gVideoOpen = 0;
  return 0;
}

void VideoTexture::FillHalf(int half) {
  const uint32_t halfBytes = bufferBytes / 2;
  const uint32_t sampleBytes = audioFormat.bitsPerSample / 8u;
  const int64_t chunk = static_cast<int64_t>(halfBytes / sampleBytes);
  const int64_t got = audioStream->ReadAudio(audioPosition, chunk, readBuffer.data(),
                                             readBuffer.size());
  // Past the end of the track the rest of the half is silence, not what the
  // half held before.
  std::vector<uint8_t> left(halfBytes, audioFormat.bitsPerSample == 8 ? 0x80 : 0);
  std::vector<uint8_t> right = left;
  if (audioFormat.channels == 2) {
    for (int64_t i = 0; i < got; ++i) {
      const uint8_t* frame = readBuffer.data() + i * 2 * sampleBytes;
      std::memcpy(left.data() + i * sampleBytes, frame, sampleBytes);
      std::memcpy(right.data() + i * sampleBytes, frame + sampleBytes, sampleBytes);
    }
  } else {
    std::memcpy(left.data(), readBuffer.data(), static_cast<size_t>(got) * sampleBytes);
    std::memcpy(right.data(), readBuffer.data(), static_cast<size_t>(got) * sampleBytes);
  }
  const size_t at = half == 0 ? 0 : halfBytes;
  leftBuffer->Write(at, left.data(), halfBytes);
  rightBuffer->Write(at, right.data(), halfBytes);
  audioPosition += static_cast<uint32_t>(chunk);
  // The track grows while its decoding goes on; it loops once its length is known.
  audioInfo.length = audioStream->Audio().length;
  if (audioStream->AudioComplete() && audioPosition >= static_cast<uint64_t>(audioInfo.length))
    audioPosition = 0;
}

bool VideoTexture::FirstChunkReady() const {
  const uint32_t sampleBytes = audioFormat.bitsPerSample / 8u;
  const int64_t chunk = static_cast<int64_t>(bufferBytes / 2 / sampleBytes);
  return audioStream->AudioComplete() || audioStream->Audio().length >= chunk;
}

int VideoTexture::Update() {
  if (!media) return 1;
  if (SoundReady()) {
    const uint32_t half = bufferBytes / 2;
    uint32_t play = 0;
    leftBuffer->GetCurrentPosition(&play);
    if (fillState == 0) {
      if (!FirstChunkReady()) {
        // The sound is still being decoded (a matter of milliseconds): the
        // picture waits with it, so that the two start together.
        startTick_ = plat::TickCount();
        startTime = static_cast<double>(startTick_) * 0.001;
        return 0;
      }
      audioPosition = 0;
      FillHalf(0);
      leftBuffer->SetCurrentPosition(0);
      rightBuffer->SetCurrentPosition(0);
      leftBuffer->Play(true);
      rightBuffer->Play(true);
      fillState = 2;
    } else if (fillState == 1 && play > half) {
      FillHalf(0);
      fillState = 2;
    } else if (fillState == 2 && play < half) {
      FillHalf(1);
      fillState = 1;
    }
  }
  if (!videoStream || !screenDrawn) return 0;
  // The frame due: whole milliseconds since the start, counted across the
  // clock's wrap, so that a frame due at a whole millisecond is not missed by
  // a rounding.
  const uint32_t nowTick = plat::TickCount();
  const uint64_t elapsed = static_cast<uint32_t>(nowTick - startTick_);
  int64_t frame = static_cast<int64_t>(elapsed * videoInfo.rate / (1000ull * videoInfo.scale));
  if (frame == lastFrame) return 0;
  if (frame >= videoInfo.length || frame < 0) {
    // The end (or a clock that went back): picture and sound start again,
    // the picture with its first frame, due now.
    fillState = 0;
    audioPosition = 0;
    startTick_ = nowTick;
    startTime = static_cast<double>(nowTick) * 0.001;
    frame = 0;
  }
  lastFrame = static_cast<int32_t>(std::min<int64_t>(frame, INT32_MAX));
  const uint16_t* pixels = videoStream->Frame(videoInfo.start + frame);
  if (!pixels) {
    // A file that holds fewer frames than its head claims: the reader has
    // found its real end, where the video now restarts.
    videoInfo.length = std::min(videoInfo.length, videoStream->Video().length);
    return plat::E_FAIL;
  }
  plat::Surface* s = ScreenSurface();
  plat::LockedRect locked;
  if (!s || plat::Failed(s->Lock(nullptr, &locked))) return plat::E_FAIL;
  CopyFrameToSurface(pixels, videoInfo.width, videoInfo.height, s, locked);
  s->Unlock();
  ++framesShown;
  return 0;
}

plat::HResult VideoTexture::DrawFor(plat::Device3D* device, RoomObject*) {
  screenDrawn = 1;
  // The part of the texture the frame covers while a video plays, else the
  // whole texture.
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  const plat::Surface* s = ScreenSurface();
  if (s && videoStream && s->Width() > 0 && s->Height() > 0) {
    const float w = static_cast<float>(s->Width()), h = static_cast<float>(s->Height());
    const float fw = std::min<float>(static_cast<float>(videoInfo.width), w);
    const float fh = std::min<float>(static_cast<float>(videoInfo.height), h);
    u0 = std::floor((w - fw) / 2) / w, u1 = u0 + fw / w;
    v0 = std::floor((h - fh) / 2) / h, v1 = v0 + fh / h;
  }
  const float x = kScreenWidth / 2, y = kScreenHeight / 2, z = kScreenFront;
  // The picture faces +z, and shows on the back too whichever way the
  // object turns.
  const plat::D3DVERTEX vertices[8] = {
      {x, y, z, 0, 0, 1, u0, v0},   {-x, y, z, 0, 0, 1, u1, v0},
      {-x, -y, z, 0, 0, 1, u1, v1}, {x, -y, z, 0, 0, 1, u0, v1},
      {-x, y, z, 0, 0, -1, u0, v0}, {x, y, z, 0, 0, -1, u1, v0},
      {x, -y, z, 0, 0, -1, u1, v1}, {-x, -y, z, 0, 0, -1, u0, v1}};
  const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  // A screen gives its own light.
  plat::D3DMATERIAL glow;
  MakeColourMaterial(glow, 1.0f, 1.0f, 1.0f);
  glow.emissive = {0.85f, 0.85f, 0.85f, 1.0f};
  device->SetMaterial(gSharedMaterialHandle, glow);
  device->SetTexture(0, GetTextureByName(kScreenTexture));
  return device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, vertices, 8,
                                      indices, 12);
}
