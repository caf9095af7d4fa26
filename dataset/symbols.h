#pragma once
// The tactical map's symbols: for every symbol set with a prefix, sixteen
// frames (one a direction) of a small top-down sign in its side's colour on
// a key-coloured background, and the strip picture.
#include <string>
#include <utility>
#include <vector>

#include "dataset/picture.h"

namespace dataset {

// The key colour of the symbols: their top-left pixel shows it.
constexpr uint32_t kSymbolKeyColour = 0xFF00FF;

// ("jb/NN/<prefix><frame>.bmp", picture) for every frame of every set.
std::vector<std::pair<std::string, Picture>> MapSymbolFrames();
// The strip picture: a bar of symbols, 1024 x 40.
Picture SymbolStrip();

}  // namespace dataset
