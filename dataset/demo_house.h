#pragma once
// The demo house "house2": three rooms joined by two doors, furniture, lamps
// and a video screen; its models as text ".x" files, the room map files
// (area grid, objects, program links with the start camera), the initial
// backup pair, and its bitmaps in the texture-set folder "bmp1".
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dataset {

// Where the house is meant to stand: the start camera of its link file looks
// at its entrance from there. x and z in world units, y the ground height.
struct HousePlacement {
  float x = 0, y = 0, z = 0;
};

// A flat spot on land near the middle of a terrain (heights as
// LandscapeHeights gives them, the terrain's cell size and top height).
HousePlacement ChooseHousePlacement(const std::vector<float>& heights, int w, int h,
                                    float cellSize, float topHeight);

// (path relative to the data folder, bytes) of every file of the house.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoHouseFiles(
    const HousePlacement& placement);

// The house's footprint in its own coordinates (x and z from 0), its floor
// at y 0; the map object's point, raised by 9, is the house's origin.
constexpr float kHouseWidth = 10.0f, kHouseDepth = 9.0f;
constexpr float kHouseRaise = 9.0f;

}  // namespace dataset
