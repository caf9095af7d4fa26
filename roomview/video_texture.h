#pragma once
// The house's video screen: a video file played into the screen's texture
// ("videotex.bmp") in step with the wall clock, its sound through two
// positioned sound buffers (left and right channel) refilled half by half.
// It lives in slot 0 of the viewer's model table; a room object of kind 0
// draws the screen through it, which marks the picture for refreshing.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/sound/sound.h"
#include "platform/video/video_file.h"
#include "roomview/static_mesh.h"

// 1 while a video file is open.
extern int gVideoOpen;

// Where the video's sound buffers stand until a screen object carries them.
constexpr float kVideoSoundX = 1370.0f, kVideoSoundY = 0.0f, kVideoSoundZ = -1335.0f;
// The named sound slots of the left and right buffers.
constexpr int kVideoLeftSlot = 1, kVideoRightSlot = 2;

class VideoTexture : public StaticMesh {
 public:
  VideoTexture();
  ~VideoTexture() override;

  // Opens a file and starts it. 0, or 1 when the file cannot be opened (the
  // screen then shows blank and nothing else changes). A file without a
  // decodable picture or without sound is closed again at once.
  int Open(const char* fileName);
  // 0, or 1 when no file is open.
  int Close();
  // Once per house frame: refills the sound and shows the frame of the
  // clock. 0; 1 when no file is open; E_FAIL when the frame cannot be had or
  // the screen's texture cannot be reached.
  int Update();

  // The screen of a room object of kind 0: a 4:3 picture with the texture,
  // centred on the object's point. Marks the picture to refresh this frame.
  plat::HResult DrawFor(plat::Device3D* device, RoomObject* object) override;

  // The screen's texture surface, or null while the texture is not loaded.
  plat::Surface* ScreenSurface() const;

  // Seconds (wall clock) at which frame 0 was due.
  double startTime = 0;
  uint32_t audioPosition = 0;
  // 0 before the first fill; 1 the first half is refilled next, 2 the second.
  int32_t fillState = 0;
  int32_t lastFrame = 0;
  // The open file; videoStream and audioStream point into it while it has
  // that stream (the frame decoder is the file's own).
  std::unique_ptr<plat::VideoFile> media;
  plat::VideoFile* videoStream = nullptr;
  plat::VideoFile* audioStream = nullptr;
  plat::VideoStreamInfo videoInfo;
  plat::WaveFormat audioFormat;
  plat::AudioStreamInfo audioInfo;
  // The named slots own the buffers; each is its own 3D interface.
  plat::SoundBuffer* leftBuffer = nullptr;
  plat::SoundBuffer* rightBuffer = nullptr;
  std::vector<uint8_t> readBuffer;
  uint32_t bufferBytes = 0;
  int32_t screenDrawn = 0;
  // Frames copied into the texture (tools, tests).
  int64_t framesShown = 0;

 private:
  bool SoundReady() const;
  // The sound decoded far enough for the first half-buffer.
  bool FirstChunkReady() const;
  void FillHalf(int half);
  void ClearScreen();
  uint32_t startTick_ = 0;  // startTime in clock milliseconds
};

// Copies a frame of 16-bit 5-5-5 pixels (top row first) into a locked
// surface, the two centred on each other: the middle of a larger frame, or
// the whole frame in the middle of a larger surface. Pixels are converted
// into the surface's format.
void CopyFrameToSurface(const uint16_t* frame, int width, int height, plat::Surface* surface,
                        const plat::LockedRect& locked);

// The video texture of the viewer's model slot 0.
VideoTexture* TheVideoTexture();
