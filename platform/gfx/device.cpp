/*
 * Carries out Direct3D-style immediate-mode drawing with OpenGL. The setters for states,
 * transforms and viewport just record values; Clear and Draw pass them to GL when needed. The four
 * Draw* entry points check their arguments and pack a DrawCall for Draw, which validates it, calls
 * Prepare and ApplyStates, picks a shader program from a key built out of the current states, sets
 * its uniforms and then feeds it the vertices. Init has to succeed before anything is drawn, as it
 * makes the GL objects and the program cache, and Draw also needs an open scene, which Clear does
 * not.
 */
#include "platform/gfx/device.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

// These source factors set both sides of the blend at once. ApplyStates replaces them with an
// ordinary pair before BlendOf sees them.
constexpr uint32_t D3DBLEND_BOTHSRCALPHA = 12, D3DBLEND_BOTHINVSRCALPHA = 13;

GLenum CompareOf(uint32_t f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    // Covers D3DCMP_ALWAYS and also values outside the enumeration, which SetRenderState lets
    // through.
    default: return GL_ALWAYS;
  }
}

GLenum BlendOf(uint32_t b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    // Covers D3DBLEND_ONE as well as values without a case of their own.
    default: return GL_ONE;
  }
}

GLenum ModeOf(PrimitiveType t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
  }
  // Reached when a caller casts an unknown number to the type; Draw turns it into
  // DDERR_INVALIDPARAMS.
  return GL_INVALID_ENUM;
}

// Points, lines or triangles that n vertices (or indices) make.
uint64_t PrimitivesOf(PrimitiveType t, uint32_t n) {
  // Leftover vertices make nothing: 5 vertices are one triangle as a list but three as a strip or
  // fan. The result feeds the counters and does not limit what GL draws.
  switch (t) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2;
    case D3DPT_LINESTRIP: return n > 1 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST: return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n > 2 ? n - 2 : 0;
  }
  return 0;
}

}  // namespace

// Plain row-by-column product a * b. With the row vectors used here, a acts first and b second.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

