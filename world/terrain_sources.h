#pragma once
// Where the terrain comes from: a .tem terrain file, the picture terrain
// (heights from the brightness of mapinfo0), or a window of a .dem raster.
// Each fills the height grid and the grid geometry of gWorld; MarkFlatCells
// then finds water and shores and sets the texture classes, and
// PaintMapTexture draws the tactical map's picture of the terrain.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Surface;
}

// Bytes between the map records and the height codes of a .tem file.
constexpr size_t kTemBlockSize = 8000;
constexpr size_t kTemHeaderSize = 40;
constexpr size_t kTemRecordSize = 16;
// Map records a .tem file may declare (only the first is used).
constexpr uint32_t kTemMaxRecords = 4096;
// Largest terrain side in grid points, for files and pictures alike: the
// grids and pools of a larger world would not fit a sane memory budget.
constexpr int32_t kTerrainMaxSide = 4000;

// The height scale of the picture terrain and the "bmp" terrain name.
constexpr float kPictureHeightScale = 0.15f;
constexpr float kPictureCellSize = 400.0f;

// Reads a .tem terrain. headerOnly != 0: sets gWorld.cellSize, gHeightScale
// and the bucket counts from the header. Otherwise also fills grid, which
// must hold the grid the header described (GridColumns() x GridRows()).
// 0 done; -1 when the file is missing or damaged (error says why), and then
// neither the grid geometry, the scale nor the grid has changed.
int ReadTemFile(uint32_t* grid, const char* path, int headerOnly, std::string* error = nullptr);

// A loaded picture terrain between its two steps. Pixel p of row r (rows top
// down) is the three bytes at pixels[r * rowBytes + 3 * p].
struct PictureTerrain {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;
};

// Loads mapinfo0 (the .jpg file, then the package, then mapinfo0.bmp) and
// sizes the grid to hold it (buckets rounded up). false when no picture
// could be read: the geometry is left as it was.
bool LoadPictureTerrain(PictureTerrain& picture);
// After the grids are allocated: cellSize 400 and the heights of every
// pixel; releases the pixels.
void ApplyPictureTerrain(PictureTerrain& picture, uint32_t* grid);
// The height grid word for one picture pixel (bytes p0, p1, p2) at picture
// row r, column c, merged with the word's present upper 16 bits.
uint32_t PictureHeightWord(uint32_t oldWord, uint8_t p0, uint8_t p1, uint8_t p2, int row,
                           int column);

// Water, shores and texture classes over the finished grid (GridColumns() x
// GridRows() words).
void MarkFlatCells(uint32_t* grid);

// One pixel per grid point into the surface (16 or 32 bits a pixel; other
// depths are left alone), coloured by height; water in its own colour.
void PaintMapTexture(plat::Surface* surface, const uint32_t* grid);

// Reads the window at (firstColumn, firstRow) of a 4800-column raster of
// big-endian 16-bit samples into the grid's top-left corner. 0 done, -1 when
// the file cannot be read or the window lies outside it.
int ReadDemWindow(uint32_t* grid, const char* path, int firstColumn, int firstRow);
