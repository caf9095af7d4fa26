#pragma once
// The drawing device: transforms, viewport, render states and draws of
// vertex records into a back buffer, in the classic immediate-mode terms.
// Matrices are row-vector and left-handed, depth runs 0..1, front faces are
// clockwise on screen; the device maps all of it to OpenGL in one place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace plat {

class Surface;
class GlContext;
class ProgramCache;
struct ProgramKey;
struct Program;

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

// Untransformed and unlit: model-space position, normal, texture coordinates.
// The device lights it with the current material and lights.
struct D3DVERTEX {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};
static_assert(sizeof(D3DVERTEX) == 32);
static_assert(offsetof(D3DVERTEX, nx) == 12 && offsetof(D3DVERTEX, tu) == 24);

// Vertex format codes of the three records.
constexpr uint32_t D3DFVF_XYZ = 0x2, D3DFVF_XYZRHW = 0x4, D3DFVF_NORMAL = 0x10,
                   D3DFVF_RESERVED1 = 0x20,
                   D3DFVF_DIFFUSE = 0x40, D3DFVF_SPECULAR = 0x80, D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr uint32_t D3DFVF_LVERTEX =
    D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr uint32_t D3DFVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr uint32_t D3DFVF_TEX2 = 0x200, D3DFVF_TEXCOUNT_MASK = 0xF00, D3DFVF_TEXCOUNT_SHIFT = 8;
// Draw flag: records with normals are drawn with their own colours, unlit.
constexpr uint32_t D3DDP_DONOTLIGHT = 0x10;

// Where the parts of a flexible vertex record sit: position (three floats,
// or four for screen records), then in this order the optional normal,
// reserved word, diffuse, specular and up to eight coordinate pairs.
struct VertexLayout {
  uint32_t stride = 0;
  bool screen = false;
  int normal = -1, diffuse = -1, specular = -1;
  int tex[2] = {-1, -1};  // the two pairs the stages can read
};
// False for codes this device cannot draw.
bool LayoutOf(uint32_t vertexFormat, VertexLayout* out);

struct D3DCOLORVALUE {
  float r = 0, g = 0, b = 0, a = 0;
};
struct D3DVECTOR {
  float x = 0, y = 0, z = 0;
};

// A material: the colours lighting multiplies with, and the specular power.
struct D3DMATERIAL {
  uint32_t size = 80;
  D3DCOLORVALUE diffuse, ambient, specular, emissive;
  float power = 0;
  uint32_t hTexture = 0;  // kept, not used by this device
  uint32_t rampSize = 0;  // kept, not used by this device
};
static_assert(sizeof(D3DMATERIAL) == 80);

constexpr uint32_t D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3,
                   D3DLIGHT_PARALLELPOINT = 4;
constexpr uint32_t D3DLIGHT_ACTIVE = 0x1, D3DLIGHT_NO_SPECULAR = 0x2;
// A light in world space. Point and spot lights reach as far as range and
// fade by 1 / (attenuation0 + attenuation1 d + attenuation2 d^2); a spot
// has full strength inside theta, none outside phi and falls off between
// them with the falloff power.
struct D3DLIGHT2 {
  uint32_t size = 80;
  uint32_t type = D3DLIGHT_POINT;
  D3DCOLORVALUE color;
  D3DVECTOR position, direction;
  float range = 0, falloff = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
  uint32_t flags = 0;
};
static_assert(sizeof(D3DLIGHT2) == 80);
constexpr uint32_t kMaxLights = 8;

// Light states.
enum LightState : uint32_t {
  D3DLIGHTSTATE_MATERIAL = 1, D3DLIGHTSTATE_AMBIENT = 2, D3DLIGHTSTATE_COLORMODEL = 3,
  D3DLIGHTSTATE_FOGMODE = 4, D3DLIGHTSTATE_FOGSTART = 5, D3DLIGHTSTATE_FOGEND = 6,
  D3DLIGHTSTATE_FOGDENSITY = 7, D3DLIGHTSTATE_COLORVERTEX = 8,
};
constexpr uint32_t kLightStateCount = 9;
constexpr uint32_t D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;

// Texture stage states, operations and arguments.
enum TextureStageState : uint32_t {
  D3DTSS_COLOROP = 1, D3DTSS_COLORARG1 = 2, D3DTSS_COLORARG2 = 3, D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5, D3DTSS_ALPHAARG2 = 6, D3DTSS_TEXCOORDINDEX = 11, D3DTSS_ADDRESS = 12,
  D3DTSS_ADDRESSU = 13, D3DTSS_ADDRESSV = 14, D3DTSS_BORDERCOLOR = 15, D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17, D3DTSS_MIPFILTER = 18, D3DTSS_MIPMAPLODBIAS = 19,
  D3DTSS_MAXMIPLEVEL = 20, D3DTSS_MAXANISOTROPY = 21,
};
constexpr uint32_t kStageStateCount = 22;
constexpr uint32_t kMaxTextureStages = 8;  // states kept for all; two stages draw
constexpr uint32_t kDrawnTextureStages = 2;
constexpr uint32_t D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3,
                   D3DTOP_MODULATE = 4, D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6,
                   D3DTOP_ADD = 7, D3DTOP_ADDSIGNED = 8, D3DTOP_ADDSIGNED2X = 9,
                   D3DTOP_SUBTRACT = 10, D3DTOP_ADDSMOOTH = 11, D3DTOP_BLENDDIFFUSEALPHA = 12,
                   D3DTOP_BLENDTEXTUREALPHA = 13, D3DTOP_BLENDFACTORALPHA = 14,
                   D3DTOP_BLENDTEXTUREALPHAPM = 15, D3DTOP_BLENDCURRENTALPHA = 16;
