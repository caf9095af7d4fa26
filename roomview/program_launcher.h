#pragma once
// Program links: starting a link's program, the dialog that edits a link,
// and the panels drawn for them in front of the camera (the name label at
// the cursor, the add-object strip, the panel of a program that would not
// start).
#include <string>

#include "platform/gfx/device.h"
#include "platform/ui/dialog.h"
#include "roomview/room_viewer.h"

// Starts the entry's program from its command line (split into arguments by
// the Windows rules, never through a shell) in its working folder; the
// finished child is reaped. A start that fails opens the not-found panel.
// 1 for no entry or the scratch entry, else 0 (an empty command line starts
// nothing).
int LaunchProgram(ProgramEntry* entry);

// The program dialog: edits 1018 (command line), 1019 (working folder),
// 1020 (name), browse button 1013, OK and Cancel.
constexpr int kProgramDialogId = 126;
constexpr int kIdProgramCommandLine = 1018;
constexpr int kIdProgramFolder = 1019;
constexpr int kIdProgramName = 1020;
constexpr int kIdProgramBrowse = 1013;
plat::DialogTemplate ProgramDialogTemplate();
// The dialog edits the entry passed as the init parameter; OK ends it with 1
// and Cancel with 0.
intptr_t ProgramDialogProc(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                           plat::LParam lParam);
// The open-file chooser for a program; the last choice is offered again.
// False when cancelled.
bool ChooseProgramFile(plat::UiOwner owner, std::string* path);

// The house step's name label of a hovered program link (no panel open).
void DrawLinkLabel(plat::Device3D* device);

// The panels (each draws one frame).
// The program-name label beside the cursor. 0, or the failure of its canvas.
plat::HResult DrawHoverText(plat::Device3D* device, const std::string& text);
// The add-object strip (panel state 1). 1.
int DrawAddObjectPanel(plat::Device3D* device);
// The frame around one thumbnail, 1.2 times the model's box. 1.
int DrawPanelFrame(plat::Device3D* device, const Vector3& boxMin, const Vector3& boxMax, bool hot);
// The not-found panel (panel state 2). 0, or 1 with no entry (it closes).
int DrawNotFoundPanel(ProgramEntry* entry, plat::Device3D* device);

// The add-object strip's rules: the model of slot k at a scroll position
// among n models, and a thumbnail's scale for its model's half size.
int StripModelIndex(float scroll, int k, int n);
float ThumbnailScale(const Vector3& boundsMax);

// The not-found panel's state.
struct NotFoundPanelState {
  float px = -0.5f, py = 0.5f;
  int fadeMs = 0;
  int closing = 0;
  int hotButton = 0;  // 0 none, 1 OK, 2 Cancel
};
extern NotFoundPanelState gNotFoundPanel;
// The add-object strip's scroll position.
extern float gAddStripScroll;
