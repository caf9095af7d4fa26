/*
 * Owns the OpenGL context of the drawing layer and moves pixels between surfaces, textures and the
 * window. Create opens the context, on Mesa's software rasteriser if asked; Allocate and
 * AllocateTexture then give surfaces their textures and enter them in surfaces_, the set that the
 * lost and restore passes and the destructor walk. Download and Upload copy between a texture and
 * a byte buffer, and Present blits a texture into the back buffer and swaps. Methods that issue GL
 * calls after creation go through MakeCurrent first, which relies on a per-thread record of the
 * current context.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

// Per thread because GL tracks the current context per thread; a shared record would let one
// thread skip a switch it still needs.
thread_local void* tCurrentContext = nullptr;

// Keeps an environment variable set for the lifetime of the guard.
class ScopedEnv {
 public:
  // The old value is copied because setenv may invalidate the pointer getenv returned. The name is
  // kept only as a pointer, so it must outlive the guard, as a string literal does.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // hadOld_ tells a variable set to an empty string from one that was not set: the first is put
    // back, the second removed.
    if (hadOld_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace

// GL_BGRA with a packed _REV type puts blue in the lowest bits and alpha in the highest of each
// pixel word, for example alpha in bit 15 for kArgb1555. kUnknown returns false and leaves out
// untouched.
bool GlFormatOf(PixelLayout layout, GlFormat& out) {
  switch (layout) {
    case PixelLayout::kRgb565: out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case PixelLayout::kArgb1555:
      out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
      return true;
    case PixelLayout::kArgb4444:
      out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      return true;
    // Both 32-bit layouts share a storage format with alpha, so the top byte of a kXrgb8888 pixel
    // travels as alpha too.
    case PixelLayout::kXrgb8888:
    case PixelLayout::kArgb8888:
      out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
      return true;
    case PixelLayout::kZ16:
      out = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
      return true;
    case PixelLayout::kZ24:
      out = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
      return true;
    case PixelLayout::kUnknown:
      break;
  }
  return false;
}

// error must not be null, as it is written before any check. The code set first is the one a
// failed context creation leaves behind.
std::unique_ptr<GlContext> GlContext::Create(SDL_Window* window, bool software, HResult* error) {
  *error = DDERR_NOTINITIALIZED;
  if (!window) {
    *error = DDERR_INVALIDPARAMS;
    return nullptr;
  }
  // Profile and version are read when the context is created, so they are set beforehand. Version
  // 4.5 provides glClipControl and the 450 shader language the programs are written in.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Frames are drawn into our own framebuffers; the window needs colour only.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GLContext context;
  {
    // The software device asks Mesa for its software rasteriser.
    std::unique_ptr<ScopedEnv> env;
    // The guard ends with this block, so a context created later without the software flag does
    // not inherit the variable.
    if (software) env = std::make_unique<ScopedEnv>("LIBGL_ALWAYS_SOFTWARE", "1");
    context = SDL_GL_CreateContext(window);
  }
  if (!context) return nullptr;
  std::unique_ptr<GlContext> gl(new GlContext());
  gl->window_ = window;
  gl->context_ = context;
  // SDL leaves a new context current on the calling thread, so it is recorded here without another
  // switch.
  tCurrentContext = context;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  gl->renderer_ = renderer ? renderer : "UNKNOWN";
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl->maxTextureSize_);
  // Clip y of +1 lands in row 0, which makes the top row of a picture the first row of its
  // texture, as in surface memory. Depth runs from 0 to 1 instead of GL's usual -1 to 1.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glGenFramebuffers(1, &gl->readFramebuffer_);
  // Frames wait for the display's refresh where it can tell us; a saver has
  // no use for frames nobody sees.
  SDL_GL_SetSwapInterval(1);
  *error = kOk;
  return gl;
}

// Surfaces can outlive the context, so each registered one is detached and marked lost. The
// context must be current while GL names are deleted, and is itself deleted last.
GlContext::~GlContext() {
  MakeCurrent();
  for (Surface* s : surfaces_) {
    // The levels of a mip chain hold the same name, so it may be deleted more than once here; GL
    // ignores names that no longer exist.
    if (s->glName) glDeleteTextures(1, &s->glName);
    s->glName = 0;
    s->backend = nullptr;
    s->MarkLost();  // its storage went with the context
  }
  surfaces_.clear();
  glDeleteFramebuffers(1, &readFramebuffer_);
  SDL_GL_MakeCurrent(window_, nullptr);
  // A later context could be allocated at the same address, and MakeCurrent would then take it for
  // current without switching.
  if (tCurrentContext == context_) tCurrentContext = nullptr;
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

// The early return makes this cheap enough to call before each piece of GL work. Code that
// switches contexts through SDL directly must update tCurrentContext as well, as Create and the
// destructor do.
void GlContext::MakeCurrent() {
  if (tCurrentContext == context_) return;
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
  tCurrentContext = context_;
}

// A GL texture of the surface's layout and size with room for levels
// levels (render targets sample their one level nearest); nothing is made
// when the format, size or memory does not allow it.
HResult GlContext::NewTexture(const Surface& surface, uint32_t levels, bool nearest, GLuint* out) {
  GlFormat f;
  if (!GlFormatOf(surface.Layout(), f)) return DDERR_INVALIDPIXELFORMAT;
  if (surface.Width() > static_cast<uint32_t>(maxTextureSize_) ||
      surface.Height() > static_cast<uint32_t>(maxTextureSize_))
    return DDERR_OUTOFVIDEOMEMORY;
  MakeCurrent();
  // GL keeps errors until they are read. Draining old ones first makes the check below speak for
  // this texture alone.
  while (glGetError() != GL_NO_ERROR) {}
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // This storage is immutable: size, format and level count are fixed from here on, and Upload
  // only replaces contents.
  glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(levels), f.internalFormat,
                 static_cast<GLsizei>(surface.Width()), static_cast<GLsizei>(surface.Height()));
  if (nearest) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  } else {
    // Levels count from 0, so a chain of 4 levels gets a maximum level of 3.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    glDeleteTextures(1, &tex);
    return err == GL_OUT_OF_MEMORY ? DDERR_OUTOFVIDEOMEMORY : E_FAIL;
  }
  *out = tex;
  return kOk;
}

// The surface should hold no texture yet, because glName is overwritten. On failure it is neither
// changed nor registered.
HResult GlContext::Allocate(Surface& surface) {
  GLuint tex = 0;
  if (HResult hr = NewTexture(surface, 1, true, &tex); Failed(hr)) return hr;
  surface.glName = tex;
  Adopt(surface);
  return kOk;
}

// Makes one texture for the whole mip chain and fills each level from the pixels kept in memory.
// Only the top level is accepted, and a chain that already has its texture returns at once without
// a new upload.
HResult GlContext::AllocateTexture(Surface& top) {
  if (!top.IsTexture() || top.MipLevel() != 0) return DDERR_INVALIDPARAMS;
  if (top.glName) return kOk;
  GLuint tex = 0;
  if (HResult hr = NewTexture(top, top.MipLevelCount(), false, &tex); Failed(hr)) return hr;
  // Every level shares the one texture name; only the top deletes it.
  for (Surface* s = &top; s; s = s->next_.get()) {
    // The name has to be set before Upload, which refuses a surface without one.
    s->glName = tex;
    Adopt(*s);
    if (HResult hr = Upload(*s, s->pixels_, s->pitch_); Failed(hr)) return hr;
  }
  return kOk;
}

// The set holds plain pointers and owns nothing, so a surface must go through Forget before it is
// destroyed, or later walks would reach freed memory.
void GlContext::Adopt(Surface& surface) {
  surface.backend = this;
  surfaces_.insert(&surface);
}

void GlContext::Forget(Surface& surface) {
  if (surface.IsTexture() && surface.MipLevel() == 0)
    for (Device3D* d : devices_) d->ForgetTexture(&surface);
  // The erase count limits deletion to surfaces registered here. A lower mip level only drops its
  // copy of the shared name, which the top level deletes.
  if (surfaces_.erase(&surface) && surface.glName && surface.MipLevel() == 0) {
    MakeCurrent();
    glDeleteTextures(1, &surface.glName);
    if (surface.glKeyedName) glDeleteTextures(1, &surface.glKeyedName);
  }
  surface.glName = 0;
  surface.glKeyedName = 0;
  surface.backend = nullptr;
}

void GlContext::MarkAllLost() {
  for (Surface* s : surfaces_) s->MarkLost();
}

void GlContext::RestoreAll() {
  for (Surface* s : surfaces_) s->Restore();
}

// Takes effect at the next Present. A zero width or height, like exclusive false, selects the
// windowed mapping there.
void GlContext::SetScreen(uint32_t width, uint32_t height, bool exclusive) {
  screenWidth_ = width;
  screenHeight_ = height;
  exclusive_ = exclusive;
}

static bool IsDepth(const Surface& s) { return s.Kind() == SurfaceKind::kZBuffer; }

// Reads level 0 into pixels, which must already be large enough for pitch times height bytes: GL
// writes straight into the vector and nothing resizes it.
HResult GlContext::Download(Surface& surface, std::vector<uint8_t>& pixels, int32_t pitch) {
  GlFormat f;
  if (!surface.glName || !GlFormatOf(surface.Layout(), f)) return DDERR_SURFACELOST;
  MakeCurrent();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, IsDepth(surface) ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                         GL_TEXTURE_2D, surface.glName, 0);
  // A framebuffer with only a depth image has no colour buffer to read. The choice is stored in
  // the shared framebuffer, so it is made again on each call.
  glReadBuffer(IsDepth(surface) ? GL_NONE : GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts row length in pixels, so a pitch of 1280 bytes at 2 bytes per pixel becomes 640. It
  // is set back to 0 afterwards because the setting would also apply to later reads.
  glPixelStorei(GL_PACK_ROW_LENGTH, pitch / static_cast<int32_t>(BytesPerPixel(surface.Layout())));
  glReadPixels(0, 0, static_cast<GLsizei>(surface.Width()), static_cast<GLsizei>(surface.Height()),
               f.format, f.type, pixels.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Colour and depth surfaces take turns on this framebuffer; detaching keeps one image from being
  // combined with the next.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, IsDepth(surface) ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                         GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}

// Writes the surface's own mip level of the shared texture, with pitch converted to pixels as in
// Download.
HResult GlContext::Upload(Surface& surface, const std::vector<uint8_t>& pixels, int32_t pitch) {
  GlFormat f;
  if (!surface.glName || !GlFormatOf(surface.Layout(), f)) return DDERR_SURFACELOST;
  MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, surface.glName);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / static_cast<int32_t>(BytesPerPixel(surface.Layout())));
  glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(surface.MipLevel()), 0, 0, static_cast<GLsizei>(surface.Width()),
                  static_cast<GLsizei>(surface.Height()), f.format, f.type, pixels.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return glGetError() == GL_NO_ERROR ? kOk : E_FAIL;
}

HResult GlContext::Present(Surface& source, const Rect& sourceRect, Surface& primary,
                           const Rect& destRect) {
  (void)primary;
  if (!source.glName) return DDERR_SURFACELOST;
  MakeCurrent();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return kOk;  // nothing to show into
  // Screen rectangle to window pixels: an emulated display mode is scaled onto
  // the window keeping its shape; a windowed primary is the desktop itself.
  double scale = 1.0, ox = 0.0, oy = 0.0;
  // For a 640x480 mode in a 1920x1080 window, scale is min(3, 2.25) = 2.25; the picture is
  // 1440x1080, so ox is 240 and oy is 0.
  if (exclusive_ && screenWidth_ && screenHeight_) {
    scale = std::min(static_cast<double>(w) / screenWidth_, static_cast<double>(h) / screenHeight_);
    ox = (w - screenWidth_ * scale) / 2.0;
    oy = (h - screenHeight_ * scale) / 2.0;
  } else {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    // With the window at x = 100, screen column 150 falls on window column 50.
    ox = -x;
    oy = -y;
  }
  // Edges are rounded rather than sizes, so rectangles that meet on the screen also meet in the
  // window.
  const int x0 = static_cast<int>(destRect.left * scale + ox + 0.5);
  const int y0 = static_cast<int>(destRect.top * scale + oy + 0.5);
  const int x1 = static_cast<int>(destRect.right * scale + ox + 0.5);
  const int y1 = static_cast<int>(destRect.bottom * scale + oy + 0.5);

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Clearing obeys the scissor box and colour mask left by earlier draws; without these resets,
  // parts of the old back buffer could remain.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);  // the bars around the picture stay black
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.glName, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // An unscaled copy stays exact with nearest sampling, while a scaled one is smoothed.
  const bool same = (x1 - x0) == sourceRect.Width() && (y1 - y0) == sourceRect.Height();
  // Surfaces keep row 0 at the top, the window at the bottom: flip on the way.
  glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, x0,
                    h - y0, x1, h - y1, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // The capture is taken before the swap, because the back buffer's contents are undefined
  // afterwards.
  if (capture_) {
    presented_.assign(static_cast<size_t>(w) * h, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, presented_.data());
    // Rows come bottom first; keep them top first like every surface.
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(presented_.begin() + static_cast<ptrdiff_t>(y) * w,
                       presented_.begin() + static_cast<ptrdiff_t>(y + 1) * w,
                       presented_.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w);
    presentedWidth_ = w;
    presentedHeight_ = h;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Errors are collected before the swap, but the swap takes place either way.
  const GLenum err = glGetError();
  SDL_GL_SwapWindow(window_);
  return err == GL_NO_ERROR ? kOk : E_FAIL;
}

// Copies out the last captured frame. Until a Present with capture_ set has stored one, it returns
// false and leaves the arguments alone.
bool GlContext::ReadPresented(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (presented_.empty()) return false;
  pixels = presented_;
  width = presentedWidth_;
  height = presentedHeight_;
  return true;
}

}  // namespace plat