constexpr uint32_t D3DTA_SELECTMASK = 0xF, D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1,
                   D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3, D3DTA_SPECULAR = 4,
                   D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20;
constexpr uint32_t D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3,
                   D3DTADDRESS_BORDER = 4;
constexpr uint32_t D3DTFG_POINT = 1, D3DTFG_LINEAR = 2, D3DTFN_POINT = 1, D3DTFN_LINEAR = 2,
                   D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3;

// Clip status: the union of the screen extents of what was drawn since it
// was last set, in viewport pixels (x, y) and depth (z).
constexpr uint32_t D3DCLIPSTATUS_STATUS = 0x1, D3DCLIPSTATUS_EXTENTS2 = 0x2,
                   D3DCLIPSTATUS_EXTENTS3 = 0x4;
struct D3DCLIPSTATUS {
  uint32_t flags = 0, status = 0;
  float minx = 0, maxx = 0, miny = 0, maxy = 0, minz = 0, maxz = 0;
};
static_assert(sizeof(D3DCLIPSTATUS) == 32);

// Sphere visibility: one word per sphere made of two-bit fields (0 inside,
// 1 crossing, 2 outside): the whole view volume in bits 0-1, then the left,
// right, top, bottom, near and far planes from bit 2 on.
constexpr uint32_t D3DVIS_INSIDE_FRUSTUM = 0, D3DVIS_INTERSECT_FRUSTUM = 1,
                   D3DVIS_OUTSIDE_FRUSTUM = 2, D3DVIS_MASK_FRUSTUM = 3;
constexpr uint32_t D3DVIS_INTERSECT_LEFT = 1 << 2, D3DVIS_OUTSIDE_LEFT = 2 << 2,
                   D3DVIS_INTERSECT_RIGHT = 1 << 4, D3DVIS_OUTSIDE_RIGHT = 2 << 4,
                   D3DVIS_INTERSECT_TOP = 1 << 6, D3DVIS_OUTSIDE_TOP = 2 << 6,
                   D3DVIS_INTERSECT_BOTTOM = 1 << 8, D3DVIS_OUTSIDE_BOTTOM = 2 << 8,
                   D3DVIS_INTERSECT_NEAR = 1 << 10, D3DVIS_OUTSIDE_NEAR = 2 << 10,
                   D3DVIS_INTERSECT_FAR = 1 << 12, D3DVIS_OUTSIDE_FAR = 2 << 12;

