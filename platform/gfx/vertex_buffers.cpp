// Vertex buffers: records kept on the CPU (for clip extents and re-locks)
// and in a GL buffer that the unlock refreshes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {

// More records than a 16-bit index can reach serve no indexed draw.
constexpr uint32_t kMaxBufferRecords = 65536;

// Sets up only the CPU records, zeroed; the GL buffer comes from Init. The format is checked by
// CreateVertexBuffer before it gets here, so the result of LayoutOf is not looked at.
VertexBuffer::VertexBuffer(GlContext* gl, uint32_t format, uint32_t count)
    : gl_(gl), format_(format), count_(count) {
  VertexLayout layout;
  LayoutOf(format, &layout);
  stride_ = layout.stride;
  data_.assign(static_cast<size_t>(count) * stride_, 0);
}

VertexBuffer::~VertexBuffer() {
  // The name is still 0 if Init never ran, and then no context is needed.
  if (glName_) {
    gl_->MakeCurrent();
    glDeleteBuffers(1, &glName_);
  }
}

HResult VertexBuffer::Init() {
  gl_->MakeCurrent();
  // Drains errors left by earlier GL calls, so the one read below belongs to this allocation.
  while (glGetError() != GL_NO_ERROR) {}
  glGenBuffers(1, &glName_);
  glBindBuffer(GL_ARRAY_BUFFER, glName_);
  // Fixes the size of the GL buffer; later uploads only replace bytes inside it.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data_.size()), data_.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLenum err = glGetError();
  if (err == GL_NO_ERROR) return kOk;
  return err == GL_OUT_OF_MEMORY ? DDERR_OUTOFVIDEOMEMORY : E_FAIL;
}

// Hands out the whole CPU copy without touching GL. The pointer stays good because data_ keeps its
// size after construction.
HResult VertexBuffer::Lock(void** data, uint32_t* bytes) {
  if (!data) return DDERR_INVALIDPARAMS;
  if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
  locked_ = true;
  *data = data_.data();
  if (bytes) *bytes = static_cast<uint32_t>(data_.size());
  return kOk;
}

HResult VertexBuffer::Unlock() {
  if (!locked_) return DDERR_NOTLOCKED;
  // Cleared before the upload, so a GL error still leaves the buffer unlocked.
  locked_ = false;
  gl_->MakeCurrent();
  glBindBuffer(GL_ARRAY_BUFFER, glName_);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(data_.size()), data_.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}

