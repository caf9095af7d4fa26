// The whole saver frame with its opening fleet: runs the saver (/s) on the
// display it is given (the script gives it a 1024 x 768 X server with the
// software renderer) and, after a warm-up, measures over a stretch of frames
// the frames per second, the process's CPU per frame, the window thread's CPU
// per frame, and the window thread's CPU in the unit update and draw steps.
// With "chase" the eye sits behind the first aircraft of the fleet (as the
// flyby tool places it), so that the fleet is in view. The scene is what the
// install folder holds (the script chooses whether it has a group file); the
// line also says how many groups and units it had and how busy the fight
// was. Prints one line of figures and ends the program.
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "frame/shell.h"
#include "units/group_manager.h"
#include "units/projectiles.h"
#include "units/scene_unit.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_world.h"

namespace {

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double gWarmUp = 5.0, gMeasure = 20.0;
double gStartWall = -1;
double gWindowStartWall = -1, gWindowStartCpu = 0, gWindowStartThread = 0;
long gFrames = 0;
double gUnitCpu = 0;
int gMostUnits = 0, gMostShown = 0, gMostInFlight = 0;
FrameStep gUpdateUnits = nullptr, gDrawUnits = nullptr, gUpdateCamera = nullptr;

void ChaseFirstAircraft(FrameContext& frame) {
  if (gUpdateCamera) gUpdateCamera(frame);
  const GroupInstance* fleet = gGroups ? gGroups->At(0) : nullptr;
  if (!gCamera || !fleet || fleet->allMembers.empty() || !fleet->allMembers[0]) return;
  const SceneUnit& u = *fleet->allMembers[0];
  const float h = u.heading, back = 8.0f * u.radius;
  gCamera->SetPose(u.position.x - back * std::cos(h), u.position.y + 0.3f * back,
                   u.position.z - back * std::sin(h), 0.2f, h - 1.5707963f, 0.0f);
}

void Report() {
  const double wall = Now(CLOCK_MONOTONIC) - gWindowStartWall;
  const double cpu = ProcessCpu() - gWindowStartCpu;
  const double thread = Now(CLOCK_THREAD_CPUTIME_ID) - gWindowStartThread;
  const double n = gFrames > 0 ? static_cast<double>(gFrames) : 1.0;
  std::printf(
      "frames %ld in %.1f s: %.1f fps; per frame: process CPU %.2f ms, window thread CPU "
      "%.2f ms, unit update+draw CPU %.3f ms; groups %d, units %d, drawn %d, most shells and "
      "missiles in flight %d\n",
      gFrames, wall, gFrames / wall, 1000.0 * cpu / n, 1000.0 * thread / n, 1000.0 * gUnitCpu / n,
      gGroups ? gGroups->count : 0, gMostUnits, gMostShown, gMostInFlight);
  std::fflush(stdout);
  _exit(0);
}

bool Measuring() { return gWindowStartWall >= 0; }

void TimedUpdateUnits(FrameContext& frame) {
  const double wall = Now(CLOCK_MONOTONIC);
  if (gStartWall < 0) gStartWall = wall;
  if (!Measuring() && wall - gStartWall >= gWarmUp) {
    gWindowStartWall = wall;
    gWindowStartCpu = ProcessCpu();
    gWindowStartThread = Now(CLOCK_THREAD_CPUTIME_ID);
  }
  if (Measuring()) {
    if (wall - gWindowStartWall >= gMeasure) Report();
    ++gFrames;
  }
  const double t0 = Now(CLOCK_THREAD_CPUTIME_ID);
  if (gUpdateUnits) gUpdateUnits(frame);
  if (Measuring()) gUnitCpu += Now(CLOCK_THREAD_CPUTIME_ID) - t0;
  if (gWorld.unitCount > gMostUnits) gMostUnits = gWorld.unitCount;
  if (gProjectiles && gProjectiles->activeCount > gMostInFlight)
    gMostInFlight = gProjectiles->activeCount;
}

void TimedDrawUnits(FrameContext& frame) {
  const double t0 = Now(CLOCK_THREAD_CPUTIME_ID);
  if (gDrawUnits) gDrawUnits(frame);
  if (Measuring()) gUnitCpu += Now(CLOCK_THREAD_CPUTIME_ID) - t0;
  if (gWorld.shownUnitCount > gMostShown) gMostShown = gWorld.shownUnitCount;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) gWarmUp = std::atof(argv[1]);
  if (argc > 2) gMeasure = std::atof(argv[2]);
  gUpdateUnits = gFrameHooks.updateUnits;
  gDrawUnits = gFrameHooks.drawUnits;
  gFrameHooks.updateUnits = TimedUpdateUnits;
  gFrameHooks.drawUnits = TimedDrawUnits;
  if (argc > 3 && std::string(argv[3]) == "chase") {
    gUpdateCamera = gFrameHooks.updateCamera;
    gFrameHooks.updateCamera = ChaseFirstAircraft;
  }
  static const char kInstance = 0;
  WinMain(&kInstance, nullptr, "/s", 1);
  std::fprintf(stderr, "saver_frame_bench: the saver ended before the measurement did\n");
  return 1;
}