class VertexBuffer;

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
  D3DRENDERSTATE_TEXTUREHANDLE = 1, D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_TEXTUREMAG = 17, D3DRENDERSTATE_TEXTUREMIN = 18,
  D3DRENDERSTATE_TEXTUREMAPBLEND = 21, D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_FOGCOLOR = 34, D3DRENDERSTATE_FOGTABLEMODE = 35,
  D3DRENDERSTATE_FOGTABLESTART = 36, D3DRENDERSTATE_FOGTABLEEND = 37,
  D3DRENDERSTATE_FOGTABLEDENSITY = 38, D3DRENDERSTATE_COLORKEYENABLE = 41,
  D3DRENDERSTATE_RANGEFOGENABLE = 48, D3DRENDERSTATE_TEXTUREFACTOR = 60,
};
constexpr uint32_t D3DTBLEND_MODULATE = 2;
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
constexpr uint32_t D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
// Texture filters of the render states TEXTUREMAG and TEXTUREMIN.
constexpr uint32_t D3DFILTER_NEAREST = 1, D3DFILTER_LINEAR = 2;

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

  // Texture formats offered, in this order: 565, 1555, 4444, 8888; no palettes.
  HResult EnumTextureFormats(std::vector<PixelFormat>& out) const;
  // Binds a texture surface (its top level) to a stage; null unbinds. The
  // surface must outlive its binding or be unbound first.
  HResult SetTexture(uint32_t stage, Surface* texture);
  HResult GetTexture(uint32_t stage, Surface** out) const;
  HResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
  HResult GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const;

  // Materials by handle; the light state MATERIAL names the one in use.
  HResult CreateMaterial(uint32_t* handle);
  HResult SetMaterial(uint32_t handle, const D3DMATERIAL& material);
  HResult GetMaterial(uint32_t handle, D3DMATERIAL* out) const;
  HResult DeleteMaterial(uint32_t handle);
  HResult SetLightState(uint32_t state, uint32_t value);
  HResult GetLightState(uint32_t state, uint32_t* value) const;
  // Lights 0 .. kMaxLights-1; a light shines while its flags hold D3DLIGHT_ACTIVE.
  HResult SetLight(uint32_t index, const D3DLIGHT2& light);
  HResult GetLight(uint32_t index, D3DLIGHT2* out) const;

  HResult SetClipStatus(const D3DCLIPSTATUS& status);
  HResult GetClipStatus(D3DCLIPSTATUS* out) const;
  // Classifies spheres (world-space centres and radii) against the view
  // volume of the current transforms; one result word per sphere.
  HResult ComputeSphereVisibility(const D3DVECTOR* centers, const float* radii, uint32_t count,
                                  uint32_t flags, uint32_t* results) const;

  // A vertex buffer of count records of a flexible vertex format.
  HResult CreateVertexBuffer(uint32_t vertexFormat, uint32_t count,
                             std::unique_ptr<VertexBuffer>* out);
  HResult DrawPrimitiveVB(PrimitiveType type, VertexBuffer* buffer, uint32_t start,
                          uint32_t count, uint32_t flags = 0);
  HResult DrawIndexedPrimitiveVB(PrimitiveType type, VertexBuffer* buffer, const uint16_t* indices,
                                 uint32_t indexCount, uint32_t flags = 0);

  // Draws records of a flexible vertex format (TLVertex, LVertex, D3DVERTEX
  // and the like). Records with normals are lit unless flags hold
  // D3DDP_DONOTLIGHT.
  HResult DrawPrimitive(PrimitiveType type, uint32_t vertexFormat, const void* vertices,
                        uint32_t count, uint32_t flags = 0);
  HResult DrawIndexedPrimitive(PrimitiveType type, uint32_t vertexFormat, const void* vertices,
                               uint32_t vertexCount, const uint16_t* indices,
                               uint32_t indexCount, uint32_t flags = 0);

  // Draw calls that reached the drawing code and the primitives they made,
  // since the device was made or the counters were reset (for measuring).
  struct DrawCounters {
    uint64_t calls = 0, primitives = 0;
  };
  const DrawCounters& Counters() const { return counters_; }
  void ResetCounters() { counters_ = {}; }

  // Internal: made by DisplayDriver::CreateDevice.
  Device3D(GlContext* gl, Surface* target, Surface* depth, const DeviceDesc& hw,
           const DeviceDesc& emu);
  HResult Init();
  void ForgetTexture(const Surface* texture);  // unbinds it from every stage

 private:
  struct DrawCall {
    PrimitiveType type;
    uint32_t format;
    const uint8_t* vertices;  // CPU records (also those of a vertex buffer)
    uint32_t vertexCount;     // records the call may reach
    const uint16_t* indices;
    uint32_t indexCount;
    VertexBuffer* buffer;     // records already on the GPU, or null
    uint32_t first;           // first record drawn
    uint32_t flags;
  };
  HResult Prepare();  // binds the target and applies the states that changed
  HResult Draw(const DrawCall& call);
  void ApplyStates();
  friend class VertexBuffer;
  Matrix4 ClipMatrix() const;  // model space to GL clip space
  HResult BindTextures(ProgramKey& key);
  D3DMATERIAL CurrentMaterial() const;
  void SetLightingUniforms(const Program& program) const;
  void SetKeyUniforms(const Program& program) const;
  void AddClipExtents(const DrawCall& call, const Matrix4& all, uint32_t stride);

  DrawCounters counters_;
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
  std::array<Surface*, kMaxTextureStages> textures_{};
  std::array<std::array<uint32_t, kStageStateCount>, kMaxTextureStages> stageStates_{};
  std::array<uint32_t, kDrawnTextureStages> samplers_{};
  std::array<uint32_t, kLightStateCount> lightStates_{};
  std::map<uint32_t, D3DMATERIAL> materials_;
  uint32_t nextMaterial_ = 1;
  std::array<D3DLIGHT2, kMaxLights> lights_{};
  D3DCLIPSTATUS clipStatus_{};
};

// Records kept on the CPU and in a GL buffer; a lock hands out the CPU copy
// and the unlock sends it to the GPU.
class VertexBuffer {
 public:
  ~VertexBuffer();
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;
  HResult Lock(void** data, uint32_t* bytes);
  HResult Unlock();
  bool IsLocked() const { return locked_; }
  uint32_t Format() const { return format_; }
  uint32_t Count() const { return count_; }
  uint32_t Stride() const { return stride_; }
  // Transforms count records from src (starting at srcIndex) into this
  // buffer of screen records (from destIndex) with the device's current
  // transforms and viewport; colours and coordinates are copied, not lit.
  HResult ProcessVertices(uint32_t destIndex, uint32_t count, VertexBuffer* src,
                          uint32_t srcIndex, Device3D* device);

  // Internal: made by Device3D::CreateVertexBuffer.
  VertexBuffer(GlContext* gl, uint32_t format, uint32_t count);
  HResult Init();
  uint32_t GlName() const { return glName_; }
  const uint8_t* Data() const { return data_.data(); }

 private:
  GlContext* gl_;
  uint32_t format_, count_, stride_ = 0;
  uint32_t glName_ = 0;
  std::vector<uint8_t> data_;
  bool locked_ = false;
};

}  // namespace plat