// Transforms count records from src into screen records here, writing the CPU copy first and then
// uploading just the range that changed.
HResult VertexBuffer::ProcessVertices(uint32_t destIndex, uint32_t count, VertexBuffer* src,
                                      uint32_t srcIndex, Device3D* device) {
  if (!src || !device || src == this) return DDERR_INVALIDPARAMS;
  if (locked_ || src->locked_) return D3DERR_VERTEXBUFFERLOCKED;
  VertexLayout to, from;
  LayoutOf(format_, &to);
  LayoutOf(src->format_, &from);
  if (!to.screen || from.screen) return D3DERR_INVALIDVERTEXFORMAT;
  // Subtracting instead of adding avoids wraparound: with destIndex 10 and count 0xFFFFFFFF the
  // sum would wrap to 9 and pass, while count_ - destIndex refuses it.
  if (destIndex > count_ || count > count_ - destIndex || srcIndex > src->count_ ||
      count > src->count_ - srcIndex)
    return DDERR_INVALIDPARAMS;
  const Matrix4 all = device->ClipMatrix();
  const Viewport2& vp = device->GetViewport();
  // Linear vertex fog is worked out here, as the device does for the
  // records it transforms itself, and goes to the specular alpha where
  // screen records carry their fog.
  const auto& rs = device->states_;
  const auto& ls = device->lightStates_;
  // Linear table fog takes precedence, so the factor is not written when it is on.
  const bool vertexFog = rs[D3DRENDERSTATE_FOGENABLE] &&
                         ls[D3DLIGHTSTATE_FOGMODE] == D3DFOG_LINEAR &&
                         rs[D3DRENDERSTATE_FOGTABLEMODE] != D3DFOG_LINEAR;
  const bool rangeFog = rs[D3DRENDERSTATE_RANGEFOGENABLE] != 0;
  float fogStart = 0.0f, fogEnd = 1.0f;
  std::memcpy(&fogStart, &ls[D3DLIGHTSTATE_FOGSTART], 4);
  std::memcpy(&fogEnd, &ls[D3DLIGHTSTATE_FOGEND], 4);
  // Equal start and end would divide by zero; a scale of 0 makes the factor 0 at each distance
  // instead.
  const float fogScale = fogEnd != fogStart ? 1.0f / (fogEnd - fogStart) : 0.0f;
  // Points are row vectors, so world comes first and the translation sits in row 3.
  const Matrix4 modelView = Multiply(device->world_, device->view_);
  const float vw = static_cast<float>(vp.width), vh = static_cast<float>(vp.height);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* s = src->data_.data() + static_cast<size_t>(srcIndex + i) * from.stride;
    uint8_t* d = data_.data() + static_cast<size_t>(destIndex + i) * to.stride;
    float p[3];
    std::memcpy(p, s, sizeof p);
    float c[4];
    for (int j = 0; j < 4; ++j)
      c[j] = p[0] * all.m[0][j] + p[1] * all.m[1][j] + p[2] * all.m[2][j] + all.m[3][j];
    // Screen position in viewport pixels, depth 0..1 and 1/w; points behind
    // the eye get w's sign and are clipped when drawn.
    const float rhw = c[3] != 0.0f ? 1.0f / c[3] : 0.0f;
    // Clip x of 0.5 after the divide in a 640-wide viewport at 0 gives 480. Screen y grows
    // downward, so 0.5 in a 480-high one gives 120.
    const float out[4] = {static_cast<float>(vp.x) + (c[0] * rhw + 1.0f) * 0.5f * vw,
                          static_cast<float>(vp.y) + (1.0f - c[1] * rhw) * 0.5f * vh, c[2] * rhw,
                          rhw};
    std::memcpy(d, out, sizeof out);
    // A negative offset means the layout lacks that field. Fields missing from the target are
    // skipped; those missing from the source get the fallback if 4 bytes long, or zeros otherwise.
    auto copy = [&](int toAt, int fromAt, size_t bytes, uint32_t fallback) {
      if (toAt < 0) return;
      if (fromAt >= 0)
        std::memcpy(d + toAt, s + fromAt, bytes);
      else if (bytes == 4)
        std::memcpy(d + toAt, &fallback, 4);
      else
        std::memset(d + toAt, 0, bytes);
    };
    copy(to.diffuse, from.diffuse, 4, 0xFFFFFFFFu);
    // The default is black with alpha 255, a fog factor of 1 in records that get none below.
    copy(to.specular, from.specular, 4, 0xFF000000u);
    if (vertexFog && to.specular >= 0) {
      float e[3];
      for (int j = 0; j < 3; ++j)
        e[j] = p[0] * modelView.m[0][j] + p[1] * modelView.m[1][j] + p[2] * modelView.m[2][j] +
               modelView.m[3][j];
      // Range fog uses the straight-line distance from the eye, otherwise only the depth along the
      // view axis counts.
      const float distance = rangeFog ? std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) : e[2];
      // With start 0 and end 4, a distance of 2 gives 0.5, stored as 128 after rounding. Nearer
      // than start clamps to 1, beyond end to 0.
      const float f = std::clamp((fogEnd - distance) * fogScale, 0.0f, 1.0f);
      uint32_t specular;
      std::memcpy(&specular, d + to.specular, 4);
      // Keeps the specular colour and replaces its alpha, so this has to follow the copy of the
      // specular field.
      specular = (specular & 0xFFFFFFu) | static_cast<uint32_t>(f * 255.0f + 0.5f) << 24;
      std::memcpy(d + to.specular, &specular, 4);
    }
    copy(to.tex[0], from.tex[0], 8, 0);
    copy(to.tex[1], from.tex[1], 8, 0);
  }
  gl_->MakeCurrent();
  glBindBuffer(GL_ARRAY_BUFFER, glName_);
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(static_cast<size_t>(destIndex) * to.stride),
                  static_cast<GLsizeiptr>(static_cast<size_t>(count) * to.stride),
                  data_.data() + static_cast<size_t>(destIndex) * to.stride);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}

HResult Device3D::CreateVertexBuffer(uint32_t vertexFormat, uint32_t count,
                                     std::unique_ptr<VertexBuffer>* out) {
  if (!out || count == 0 || count > kMaxBufferRecords) return DDERR_INVALIDPARAMS;
  // Passing no layout uses LayoutOf purely as a check, made before the constructor depends on the
  // stride.
  if (!LayoutOf(vertexFormat, nullptr)) return D3DERR_INVALIDVERTEXFORMAT;
  std::unique_ptr<VertexBuffer> vb(new VertexBuffer(gl_, vertexFormat, count));
  // On failure the unique_ptr destroys the buffer, which also deletes its GL name, and the
  // caller's pointer stays unchanged.
  if (HResult hr = vb->Init(); Failed(hr)) return hr;
  *out = std::move(vb);
  return kOk;
}

}  // namespace plat