Device3D::Device3D(GlContext* gl, Surface* target, Surface* depth, const DeviceDesc& hw,
                   const DeviceDesc& emu)
    : gl_(gl), target_(target), depth_(depth), hardware_(hw), emulation_(emu) {
  // Depth testing starts switched on exactly when the device was given a depth surface.
  states_[D3DRENDERSTATE_ZENABLE] = depth ? 1 : 0;
  states_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
  states_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  states_[D3DRENDERSTATE_ZWRITEENABLE] = 1;
  states_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  states_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  states_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  states_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  states_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  states_[D3DRENDERSTATE_SPECULARENABLE] = 1;
  states_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
  states_[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
  states_[D3DRENDERSTATE_FOGCOLOR] = 0;
  states_[D3DRENDERSTATE_FOGTABLEMODE] = D3DFOG_NONE;
  const float one = 1.0f;
  // States are kept as 32-bit integers, so float states are stored by their bit pattern. Draw
  // copies them back the same way; a numeric cast would turn 1.0 into the integer 1.
  std::memcpy(&states_[D3DRENDERSTATE_FOGTABLEEND], &one, 4);
  std::memcpy(&states_[D3DRENDERSTATE_FOGTABLEDENSITY], &one, 4);
  states_[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
    auto& st = stageStates_[i];
    // Stage 0 multiplies its texture with the current colour and takes alpha from the texture
    // alone; the later stages start disabled.
    st[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage begins with the coordinate pair of its own number. Draw overrides this for
    // records that have no second pair.
    st[D3DTSS_TEXCOORDINDEX] = i;
    st[D3DTSS_ADDRESS] = st[D3DTSS_ADDRESSU] = st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    st[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    st[D3DTSS_MINFILTER] = D3DTFN_POINT;
    st[D3DTSS_MIPFILTER] = D3DTFP_NONE;
  }
  lightStates_[D3DLIGHTSTATE_COLORMODEL] = D3DCOLOR_RGB;
  lightStates_[D3DLIGHTSTATE_FOGMODE] = D3DFOG_NONE;
  // Lit records that carry colours light with them in place of the
  // material's diffuse and specular colours.
  lightStates_[D3DLIGHTSTATE_COLORVERTEX] = 1;
  std::memcpy(&lightStates_[D3DLIGHTSTATE_FOGEND], &one, 4);
  std::memcpy(&lightStates_[D3DLIGHTSTATE_FOGDENSITY], &one, 4);
  viewport_.width = target->Width();
  viewport_.height = target->Height();
}

Device3D::~Device3D() {
  gl_->RemoveDevice(this);
  // GL deletes names in whichever context is current, so this comes before all the deletions. The
  // program cache is reset by hand because members are destroyed only after this body, outside
  // this ordering.
  gl_->MakeCurrent();
  programs_.reset();
  glDeleteSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
  glDeleteBuffers(1, &vertexBuffer_);
  glDeleteBuffers(1, &indexBuffer_);
  glDeleteVertexArrays(1, &vertexArray_);
  glDeleteFramebuffers(1, &framebuffer_);
}

HResult Device3D::Init() {
  gl_->MakeCurrent();
  // Empties GL's queue of older errors, so that the check at the end speaks for this function
  // alone.
  while (glGetError() != GL_NO_ERROR) {}
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_->glName, 0);
  if (depth_)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_->glName, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Stops before the buffers, samplers and program cache are made, so a device that failed here
  // cannot draw.
  if (status != GL_FRAMEBUFFER_COMPLETE) return DDERR_INVALIDPIXELFORMAT;
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  glGenSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
  programs_ = std::make_unique<ProgramCache>();
  // The classic front face is clockwise on screen. Our framebuffers keep row 0
  // at the top, so GL's window coordinates are the screen's and clockwise is
  // clockwise to GL as well.
  glFrontFace(GL_CW);
  gl_->AddDevice(this);
  // GL normally takes a flat-shaded primitive's colour from its last vertex; this switches it to
  // the first-vertex rule.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}

HResult Device3D::GetCaps(DeviceDesc* hardware, DeviceDesc* emulation) const {
  if (!hardware || !emulation) return DDERR_INVALIDPARAMS;
  *hardware = hardware_;
  *emulation = emulation_;
  return kOk;
}

HResult Device3D::SetViewport(const Viewport2& v) {
  // The sizes and the depth range are divisors in ClipMatrix and Draw, hence the refusal of zeros
  // and of maxZ equal to minZ. A reversed range, with minZ above maxZ, is accepted. On failure the
  // previous viewport stays.
  if (v.width == 0 || v.height == 0 || v.x + v.width > target_->Width() ||
      v.y + v.height > target_->Height() || v.clipWidth == 0.0f || v.clipHeight == 0.0f ||
      v.maxZ == v.minZ)
    return DDERR_INVALIDPARAMS;
  viewport_ = v;
  return kOk;
}

// No dirty flag is needed: Draw multiplies the matrices anew for each call that uses them.
HResult Device3D::SetTransform(TransformState which, const Matrix4& matrix) {
  switch (which) {
    case D3DTRANSFORMSTATE_WORLD: world_ = matrix; return kOk;
    case D3DTRANSFORMSTATE_VIEW: view_ = matrix; return kOk;
    case D3DTRANSFORMSTATE_PROJECTION: projection_ = matrix; return kOk;
  }
  return DDERR_INVALIDPARAMS;
}

HResult Device3D::GetTransform(TransformState which, Matrix4* out) const {
  if (!out) return DDERR_INVALIDPARAMS;
  switch (which) {
    case D3DTRANSFORMSTATE_WORLD: *out = world_; return kOk;
    case D3DTRANSFORMSTATE_VIEW: *out = view_; return kOk;
    case D3DTRANSFORMSTATE_PROJECTION: *out = projection_; return kOk;
  }
  return DDERR_INVALIDPARAMS;
}

HResult Device3D::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount) return DDERR_INVALIDPARAMS;
  // Handle 0 unbinds stage 0; other handles are not handed out by this device.
  if (state == D3DRENDERSTATE_TEXTUREHANDLE) {
    if (value != 0) return DDERR_INVALIDPARAMS;
    textures_[0] = nullptr;
  }
  // The flag matters just for states that ApplyStates sends to GL. Those that shape the shader or
  // its uniforms are read from states_ at each draw.
  if (states_[state] != value) {
    states_[state] = value;
    statesDirty_ = true;
  }
  return kOk;
}

HResult Device3D::GetRenderState(uint32_t state, uint32_t* value) const {
  if (state >= kRenderStateCount || !value) return DDERR_INVALIDPARAMS;
  *value = states_[state];
  return kOk;
}

HResult Device3D::BeginScene() {
  if (inScene_) return D3DERR_SCENE_IN_SCENE;
  // A lost depth surface is not noticed here but by Prepare, at the first draw or clear.
  if (target_->IsLost()) return DDERR_SURFACELOST;
  inScene_ = true;
  return kOk;
}

HResult Device3D::EndScene() {
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  inScene_ = false;
  gl_->MakeCurrent();
  // Sends the queued commands on their way without waiting for them to finish.
  glFlush();
  target_->Touch();
  return kOk;
}

// Shared first step of Clear and Draw. The surface checks come before any GL call, so a refusal
// leaves GL's state alone. Framebuffer and viewport are set each time instead of being compared
// with earlier values.
HResult Device3D::Prepare() {
  if (target_->IsLost() || (depth_ && depth_->IsLost())) return DDERR_SURFACELOST;
  if (target_->IsLocked()) return DDERR_SURFACEBUSY;
  gl_->MakeCurrent();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  // Row 0 of the target is the top, so the viewport's numbers go in as they are.
  glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
             static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
  glDepthRange(0.0, 1.0);
  return kOk;
}

void Device3D::ApplyStates() {
  // Every state is compared with what GL last got, so repeats cost nothing.
  auto changed = [this](uint32_t s) { return !everApplied_ || states_[s] != applied_[s]; };
  // Without a depth surface the test stays off whatever the state says. GL writes no depth while
  // the test is off, even if the depth mask allows it.
  const bool zOn = depth_ && states_[D3DRENDERSTATE_ZENABLE] != 0;
  if (changed(D3DRENDERSTATE_ZENABLE)) zOn ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  if (changed(D3DRENDERSTATE_ZWRITEENABLE))
    glDepthMask(states_[D3DRENDERSTATE_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  if (changed(D3DRENDERSTATE_ZFUNC)) glDepthFunc(CompareOf(states_[D3DRENDERSTATE_ZFUNC]));
  if (changed(D3DRENDERSTATE_CULLMODE)) {
    switch (states_[D3DRENDERSTATE_CULLMODE]) {
      // glCullFace names the side to drop. Init made clockwise the front, so culling clockwise
      // triangles drops GL_FRONT and culling counter-clockwise ones drops GL_BACK.
      case D3DCULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
      case D3DCULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
      default: glDisable(GL_CULL_FACE); break;
    }
  }
  if (changed(D3DRENDERSTATE_ALPHABLENDENABLE))
    states_[D3DRENDERSTATE_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
  // GL takes both factors in one call, so a change to either sends the pair again.
  if (changed(D3DRENDERSTATE_SRCBLEND) || changed(D3DRENDERSTATE_DESTBLEND)) {
    uint32_t src = states_[D3DRENDERSTATE_SRCBLEND], dst = states_[D3DRENDERSTATE_DESTBLEND];
    // The state's own destination factor is ignored in this case. The next line cannot match after
    // this one, because src is now D3DBLEND_SRCALPHA.
    if (src == D3DBLEND_BOTHSRCALPHA) src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
    if (src == D3DBLEND_BOTHINVSRCALPHA) src = D3DBLEND_INVSRCALPHA, dst = D3DBLEND_SRCALPHA;
    glBlendFunc(BlendOf(src), BlendOf(dst));
  }
  if (changed(D3DRENDERSTATE_FILLMODE)) {
    const uint32_t f = states_[D3DRENDERSTATE_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, f == D3DFILL_POINT ? GL_POINT : f == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  }
  // Taken whole, including states that have no GL call here; after this, changed() is false until
  // a value differs again.
  applied_ = states_;
  everApplied_ = true;
  statesDirty_ = false;
}

HResult Device3D::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z) {
  if (count && !rects) return DDERR_INVALIDPARAMS;
  if (HResult hr = Prepare(); Failed(hr)) return hr;
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    // glClear obeys the colour mask, so all four channels are opened first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colour is 0xAARRGGBB: 0x80FF0000 clears to red 1.0 with alpha 128 / 255.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                 (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & D3DCLEAR_ZBUFFER) && depth_) {
    glDepthMask(GL_TRUE);
    // The depth mask was just opened behind ApplyStates' back. Recording it lets the comparison
    // after the loop notice when depth writes are meant to be off.
    applied_[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  // Asking for a depth clear alone on a device without a depth surface succeeds and does nothing.
  if (!mask) return kOk;
  // Clears stay inside the viewport, like every other drawing.
  const Rect vp{static_cast<int32_t>(viewport_.x), static_cast<int32_t>(viewport_.y),
                static_cast<int32_t>(viewport_.x + viewport_.width),
                static_cast<int32_t>(viewport_.y + viewport_.height)};
  const Rect whole = vp;
  const Rect* list = count ? rects : &whole;
  // glClear ignores the GL viewport but respects the scissor box, so the box is what confines the
  // clear.
  glEnable(GL_SCISSOR_TEST);
  // With a count of 0 the loop still runs once, over the whole viewport.
  for (uint32_t i = 0; i < std::max(count, 1u); ++i) {
    const Rect r{std::max(list[i].left, vp.left), std::max(list[i].top, vp.top),
                 std::min(list[i].right, vp.right), std::min(list[i].bottom, vp.bottom)};
    // A rectangle outside the viewport ends up with a zero or negative side; GL would reject a
    // negative one as an error.
    if (r.left >= r.right || r.top >= r.bottom) continue;
    glScissor(r.left, r.top, r.Width(), r.Height());
    glClear(mask);
  }
  glDisable(GL_SCISSOR_TEST);
  // Makes the next draw run ApplyStates, which puts the application's depth mask back.
  if (applied_[D3DRENDERSTATE_ZWRITEENABLE] != states_[D3DRENDERSTATE_ZWRITEENABLE])
    statesDirty_ = true;
  target_->Touch();
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}


// Works out where each part of a vertex record lies. The order is fixed: position, normal,
// reserved, diffuse, specular, texture pairs. XYZ with normal, diffuse and one pair puts the
// normal at 12, diffuse at 24 and the pair at 28, with a stride of 36. Draw treats a negative
// offset as a missing part.
bool LayoutOf(uint32_t f, VertexLayout* out) {
  constexpr uint32_t kKnown = D3DFVF_XYZ | D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_RESERVED1 |
                              D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
  const uint32_t position = f & 0xE;
  // The position is compared as a value and not bit by bit: a format with both position bits set
  // gets past kKnown but is neither of the two kinds handled.
  if ((f & ~kKnown) || (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW)) return false;
  const uint32_t texCount = (f & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8 || (position == D3DFVF_XYZRHW && (f & D3DFVF_NORMAL))) return false;
  VertexLayout l;
  l.screen = position == D3DFVF_XYZRHW;
  // Screen records start with four floats, the others with three.
  int at = l.screen ? 16 : 12;
  if (f & D3DFVF_NORMAL) l.normal = at, at += 12;
  if (f & D3DFVF_RESERVED1) at += 4;
  if (f & D3DFVF_DIFFUSE) l.diffuse = at, at += 4;
  if (f & D3DFVF_SPECULAR) l.specular = at, at += 4;
  // Pairs beyond the second are not used, yet they still count towards the stride, or the next
  // record would be read from the wrong place.
  for (uint32_t i = 0; i < texCount; ++i, at += 8)
    if (i < 2) l.tex[i] = at;
  l.stride = static_cast<uint32_t>(at);
  if (out) *out = l;
  return true;
}

HResult Device3D::DrawPrimitive(PrimitiveType type, uint32_t vertexFormat, const void* vertices,
                                uint32_t count, uint32_t flags) {
  (void)flags;
  if (!vertices) return DDERR_INVALIDPARAMS;
  return Draw({type, vertexFormat, static_cast<const uint8_t*>(vertices), count, nullptr, 0,
               nullptr, 0, flags});
}

HResult Device3D::DrawIndexedPrimitive(PrimitiveType type, uint32_t vertexFormat,
                                       const void* vertices, uint32_t vertexCount,
                                       const uint16_t* indices, uint32_t indexCount,
                                       uint32_t flags) {
  (void)flags;
  if (!indices || !vertices) return DDERR_INVALIDPARAMS;
  return Draw({type, vertexFormat, static_cast<const uint8_t*>(vertices), vertexCount, indices,
               indexCount, nullptr, 0, flags});
}

HResult Device3D::DrawPrimitiveVB(PrimitiveType type, VertexBuffer* buffer, uint32_t start,
                                  uint32_t count, uint32_t flags) {
  (void)flags;
  if (!buffer) return DDERR_INVALIDPARAMS;
  if (buffer->IsLocked()) return D3DERR_VERTEXBUFFERLOCKED;
  // Written as a subtraction so that a huge start and count cannot wrap around and pass.
  if (start > buffer->Count() || count > buffer->Count() - start) return DDERR_INVALIDPARAMS;
  // The count handed on is the end of the range, and Draw subtracts first again: start 10 and
  // count 6 give 16 records, of which 6 are drawn.
  return Draw({type, buffer->Format(), buffer->Data(), start + count, nullptr, 0, buffer, start,
               flags});
}

HResult Device3D::DrawIndexedPrimitiveVB(PrimitiveType type, VertexBuffer* buffer,
                                         const uint16_t* indices, uint32_t indexCount,
                                         uint32_t flags) {
  (void)flags;
  if (!buffer || !indices) return DDERR_INVALIDPARAMS;
  if (buffer->IsLocked()) return D3DERR_VERTEXBUFFERLOCKED;
  // The indices count from the buffer's first record, so each record in it may be named.
  return Draw({type, buffer->Format(), buffer->Data(), buffer->Count(), indices, indexCount,
               buffer, 0, flags});
}

Matrix4 Device3D::ClipMatrix() const {
  // The clip volume of the viewport onto GL's: x from clipX over clipWidth,
  // y from clipY down over clipHeight, z from minZ to maxZ.
  const Viewport2& v = viewport_;
  Matrix4 clip;
  // The usual volume, clipX -1, clipY 1 and both sizes 2, gives scales of 1 and offsets of 0, so x
  // and y pass unchanged. Depth comes out as 0 at minZ and 1 at maxZ. The offsets sit in the last
  // row, where they are multiplied by w and so survive the perspective division.
  clip.m[0][0] = 2.0f / v.clipWidth;
  clip.m[1][1] = 2.0f / v.clipHeight;
  clip.m[2][2] = 1.0f / (v.maxZ - v.minZ);
  clip.m[3][0] = -1.0f - 2.0f * v.clipX / v.clipWidth;
  clip.m[3][1] = 1.0f - 2.0f * v.clipY / v.clipHeight;
  clip.m[3][2] = -v.minZ / (v.maxZ - v.minZ);
  return Multiply(Multiply(Multiply(world_, view_), projection_), clip);
}

HResult Device3D::Draw(const DrawCall& call) {
  const GLenum mode = ModeOf(call.type);
  if (mode == GL_INVALID_ENUM) return DDERR_INVALIDPARAMS;
  VertexLayout layout;
  if (!LayoutOf(call.format, &layout)) return D3DERR_INVALIDVERTEXFORMAT;
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  // An index past the records would read outside the caller's array.
  for (uint32_t i = 0; call.indices && i < call.indexCount; ++i)
    if (call.indices[i] >= call.vertexCount) return DDERR_INVALIDPARAMS;
  // Without indices, the records before first are skipped and do not count as drawn.
  const uint32_t drawn = call.indices ? call.indexCount : call.vertexCount - call.first;
  // Drawing nothing succeeds here, before Prepare could report a lost or locked surface.
  if (drawn == 0) return kOk;
  if (HResult hr = Prepare(); Failed(hr)) return hr;
  // Has to follow Prepare, which makes this device's context the current one.
  if (statesDirty_) ApplyStates();
  ++counters_.calls;
  counters_.primitives += PrimitivesOf(call.type, drawn);

  ProgramKey key;
  // Records with a normal are lit by the device unless the call forbids it; records without one
  // are taken to bring finished colours.
  key.vertex = layout.screen ? VertexKind::kTransformed
               : (layout.normal >= 0 && !(call.flags & D3DDP_DONOTLIGHT)) ? VertexKind::kUnlit
                                                                          : VertexKind::kLit;
  key.specular = states_[D3DRENDERSTATE_SPECULARENABLE] != 0;
  key.flat = states_[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
  // Clamped to the eight comparison values, since SetRenderState stores any number. With the test
  // off, the key keeps its default.
  if (states_[D3DRENDERSTATE_ALPHATESTENABLE])
    key.alphaFunc = static_cast<uint8_t>(std::clamp<uint32_t>(states_[D3DRENDERSTATE_ALPHAFUNC], 1, 8));
  float fogStart = 0, fogEnd = 1;
  if (states_[D3DRENDERSTATE_FOGENABLE]) {
    // Table fog works per pixel on view depth and wins over vertex fog;
    // screen records bring their own fog in the specular alpha.
    if (states_[D3DRENDERSTATE_FOGTABLEMODE] == D3DFOG_LINEAR &&
        key.vertex != VertexKind::kTransformed) {
      key.fog = FogKind::kTable;
      std::memcpy(&fogStart, &states_[D3DRENDERSTATE_FOGTABLESTART], 4);
      std::memcpy(&fogEnd, &states_[D3DRENDERSTATE_FOGTABLEEND], 4);
    } else if (key.vertex == VertexKind::kTransformed) {
      key.fog = FogKind::kFromSpecular;
    } else if (lightStates_[D3DLIGHTSTATE_FOGMODE] == D3DFOG_LINEAR) {
      // Linear is the sole fog mode acted on here. With any other mode the key's fog stays as it
      // began, even though fog is enabled.
      key.fog = states_[D3DRENDERSTATE_RANGEFOGENABLE] ? FogKind::kVertexRange : FogKind::kVertexDepth;
      std::memcpy(&fogStart, &lightStates_[D3DLIGHTSTATE_FOGSTART], 4);
      std::memcpy(&fogEnd, &lightStates_[D3DLIGHTSTATE_FOGEND], 4);
    }
  }
  // The key must be complete before programs_->Get looks up a program by it, so this call and the
  // coordinate override below come first.
  if (HResult hr = BindTextures(key); Failed(hr)) return hr;
  // Records with one coordinate pair give it to every stage.
  if (layout.tex[1] < 0)
    for (StageKey& st : key.stages) st.coordIndex = 0;
  const Program* program = programs_->Get(key, nullptr);
  if (!program) return E_FAIL;
  // glUniform calls write to the program in use, so this precedes every uniform below.
  glUseProgram(program->name);
  SetKeyUniforms(*program);

  const float vw = static_cast<float>(viewport_.width), vh = static_cast<float>(viewport_.height);
  // Half a pixel less a 128th: pixel centres on whole coordinates, and a
  // centre exactly on an edge belongs to the triangle below or right of it
  // (the top-left rule), whatever GL's own tie-break is.
  constexpr float kShift = 63.0f / 64.0f;
  // A pixel is 2 / vw wide in normalised units, so kShift / vw is 63/128 of a pixel. The minus
  // goes with y running downwards, as in screenToClip.
  glUniform2f(program->pixelOffset, kShift / vw, -kShift / vh);
  Matrix4 all;
  // For a viewport at x 100 and 200 wide, screen x 100 becomes 1 - 1 - 1 = -1 and x 300 becomes 3
  // - 1 - 1 = 1. Screen records skip the three transforms, and all keeps its initial value.
  if (key.vertex == VertexKind::kTransformed) {
    // Screen pixels relative to the viewport to normalised coordinates, y down.
    glUniform4f(program->screenToClip, 2.0f / vw, -2.0f / vh,
                -1.0f - 2.0f * static_cast<float>(viewport_.x) / vw,
                1.0f + 2.0f * static_cast<float>(viewport_.y) / vh);
  } else {
    all = ClipMatrix();
    // Row-major rows read as GL's columns: exactly the transpose that turns
    // row-vector products into GL's column-vector ones.
    glUniformMatrix4fv(program->matrix, 1, GL_FALSE, &all.m[0][0]);
    const Matrix4 modelView = Multiply(world_, view_);
    glUniformMatrix4fv(program->modelView, 1, GL_FALSE, &modelView.m[0][0]);
    if (key.vertex == VertexKind::kUnlit) SetLightingUniforms(*program);
  }
  if (key.fog != FogKind::kNone) {
    // The reciprocal spares the shader a division: a start of 10 and an end of 50 give 0.025.
    // Equal ends give 0 instead of dividing by zero.
    const float span = fogEnd - fogStart;
    glUniform3f(program->fog, fogStart, fogEnd, span != 0.0f ? 1.0f / span : 0.0f);
    const uint32_t c = states_[D3DRENDERSTATE_FOGCOLOR];
    glUniform4f(program->fogColor, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                (c & 0xFF) / 255.0f, 1.0f);
  }
  // Passed as 0 to 255, unlike the colours around it, which are scaled to 0..1.
  glUniform1f(program->alphaRef, static_cast<float>(states_[D3DRENDERSTATE_ALPHAREF] & 0xFF));
  const uint32_t f = states_[D3DRENDERSTATE_TEXTUREFACTOR];
  glUniform4f(program->factor, ((f >> 16) & 0xFF) / 255.0f, ((f >> 8) & 0xFF) / 255.0f,
              (f & 0xFF) / 255.0f, ((f >> 24) & 0xFF) / 255.0f);
  if ((clipStatus_.flags & (D3DCLIPSTATUS_EXTENTS2 | D3DCLIPSTATUS_EXTENTS3)) != 0)
    AddClipExtents(call, all, layout.stride);

  glBindVertexArray(vertexArray_);
  size_t base = 0;
  if (call.buffer) {
    // The records already live in the buffer's own GL store, so nothing is uploaded from
    // call.vertices.
    glBindBuffer(GL_ARRAY_BUFFER, call.buffer->GlName());
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    const size_t bytes = static_cast<size_t>(call.vertexCount) * layout.stride;
    // The stream buffer grows to the largest draw so far and is otherwise overwritten from its
    // start. GL copies the data during the call, so the caller may reuse its array afterwards.
    if (bytes > vertexBufferSize_) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), call.vertices, GL_STREAM_DRAW);
      vertexBufferSize_ = bytes;
    } else {
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), call.vertices);
    }
  }
  const GLsizei stride = static_cast<GLsizei>(layout.stride);
  // While a buffer is bound, GL reads this pointer as a byte offset into it. glVertexAttribPointer
  // also remembers the buffer bound at that moment, so the binding above has to come first.
  auto at = [&](int offset) { return reinterpret_cast<void*>(base + static_cast<size_t>(offset)); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, layout.screen ? 4 : 3, GL_FLOAT, GL_FALSE, stride, at(0));
  // Parts a record lacks read as constants: white diffuse, no specular
  // (with an alpha that leaves screen records unfogged), coordinates 0.
  // Records the device lights take the material's diffuse and specular
  // colours unless they bring their own and vertex colours are on.
  const bool deviceLit = key.vertex == VertexKind::kUnlit;
  const bool vertexColours = !deviceLit || lightStates_[D3DLIGHTSTATE_COLORVERTEX] != 0;
  const D3DMATERIAL material = deviceLit ? CurrentMaterial() : D3DMATERIAL{};
  auto colour = [&](GLuint loc, int offset, D3DCOLORVALUE fallback) {
    if (offset >= 0 && vertexColours) {
      glEnableVertexAttribArray(loc);
      // A 0xAARRGGBB colour lies in little-endian memory as blue, green, red, alpha, which GL_BGRA
      // puts back in order.
      glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
    } else {
      // A disabled array reads the attribute's current value. That value belongs to the context
      // and not to the vertex array object, so it is set again for each draw.
      glDisableVertexAttribArray(loc);
      glVertexAttrib4f(loc, fallback.r, fallback.g, fallback.b, fallback.a);
    }
  };
  colour(1, layout.diffuse, deviceLit ? material.diffuse : D3DCOLORVALUE{1, 1, 1, 1});
  colour(2, layout.specular, deviceLit ? material.specular : D3DCOLORVALUE{0, 0, 0, 1});
  for (int i = 0; i < 2; ++i) {
    // Location 4 between the two belongs to the normal.
    const GLuint loc = i == 0 ? 3 : 5;
    if (layout.tex[i] >= 0) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, stride, at(layout.tex[i]));
    } else {
      glDisableVertexAttribArray(loc);
      glVertexAttrib2f(loc, 0, 0);
    }
  }
  if (key.vertex == VertexKind::kUnlit) {
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, at(layout.normal));
  } else {
    glDisableVertexAttribArray(4);
  }
  if (call.indices) {
    // This binding is stored in the vertex array object, so it must be made while vertexArray_ is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    const size_t ibytes = static_cast<size_t>(call.indexCount) * 2;
    if (ibytes > indexBufferSize_) {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), call.indices, GL_STREAM_DRAW);
      indexBufferSize_ = ibytes;
    } else {
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), call.indices);
    }
    glDrawElements(mode, static_cast<GLsizei>(call.indexCount), GL_UNSIGNED_SHORT, nullptr);
  } else {
    // The attribute offsets start at record 0, so first is applied here and not in the pointers.
    glDrawArrays(mode, static_cast<GLint>(call.first), static_cast<GLsizei>(drawn));
  }
  // Unbound so that an index buffer bound elsewhere does not change the one stored in this
  // device's vertex array.
  glBindVertexArray(0);
  target_->Touch();
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}

}  // namespace plat
