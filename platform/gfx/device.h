#pragma once
// The drawing device: transforms, viewport, render states and draws of
// vertex records into a back buffer, in the classic immediate-mode terms.
// Matrices are row-vector and left-handed, depth runs 0..1, front faces are
// clockwise on screen; the device maps all of it to OpenGL in one place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace plat {

class Surface;
class GlContext;
class ProgramCache;

struct Matrix4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
static_assert(sizeof(Matrix4) == 64);
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);  // a then b (row vectors)

// Transformed and lit: screen position, reciprocal w, colours, texture coordinates.
struct TLVertex {
  float sx, sy, sz, rhw;
  uint32_t color, specular;
  float tu, tv;
};
static_assert(sizeof(TLVertex) == 32);
static_assert(offsetof(TLVertex, color) == 16 && offsetof(TLVertex, tu) == 24);

// Lit: model-space position, a reserved word, colours, texture coordinates.
struct LVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t color, specular;
  float tu, tv;
};
static_assert(sizeof(LVertex) == 32);
static_assert(offsetof(LVertex, color) == 16 && offsetof(LVertex, tu) == 24);

// Vertex format codes of the two records.
constexpr uint32_t D3DFVF_XYZ = 0x2, D3DFVF_XYZRHW = 0x4, D3DFVF_RESERVED1 = 0x20,
                   D3DFVF_DIFFUSE = 0x40, D3DFVF_SPECULAR = 0x80, D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr uint32_t D3DFVF_LVERTEX =
    D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

enum PrimitiveType : uint32_t {
  D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6,
};

enum TransformState : uint32_t { D3DTRANSFORMSTATE_WORLD = 1, D3DTRANSFORMSTATE_VIEW = 2,
                                 D3DTRANSFORMSTATE_PROJECTION = 3 };

// Render states the device honours so far; the rest are stored and read back.
enum RenderState : uint32_t {
  D3DRENDERSTATE_ZENABLE = 7, D3DRENDERSTATE_FILLMODE = 8, D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_ZWRITEENABLE = 14, D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_SRCBLEND = 19, D3DRENDERSTATE_DESTBLEND = 20, D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23, D3DRENDERSTATE_ALPHAREF = 24, D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26, D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_SPECULARENABLE = 29,
};
constexpr uint32_t kRenderStateCount = 256;
constexpr uint32_t D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
constexpr uint32_t D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
                   D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7,
                   D3DCMP_ALWAYS = 8;
constexpr uint32_t D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3,
                   D3DBLEND_INVSRCCOLOR = 4, D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6,
                   D3DBLEND_DESTALPHA = 7, D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9,
                   D3DBLEND_INVDESTCOLOR = 10, D3DBLEND_SRCALPHASAT = 11;
constexpr uint32_t D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;

// The viewport with its clip volume: clip x runs from clipX over clipWidth to
// the viewport's left and right edge, clip y from clipY down over clipHeight
// to its top and bottom edge, z from minZ to maxZ.
struct Viewport2 {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float clipX = -1.0f, clipY = 1.0f, clipWidth = 2.0f, clipHeight = 2.0f;
  float minZ = 0.0f, maxZ = 1.0f;
};

constexpr uint32_t D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2;

class Device3D {
 public:
  ~Device3D();
  Device3D(const Device3D&) = delete;
  Device3D& operator=(const Device3D&) = delete;

  HResult GetCaps(DeviceDesc* hardware, DeviceDesc* emulation) const;
  Surface* RenderTarget() const { return target_; }
  Surface* DepthBuffer() const { return depth_; }

  HResult SetViewport(const Viewport2& viewport);
  const Viewport2& GetViewport() const { return viewport_; }
  // Clears rectangles of the render target (none: the viewport).
  HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z);

  HResult SetTransform(TransformState which, const Matrix4& matrix);
  HResult GetTransform(TransformState which, Matrix4* out) const;
  HResult SetRenderState(uint32_t state, uint32_t value);
  HResult GetRenderState(uint32_t state, uint32_t* value) const;

  HResult BeginScene();
  HResult EndScene();
  bool InScene() const { return inScene_; }

  // Draws TLVertex or LVertex records (by their format code).
  HResult DrawPrimitive(PrimitiveType type, uint32_t vertexFormat, const void* vertices,
                        uint32_t count, uint32_t flags = 0);
  HResult DrawIndexedPrimitive(PrimitiveType type, uint32_t vertexFormat, const void* vertices,
                               uint32_t vertexCount, const uint16_t* indices,
                               uint32_t indexCount, uint32_t flags = 0);

  // Internal: made by DisplayDriver::CreateDevice.
  Device3D(GlContext* gl, Surface* target, Surface* depth, const DeviceDesc& hw,
           const DeviceDesc& emu);
  HResult Init();

 private:
  HResult Prepare();  // binds the target and applies the states that changed
  HResult Draw(PrimitiveType type, uint32_t vertexFormat, const void* vertices,
               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
  void ApplyStates();

  GlContext* gl_;
  Surface* target_;
  Surface* depth_;
  DeviceDesc hardware_, emulation_;
  Viewport2 viewport_;
  Matrix4 world_, view_, projection_;
  std::array<uint32_t, kRenderStateCount> states_{};
  std::array<uint32_t, kRenderStateCount> applied_{};
  bool statesDirty_ = true;
  bool everApplied_ = false;
  bool inScene_ = false;
  uint32_t framebuffer_ = 0;
  uint32_t vertexArray_ = 0;
  uint32_t vertexBuffer_ = 0, indexBuffer_ = 0;
  size_t vertexBufferSize_ = 0, indexBufferSize_ = 0;
  std::unique_ptr<ProgramCache> programs_;
};

}  // namespace plat
