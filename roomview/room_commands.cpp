// The room menu's commands: adding and deleting objects, starting a linked
// program (or opening the icon panel of a link), the video screen and the
// backups.
#include "frame/input_state.h"
#include "frame/shell.h"
#include "platform/ui/choosers.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"

// Maps a menu command id to a change of panel state, an edit of the house or a call through the
// hooks in gRoomTargets. Hooks are filled in elsewhere and tested before each call, so an unset
// one does nothing. HandleCommand returns 1 for an id it knows, even if there was nothing to act
// on, and 0 for others.
RoomTargets gRoomTargets;

namespace {

constexpr uint16_t kCmdAddObject = 10005;
constexpr uint16_t kCmdDeleteObject = 10006;
constexpr uint16_t kCmdProgramBase = 11000;
constexpr uint16_t kCmdPlayVideo = 12000;
constexpr uint16_t kCmdCloseVideo = 12001;
constexpr uint16_t kCmdBackupBase = 13200;
constexpr uint16_t kCmdInitialState = 13210;
constexpr int kInitialBackup = 10;

void CloseVideo() {
  if (gRoomTargets.closeVideo) gRoomTargets.closeVideo();
}

}  // namespace

int RoomViewer::HandleCommand(plat::WindowHandle window, uint16_t id) {
  if (id == kCmdAddObject) {
    panelState = 1;
    // Clears the pending press and release so the strip does not start with an old click.
    gInput.leftButtonDown = 0;
    gInput.leftButtonReleased = 0;
    return 1;
  }
  if (id == kCmdDeleteObject) {
    if (menuTarget) {
      DeleteObject(menuTarget);
    } else if (RoomObject* selected = SelectedObject()) {
      // SelectedObject has answered by now, so the candidate list can be dropped along with the
      // object.
      candidateCount = 0;
      DeleteObject(selected);
      candidates.clear();
    }
    return 1;
  }
  // Link numbers start at 1: id 11003 is link 3, and 11000 itself matches nothing.
  if (id > kCmdProgramBase && id <= kCmdProgramBase + programCount) {
    const int n = id - kCmdProgramBase;
    if (IsPanelLink(n))
      panelState = 6;
    else if (gRoomTargets.launchProgram)
      gRoomTargets.launchProgram(n);
    return 1;
  }
  if (id == kCmdPlayVideo) {
    plat::FileChooserOptions options;
    options.title = "Open";
    options.filters = {{"Video and sound (.avi, .wav)", "*.avi;*.wav"}, {"All files", "*.*"}};
    std::vector<std::string> paths;
    // A cancelled chooser leaves the current video open.
    if (plat::ChooseOpenFiles(window, options, &paths) && !paths.empty()) {
      PauseRendering(0);
      CloseVideo();
      if (gRoomTargets.openVideo) gRoomTargets.openVideo(paths[0].c_str());
      PauseRendering(1);
    }
    return 1;
  }
  if (id == kCmdCloseVideo) {
    CloseVideo();
    return 1;
  }
  // Ids 13200 to 13209 give backups 0 to 9; 13210 is the initial state, passed as 10.
  if (id >= kCmdBackupBase && id < kCmdBackupBase + kInitialBackup) {
    RestoreBackup(id - kCmdBackupBase);
    return 1;
  }
  if (id == kCmdInitialState) {
    RestoreBackup(kInitialBackup);
    return 1;
  }
  return 0;
}
