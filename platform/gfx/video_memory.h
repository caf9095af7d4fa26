#pragma once
// Free video memory of the current GL context, and what counts as software.
#include <cstdint>
#include <string>

namespace plat {

// Bytes free for surfaces: the driver's own report (NVX or ATI memory info,
// or the Mesa renderer query under X11), else the free system memory that a
// software renderer draws into. Needs a current GL context.
uint64_t QueryFreeVideoMemory(bool software);
// Bytes of memory the renderer has in all: the card's dedicated memory, or the
// machine's for a software renderer.
uint64_t QueryTotalVideoMemory(bool software);
bool IsSoftwareRenderer(const std::string& renderer);

}  // namespace plat
