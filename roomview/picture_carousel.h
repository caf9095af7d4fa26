#pragma once
// The house chooser: an endless strip of pictures (one per house) floating
// before the camera, scrolled by pushing the mouse against the screen's left
// or right edge or with its buttons, zoomed with buttons; a click on a
// picture picks that house. Inside a house a smaller row of four buttons
// serves instead (eye height up and down, map on and off, leave).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"

// Where the pictures and the button atlas live, relative to the data folder.
constexpr char kCarouselPictureFormat[] = "carousel\\house%d.bmp";
constexpr char kCarouselButtonFile[] = "carousel\\buttons.bmp";
constexpr int kCarouselMaxPictures = 64;
// Buttons of the full carousel and of the small row, in their vertex blocks.
constexpr int kCarouselButtons = 6;
constexpr int kSmallButtons = 4;
// The button atlas: icons of kButtonIconSize pixels, kButtonIconsPerRow a row.
constexpr int kButtonIconSize = 32;
constexpr int kButtonIconsPerRow = 8;
// No picture or button under the mouse.
constexpr int kNoHoveredSlot = 1000;

class PictureCarousel {
 public:
  PictureCarousel();
  virtual ~PictureCarousel();
  PictureCarousel(const PictureCarousel&) = delete;
  PictureCarousel& operator=(const PictureCarousel&) = delete;

  // Input and motion of the full carousel; a click on a picture writes its
  // house number.
  void Update(float seconds, int* houseNumber);
  // One frame of the full carousel (runs Update with the frame's seconds).
  void Draw(plat::Device3D* device, int* houseNumber);
  // One frame of the small button row; its buttons change the eye height
  // and the map flag.
  void DrawSmall(plat::Device3D* device, float* eyeHeight, int* mapFlag);

  // The strip's geometry and its button vertex blocks for the sizes set.
  void BuildGeometry();

  int32_t pictureCount = 0;  // P; picture 0 stands for no house
  int32_t slotCount = 0;
  int32_t firstPicture = 0;
  int32_t textureSize = 256;
  int32_t viewWidth = 640, viewHeight = 480;
  int32_t hoveredSlot = kNoHoveredSlot;
  std::vector<plat::Surface*> slotTextures;
  std::vector<std::unique_ptr<plat::Surface>> slotSurfaces;
  plat::Surface* buttonTexture = nullptr;
  std::unique_ptr<plat::Surface> buttonSurface;
  plat::D3DMATERIAL material;
  std::vector<std::string> pictureFiles;
  float scrollTarget = 0, scroll = 0;
  float distanceTarget = 3.0f, distance = 3.0f;
  float pitch = 1.2f;
  float stripHeight = 1.0f;
  float ringLength = 0;
  float minDistance = 1.5f, maxDistance = 8.0f;
  std::array<float, kCarouselButtons> buttonLift{};
  std::array<float, kSmallButtons> smallButtonLift{};
  float buttonPitch = 0.16f, buttonDistance = 2.0f;
  int32_t hoveredButton = -1;
  std::vector<plat::D3DVERTEX> pictureVertices;
  std::vector<uint16_t> pictureIndices;
  int32_t pictureVertexCount = 0, pictureIndexCount = 0;
  std::vector<plat::D3DVERTEX> buttonVertices;  // 10 blocks of buttonVertexCount
  std::vector<uint16_t> buttonIndices;
  int32_t buttonVertexCount = 0, buttonIndexCount = 0;

 private:
  // The mouse on a plane facing the camera at distance d (horizontal, vertical).
  void MapMouse(float d, float* a, float* b) const;
  // The window size from the framework, when there is one.
  void TakeViewSize();
  // Loads picture number n (any integer; taken modulo P) into slot s.
  void LoadSlot(int slot, int n);
  void DrawButton(plat::Device3D& device, const Matrix4& plane, int block, float x, float y,
                  float z, bool hovered, float hoveredBlue);
};

// The carousel the house frame draws; made by the house frame the first
// time it needs it, from the pictures in the data folder. Null while there
// are none.
extern std::unique_ptr<PictureCarousel> gPictureCarousel;
// A carousel over "carousel\house0.bmp", "carousel\house1.bmp", ... (as many
// as follow each other from 0), or null when there is no picture 0.
std::unique_ptr<PictureCarousel> MakePictureCarousel();
// gPictureCarousel, made by MakePictureCarousel on the first call (once);
// null when the data folder has no carousel pictures.
PictureCarousel* HouseCarousel();
