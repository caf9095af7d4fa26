// Vertex buffers: records kept on the CPU (for clip extents and re-locks)
// and in a GL buffer that the unlock refreshes.
#include "platform/gfx/gfx_local.h"

namespace plat {

// More records than a 16-bit index can reach serve no indexed draw.
constexpr uint32_t kMaxBufferRecords = 65536;

VertexBuffer::VertexBuffer(GlContext* gl, uint32_t format, uint32_t count)
    : gl_(gl), format_(format), count_(count), data_(static_cast<size_t>(count) * 32, 0) {}

VertexBuffer::~VertexBuffer() {
  if (glName_) {
    gl_->MakeCurrent();
    glDeleteBuffers(1, &glName_);
  }
}

HResult VertexBuffer::Init() {
  gl_->MakeCurrent();
  while (glGetError() != GL_NO_ERROR) {}
  glGenBuffers(1, &glName_);
  glBindBuffer(GL_ARRAY_BUFFER, glName_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data_.size()), data_.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLenum err = glGetError();
  if (err == GL_NO_ERROR) return kOk;
  return err == GL_OUT_OF_MEMORY ? DDERR_OUTOFVIDEOMEMORY : E_FAIL;
}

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
  locked_ = false;
  gl_->MakeCurrent();
  glBindBuffer(GL_ARRAY_BUFFER, glName_);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(data_.size()), data_.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}

HResult Device3D::CreateVertexBuffer(uint32_t vertexFormat, uint32_t count,
                                     std::unique_ptr<VertexBuffer>* out) {
  if (!out || count == 0 || count > kMaxBufferRecords) return DDERR_INVALIDPARAMS;
  if (vertexFormat != D3DFVF_TLVERTEX && vertexFormat != D3DFVF_LVERTEX &&
      vertexFormat != D3DFVF_VERTEX)
    return D3DERR_INVALIDVERTEXFORMAT;
  std::unique_ptr<VertexBuffer> vb(new VertexBuffer(gl_, vertexFormat, count));
  if (HResult hr = vb->Init(); Failed(hr)) return hr;
  *out = std::move(vb);
  return kOk;
}

}  // namespace plat
