#pragma once
// The procedural pictures of the default data set.
#include <cstdint>
#include <vector>

#include "dataset/picture.h"

namespace dataset {

// Land textures, tileable, by kind.
enum class LandKind { Grass, GrassDry, Farmland, Forest, Rock, Desert, Snow, Meadow, Mixed, Water };
Picture LandTexture(LandKind kind, int size, uint32_t seed);
// The ground texture: a near-white modulator of the terrain's colours.
Picture GroundTexture(int size, uint32_t seed);

// The cloud sheet: the upper half holds eight soft masks (alpha in every
// channel), the lower half the shaded cloud colours, 64 x 64 per frame.
Picture CloudSheet(uint32_t seed);

// A 4 x 4 atlas of button faces: dark glyphs on white (the program takes
// the inverted red byte as alpha).
Picture ButtonAtlas();

// Heights 0..1 of a landscape (mountain chains, valleys, lakes), w x h.
std::vector<float> LandscapeHeights(int w, int h, uint32_t seed);
// The picture terrain: brightness encodes height.
Picture HeightPicture(const std::vector<float>& heights, int w, int h);
// The cells of that picture terrain a ground vehicle can drive on: dry,
// low and level over the cell and its eight neighbours (wrapping).
std::vector<bool> DrivableCells(const std::vector<float>& heights, int w, int h);

// Scenery strips and sprites.
Picture RoadTexture(int w, int h);
Picture PathTexture(int w, int h);
Picture RailTexture(int w, int h);
// A tree on a background of keyColour (the bottom-left pixel is the key).
Picture TreeSprite(int w, int h, uint32_t keyColour);
// Fire frame i (0..15) of a looping flame on black.
Picture FireFrame(int i, int size);
// Effect frames on black, frame i of count: a fireball cooling into smoke,
// a smoke puff of that grey growing and thinning, a star-shaped flash, and
// a looping flame (with smoke above it for smoke > 0).
Picture ExplosionFrame(int i, int count, int size, uint32_t seed);
Picture SmokeFrame(int i, int count, int size, uint32_t seed, float grey);
Picture FlashFrame(int size);
Picture FlameLoopFrame(int i, int count, int size, uint32_t seed, float smoke);
// The smoke-trail texture: grey levels that the program takes as alpha,
// soft across (v), lumpy and tiling along (u).
Picture TrailFog(int size);
// Eight by eight frames of a flickering torch flame on keyColour.
Picture AnimationSheet(int size, uint32_t keyColour);
// A test-card picture for the video screen template.
Picture VideoCard(int size);
// White with alpha in the blue channel: a soft round spot.
Picture SoftSpot(int size);

}  // namespace dataset

namespace dataset {

// The height codes (row-major, w x h) of heights 0..1: sea level and below
// become 0, the rest rises to topHeight.
std::vector<uint16_t> TemHeightCodes(const std::vector<float>& heights, float heightScale,
                                     float topHeight);
// A terrain file of height codes (w x h), rows stored from the last grid row up.
std::vector<uint8_t> EncodeTemCodes(const std::vector<uint16_t>& codes, int w, int h,
                                    float cellSize, float heightScale);
// The roads, the rail line and the fire walls on that terrain as a
// map-object file: nodes along each line at the smoothed ground's height,
// carried across water at bridge height. The codes are graded to the lines
// (a road bed just below each strip).
std::vector<uint8_t> LayOutMapObjects(std::vector<uint16_t>& codes, int w, int h,
                                      float cellSize, float heightScale);
// A relief map of the heights: water, lowland, hills, rock and snow, lit
// from the north-west; one pixel per grid point.
Picture ReliefMap(const std::vector<float>& heights, int w, int h);

}  // namespace dataset
