#pragma once
// The icon panel: a quick-launch board of up to five pages of 5 x 5 cells in
// front of the camera, each cell an icon card of a program link (or, in the
// right-hand column, a page icon). Icons are dragged to rearrange them (a
// drop on another cell swaps the two), page icons turn pages, a click on a
// program icon starts its program and a click beside the board closes it.
// In a house it also shows as a small room object: five spinning page icons.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/surface.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

constexpr int kIconCellsPerSide = 5;
constexpr int kIconCellsPerPage = 25;
constexpr int kIconPages = 5;
// Icons 20 to 24 of every page (cell column 4) are page icons at first.
constexpr int kFirstPageIcon = 20;
constexpr float kIconCellPitch = 0.55f;

class IconPanel : public StaticMesh {
 public:
  IconPanel();
  ~IconPanel() override;

  // Every page in its starting layout: icon 5j + k in cell (j, k), the
  // column-4 icons linking to pages 1 to 5, no programs.
  void ResetTables();
  // Takes a link file's tables (checked by CheckIconPanelTables).
  void LoadTables(const IconPanelTables& tables);

  // One frame of the board (panel state 6): opening, hover, drag, settling,
  // drawing, and the button releases.
  void DrawPanel(plat::Device3D* device);
  // The room-object form: five spinning page icons in boxes.
  using StaticMesh::Draw;
  plat::HResult Draw(plat::Device3D* device, RoomObject* object);
  plat::HResult DrawFor(plat::Device3D* device, RoomObject* object) override {
    return Draw(device, object);
  }
  // The 25 icon textures of the current page. 0, or E_FAIL without a
  // template texture ("blacktrans.bmp").
  plat::HResult MakeIconTextures(plat::Device3D* device);
  // Draws one icon's card: the program's icon and its name. 0, or 1 when
  // the icon has no texture.
  int MakeIconTexture(int icon, int program);

  // The board's steps apart from drawing, on the board-plane mouse point
  // (bx, by). Opening picks the icons' fly-in by the clock.
  void Open(uint32_t nowMs);
  // Hover with the left button up, the drag with it held, and the settling
  // of the other icons by deltaMs.
  void Track(float bx, float by, bool leftHeld, uint32_t deltaMs);
  // A left-button release at (bx, by): a page turn, a program start, or the
  // board's closing when the point lies beside it. Returns the program
  // entry index to start (0 for none).
  int Release(float bx, float by);
  // Shows page p (0 to 4) with its icons starting at the current page's offsets.
  void TurnToPage(int p);
  // The entry index the icon of the current page shows: page icons keep
  // theirs on the first page. 0 when it names no entry of the table.
  int ProgramOf(int icon) const;
  // The table slot holding the icon's program index (see ProgramOf).
  int32_t& ProgramSlot(int icon);
  // Closes the board: panel state 0, textures of icons 0 to 19 released.
  void Close();

  // The board-plane point under the mouse at plane distance d.
  static void MouseOnBoard(float distance, float* bx, float* by);

  int32_t cellsPerSide = kIconCellsPerSide, cellsPerPage = kIconCellsPerPage;
  int32_t page = 0, pageBase = 0;
  int32_t hoveredIcon = -1;
  float lift = 0.5f, cellPitch = kIconCellPitch, dragLimit = 2.2f;
  std::array<int32_t, kIconPlaneSize> cellX{}, cellY{}, cellIcon{}, pageLink{};
  std::array<float, kIconPlaneSize> offsetX{}, offsetY{}, offsetZ{};
  std::array<int32_t, kIconPlaneSize> programIndex{};

  plat::D3DVERTEX frameVertices[24] = {};
  uint16_t frameIndices[36] = {};
  plat::D3DVERTEX cardVertices[8] = {};
  uint16_t cardIndices[12] = {};
  std::array<std::unique_ptr<plat::Surface>, kIconCellsPerPage> iconTextures;
  std::array<plat::D3DMATERIAL, 5> boardMaterials{};

  // The board (one exists).
  int32_t boardOpen = 0;
  float scrollX = -0.5f, scrollY = 0.5f;
  int32_t dragStartPending = 1, dragMoved = 0;
  float anchorX = 0, anchorY = 0, previousX = 0, previousY = 0;
  // Milliseconds the room-object form has spun.
  float panelTime = 0;

 private:
  void Swap(int icon, int cx, int cy);
};

extern IconPanel gIconPanel;

// A link file's icon tables are usable: the page and its base agree, every
// cell and icon number lies on the 5 x 5 board, every page link names one of
// the five pages and every offset is a number. False with *error saying
// which value is wrong. Program indices are checked where they are used.
bool CheckIconPanelTables(const IconPanelTables& tables, std::string* error);
