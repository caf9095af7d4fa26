#pragma once
// Program icons from the desktop: the icon a program's desktop entry names,
// or the icon theme's icon of the program's own name.
#include <cstdint>
#include <string_view>
#include <vector>

namespace plat {

// The icon of the program a path or bare name runs (either separator), as
// size x size pixels 0xAARRGGBB, rows top first. False when the desktop has
// no icon for it. Needs no display. The desktop is read once per run and
// each answer is kept, so asking again costs a copy.
bool LoadProgramIcon(std::string_view program, int size, std::vector<uint32_t>* pixels);

}  // namespace plat
