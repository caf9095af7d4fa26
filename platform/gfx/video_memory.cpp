/*
 * Finds how many bytes of memory a renderer has in all and how many are free, from the driver
 * where it tells and from the machine otherwise. Both queries walk a list of sources and return
 * the first usable figure: the NVX extension, for free memory also the ATI one, then Mesa through
 * GLX, and last sysconf. A helper that returns 0 has no answer, which sends the query on to the
 * next source. A software renderer skips the driver's reports.
 */
#include "platform/gfx/video_memory.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

constexpr GLenum kNvxDedicated = 0x9047;         // kilobytes
constexpr GLenum kNvxCurrentAvailable = 0x9049;  // kilobytes
constexpr GLenum kAtiTextureFreeMemory = 0x87FC;  // kilobytes, first of four
constexpr int kMesaRendererVideoMemory = 0x8187;  // megabytes

// Compares whole names one by one, so a longer name that merely contains this one does not count.
// If the count cannot be read it stays 0 and the answer is false.
bool HasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

uint64_t FreeSystemMemory() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell. Both factors are widened before multiplying,
  // since 1048576 pages of 4096 bytes already pass 32 bits.
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

uint64_t TotalSystemMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

uint64_t MesaVideoMemory() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // GLX belongs to X11, so under another video driver the query is not even looked up.
  if (!driver || std::strcmp(driver, "x11") != 0) return 0;
  using Query = int (*)(int, unsigned int*);
  auto query = reinterpret_cast<Query>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
  unsigned int mb = 0;
  if (query && query(kMesaRendererVideoMemory, &mb) && mb > 0)
    return static_cast<uint64_t>(mb) * 1024u * 1024u;
  return 0;
}

}  // namespace

uint64_t QueryTotalVideoMemory(bool software) {
  if (!software) {
    if (HasExtension("GL_NVX_gpu_memory_info")) {
      GLint kb = 0;
      glGetIntegerv(kNvxDedicated, &kb);
      if (glGetError() == GL_NO_ERROR && kb > 0) return static_cast<uint64_t>(kb) * 1024u;
    }
    if (uint64_t mesa = MesaVideoMemory()) return mesa;
  }
  return TotalSystemMemory();
}

bool IsSoftwareRenderer(const std::string& renderer) {
  // Looks for a part of the string, because drivers add details to the name: "llvmpipe (LLVM, 256
  // bits)" matches. Case matters.
  for (const char* s : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (renderer.find(s) != std::string::npos) return true;
  return false;
}

uint64_t QueryFreeVideoMemory(bool software) {
  if (!software) {
    if (HasExtension("GL_NVX_gpu_memory_info")) {
      GLint kb = 0;
      glGetIntegerv(kNvxCurrentAvailable, &kb);
      if (glGetError() == GL_NO_ERROR && kb > 0) return static_cast<uint64_t>(kb) * 1024u;
    }
    if (HasExtension("GL_ATI_meminfo")) {
      // The driver writes four values for this query, so the array needs room for all of them
      // though only the first is used.
      GLint info[4] = {};
      glGetIntegerv(kAtiTextureFreeMemory, info);
      if (glGetError() == GL_NO_ERROR && info[0] > 0) return static_cast<uint64_t>(info[0]) * 1024u;
    }
    // Mesa reports the card's memory (not what is free) through GLX only.
    if (uint64_t mesa = MesaVideoMemory()) return mesa;
  }
  return FreeSystemMemory();
}

}  // namespace plat
