// Starting a link's program and editing a link through the program dialog.
#include "roomview/program_launcher.h"

#include <cstdio>
#include <cstring>

#include "frame/input_state.h"
#include "frame/shell.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/text/code_page.h"
#include "roomview/icon_panel.h"
#include "roomview/room_object.h"

namespace {

// Command 10001 reaches the viewer through the dispatcher's target table;
// the room commands and a clicked link start programs through the viewer's.
[[maybe_unused]] const bool kLauncherHooked =
    (gInputTargets.editProgramEntry = [] { gRoomViewer.EditProgramEntry(); },
     gRoomTargets.launchProgram = [](int n) { LaunchProgram(gRoomViewer.Program(n)); }, true);

}  // namespace

// Slot 0 of programs is the dialog's working copy, made on first use; real links start at 1.
// Entries sit behind unique_ptr, so the reference stays good when the vector grows.
ProgramEntry& RoomViewer::ScratchProgram() {
  if (programs.empty()) programs.resize(1);
  if (!programs[0]) programs[0] = std::make_unique<ProgramEntry>();
  return *programs[0];
}

// Gives null for 0, a negative index or one past programCount; LaunchProgram takes that null and
// returns 1.
ProgramEntry* RoomViewer::Program(int index) const {
  return index > 0 && index <= programCount && static_cast<size_t>(index) < programs.size()
             ? programs[static_cast<size_t>(index)].get()
             : nullptr;
}

int LaunchProgram(ProgramEntry* entry) {
  RoomViewer& v = gRoomViewer;
  if (!entry || (!v.programs.empty() && entry == v.programs[0].get())) return 1;
  if (entry->commandLine.empty()) return 0;
  // The link's texts are code page 936; names on this system are UTF-8.
  const std::string line = plat::Cp936ToUtf8(entry->commandLine);
  const std::string folder = plat::Cp936ToUtf8(entry->workingFolder);
  if (!plat::StartProcess(line, folder)) {
    std::fprintf(stderr, "cannot start \"%s\" in \"%s\": %s\n", line.c_str(), folder.c_str(),
                 std::strerror(errno));
    // Panel state 2 shows the not-found panel for this entry. missingProgram does not own it, so
    // the entry must outlive the panel.
    v.panelState = 2;
    v.missingProgram = entry;
  }
  return 0;
}

// The dialog edits a copy in the scratch entry, and the link itself is written only after OK, so
// Cancel leaves it untouched. With no panel open the link belongs to menuTarget, on the icon board
// (state 6) to the hovered icon.
void RoomViewer::EditProgramEntry() {
  IconPanel& board = gIconPanel;
  // Taken once before the modal dialog runs, so hovering elsewhere meanwhile cannot redirect the
  // result.
  const int icon = board.hoveredIcon;
  if (!menuTarget && icon == -1) return;
  auto valid = [this](int n) { return n > 0 && n <= programCount; };
  ProgramEntry& scratch = ScratchProgram();
  const bool onBoard = panelState == 6;
  if (onBoard && (icon < 0 || icon >= kIconCellsPerPage)) return;  // no icon to edit
  if (panelState == 0) {
    if (!menuTarget) return;
    if (valid(menuTarget->programIndex))
      scratch = *programs[static_cast<size_t>(menuTarget->programIndex)];
    else
      scratch.ClearTexts();
  } else if (onBoard) {
    const int n = board.ProgramSlot(icon);
    if (valid(n))
      scratch = *programs[static_cast<size_t>(n)];
    else
      scratch.ClearTexts();
  }

  // The chooser may move the current folder; the house's stays.
  const std::string folder = plat::GetCurrentFolder();
  const intptr_t answer = plat::RunModalDialog(gMainWindow, ProgramDialogTemplate(), ProgramDialogProc,
                                               reinterpret_cast<plat::LParam>(&scratch));
  plat::SetCurrentFolder(folder);
  if (answer != 1) return;

  // Returns the new link's index, or 0 when the house is full. With programCount 3 the list is
  // sized to slots 0 to 3, the new entry lands in slot 4 and 4 is returned.
  auto append = [this]() -> int {
    if (programCount >= kMaxProgramEntries) {
      std::fprintf(stderr, "a house holds at most %d program links; the link is not added\n",
                   kMaxProgramEntries);
      return 0;
    }
    programs.resize(static_cast<size_t>(programCount) + 1);
    programs.push_back(std::make_unique<ProgramEntry>());
    return ++programCount;
  };
  if (panelState == 0 && menuTarget) {
    if (!valid(menuTarget->programIndex)) {
      const int n = append();
      if (!n) return;
      menuTarget->programIndex = n;
    }
    *programs[static_cast<size_t>(menuTarget->programIndex)] = scratch;
  } else if (onBoard) {
    // A reference into the board's table: assigning slot below links the icon to the new entry.
    int32_t& slot = board.ProgramSlot(icon);
    if (!valid(slot)) {
      const int n = append();
      if (!n) return;
      slot = n;
    }
    *programs[static_cast<size_t>(slot)] = scratch;
    // Comes after the entry is stored, because only the slot number is handed over.
    board.MakeIconTexture(icon, slot);
  }
}
