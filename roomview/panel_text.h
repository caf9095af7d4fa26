#pragma once
// Text on the room viewer's panel textures: its texts are code page 936, so
// they are drawn with a font that holds Chinese as well as Latin letters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/text/text.h"
#include "platform/window/window.h"

// The panels' font (16 pixels), or null when no font can be found.
const plat::Font* PanelFont();
// Draws a code page 936 text word-wrapped in the rectangle (breaking inside
// a word only when the word alone is too wide). Returns the height drawn.
int32_t DrawWrappedText(plat::Surface& surface, const plat::Font& font, const plat::Rect& box,
                        std::string_view cp936Text, uint32_t colour, bool opaque = false,
                        uint32_t backColour = 0);
// The lines a text breaks into at a width, as UTF-8.
std::vector<std::string> WrapText(const plat::Font& font, std::string_view utf8, int32_t width);
