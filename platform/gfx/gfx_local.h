#pragma once
// Local to platform/gfx: the OpenGL side of drivers, surfaces and devices.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/gfx/device.h"
#include "platform/gfx/display_driver.h"
#include "platform/gfx/surface.h"

struct SDL_Window;

namespace plat {

// What GPU-backed surfaces call for their pixels and for showing a frame.
class SurfaceBackend {
 public:
  virtual ~SurfaceBackend() = default;
  virtual HResult Download(Surface& surface, std::vector<uint8_t>& pixels, int32_t pitch) = 0;
  virtual HResult Upload(Surface& surface, const std::vector<uint8_t>& pixels, int32_t pitch) = 0;
  virtual HResult Present(Surface& source, const Rect& sourceRect, Surface& primary,
                          const Rect& destRect) = 0;
  virtual void Forget(Surface& surface) = 0;
};

// The GL context of one window, the storage of its surfaces and the copy to
// the screen. The context's framebuffer orientation is the classic one: row 0
// is the top of every render target (clip origin upper left).
class GlContext final : public SurfaceBackend {
 public:
  static std::unique_ptr<GlContext> Create(SDL_Window* window, bool software, HResult* error);
  ~GlContext() override;

  void MakeCurrent();
  SDL_Window* Window() const { return window_; }
  const std::string& Renderer() const { return renderer_; }
  GLint MaxTextureSize() const { return maxTextureSize_; }

  // Storage for a render target (colour texture) or a z-buffer (renderbuffer).
  HResult Allocate(Surface& surface);
  // A GL texture with room for every level of the chain, filled from its pixels.
  HResult AllocateTexture(Surface& top);
  void Adopt(Surface& surface);
  HResult NewTexture(const Surface& surface, uint32_t levels, bool nearest, GLuint* out);
  // The RGBA copy of a colour-keyed texture without alpha, made or refreshed
  // when its key or pixels changed (see keyed_textures.cpp).
  HResult KeyedTexture(Surface& top, GLuint* out);
  // Devices hear of textures that go, so no stage keeps a dangling binding.
  void AddDevice(Device3D* device) { devices_.insert(device); }
  void RemoveDevice(Device3D* device) { devices_.erase(device); }  // surface joins the lost-surface bookkeeping
  void MarkAllLost();
  void RestoreAll();

  // Screen geometry of the primary: its size, and where it sits on the window.
  void SetScreen(uint32_t width, uint32_t height, bool exclusive);
  uint32_t ScreenWidth() const { return screenWidth_; }
  uint32_t ScreenHeight() const { return screenHeight_; }

  HResult Download(Surface& surface, std::vector<uint8_t>& pixels, int32_t pitch) override;
  HResult Upload(Surface& surface, const std::vector<uint8_t>& pixels, int32_t pitch) override;
  HResult Present(Surface& source, const Rect& sourceRect, Surface& primary,
                  const Rect& destRect) override;
  void Forget(Surface& surface) override;

  // Test hook: keep a copy of each presented window picture (top row first,
  // 0xAARRGGBB words).
  void SetCapture(bool on) { capture_ = on; }
  bool ReadPresented(std::vector<uint32_t>& pixels, int& width, int& height);

 private:
  GlContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::string renderer_;
  GLint maxTextureSize_ = 0;
  uint32_t screenWidth_ = 0, screenHeight_ = 0;
  bool exclusive_ = false;
  GLuint readFramebuffer_ = 0;
  std::set<Surface*> surfaces_;
  std::set<Device3D*> devices_;
  bool capture_ = false;
  std::vector<uint32_t> presented_;
  int presentedWidth_ = 0, presentedHeight_ = 0;
};

// One colour channel of a pixel layout: its mask, the shift to its lowest
// bit and its largest value (all 0 for a channel the layout lacks).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
};
inline Channel ChannelOf(uint32_t mask) {
  if (!mask) return {};
  const int shift = __builtin_ctz(mask);
  return {mask, shift, mask >> shift};
}

// A keyed picture as 0xAARRGGBB texels: alpha 0 and the mean colour of the
// unkeyed neighbours where the key matches, alpha 255 elsewhere.
std::vector<uint32_t> KeyedTexels(const uint8_t* pixels, int32_t pitch, uint32_t width,
                                  uint32_t height, PixelLayout layout, const ColorKey& key);

// GL formats of a surface layout.
struct GlFormat {
  GLenum internalFormat, format, type;
};
bool GlFormatOf(PixelLayout layout, GlFormat& out);

// GLSL programs chosen by the state that matters, built once and kept.
enum class VertexKind : uint8_t { kTransformed, kLit, kUnlit };  // TLVertex, LVertex, D3DVERTEX
enum class FogKind : uint8_t { kNone, kVertexDepth, kVertexRange, kTable, kFromSpecular };

struct StageKey {
  uint8_t colorOp = 1, colorArg1 = 0, colorArg2 = 0;  // D3DTOP_DISABLE ends the cascade
  uint8_t alphaOp = 1, alphaArg1 = 0, alphaArg2 = 0;
  uint8_t coordIndex = 0;  // which coordinate pair the stage samples (0 or 1)
  uint8_t textured = 0;    // a texture is bound
  uint8_t colorKey = 0;    // its keyed texels are left out: 1 by colour, 2 by the copy's alpha
  bool operator==(const StageKey&) const = default;
};

struct ProgramKey {
  VertexKind vertex = VertexKind::kLit;
  bool specular = false;
  bool flat = false;         // colours of the first vertex only
  FogKind fog = FogKind::kNone;
  uint8_t alphaFunc = 8;     // D3DCMP_ALWAYS: no test
  std::array<StageKey, kDrawnTextureStages> stages{};
  bool operator==(const ProgramKey&) const = default;
  std::string Bytes() const;
  void BytesInto(std::string& out) const;
};

struct Program {
  GLuint name = 0;
  GLint matrix = -1;       // model to clip, row-vector layout
  GLint screenToClip = -1; // x scale, y scale, x offset, y offset for screen records
  GLint pixelOffset = -1;  // half-pixel shift in clip units
  GLint modelView = -1;    // model to view space, for lighting and fog
  GLint normalMatrix = -1;
  GLint material = -1;     // diffuse, ambient, specular, emissive (vec4 each)
  GLint power = -1;
  GLint ambient = -1;
  GLint lightCount = -1;
  GLint lights = -1;       // five vec4 per light, see programs.cpp
  GLint fog = -1;          // start, end, 1 / (end - start)
  GLint fogColor = -1;
  GLint alphaRef = -1;
  GLint factor = -1;
  GLint samplers[kDrawnTextureStages] = {-1, -1};
  GLint keyLow[kDrawnTextureStages] = {-1, -1};
  GLint keyHigh[kDrawnTextureStages] = {-1, -1};
};

class ProgramCache {
 public:
  ~ProgramCache();
  const Program* Get(const ProgramKey& key, std::string* error);

 private:
  std::unordered_map<std::string, Program> programs_;
  std::string lookup_;
};

}  // namespace plat
