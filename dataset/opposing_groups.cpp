// The group file of the default terrain (maps\spgroups.nck): the side the
// opening fleet fights. The fleet starts at a random place of the terrain,
// so the other side is spread over all of it, one post a lattice step
// apart, tank platoons and rocket batteries in turn like the squares of a
// chessboard: each on the open lowland nearest its post (else on the
// nearest dry land), patrolling a loop of waypoints around its place;
// where the post has only sea around it a pair of fighters circles over it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dataset/aircraft.h"

namespace dataset {
namespace {

// Definition rows of the other side's formations (id - 50000) and their
// model members: three tanks in a line, six rocket launchers in a line,
// and two fighters.
struct Formation {
  int32_t row, members;
  int32_t kind;       // the first member's airborne word: 0 on the ground, -1 flying
  int32_t flags;      // its weapon flags: 1 shells, 2 missiles, 8 at aircraft too
  float speed, range;
};
constexpr Formation kTanks{0, 3, 0, 1 | 8, kGroundSpeed, kGroundRange};
constexpr Formation kRockets{41, 6, 0, 2 | 8, kGroundSpeed, kGroundRange};
constexpr Formation kFighters{46, 2, -1, -1, 200.0f, 3000.0f};
constexpr int32_t kSideOfOthers = 1;

// The lattice step in grid cells: wherever the fleet starts, posts of both
// kinds lie within the reach at which groups engage (3000) of the path it
// flies in its first minute.
constexpr int kPostStep = 10;
// How far from its post a ground group may stand, in cells.
constexpr int kPostSearch = 4;
// Open lowland: dry, below this height, and this level over the cell.
constexpr float kLowlandTop = 1500.0f;
constexpr float kLowlandRise = 120.0f;
constexpr float kPatrolRadius = 1200.0f;
constexpr int kPatrolPoints = 6;
constexpr float kFighterHeight = 1500.0f;

// Offsets of a group's image, and the sizes of the file's parts.
constexpr size_t kHeaderSize = 40, kImageSize = 2076;
constexpr size_t kRecordSizeAt = 4, kRowAt = 8, kIsLeaderAt = 16, kKindAt = 20, kSideAt = 24,
                 kActiveAt = 28, kMemberUnitsAt = 40, kRouteAt = 240, kRouteLengthAt = 1840,
                 kMemberCountAt = 1852, kTotalMembersAt = 1856, kAliveMembersAt = 1860,
                 kHeadingAt = 1928, kInitialHeadingAt = 1932, kPositionAt = 1944, kRangeAt = 1960,
                 kTargetAt = 1964, kBaseSpeedAt = 1980, kReservedOneAt = 1984, kFlagsAt = 2012;

struct Group {
  const Formation* formation;
  float x, y, z, heading;
  std::vector<std::pair<float, float>> waypoints;
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}

std::vector<uint8_t> EncodeGroups(const std::vector<Group>& groups) {
  const size_t n = groups.size();
  std::vector<uint8_t> b(kHeaderSize + (4 + kImageSize) * n, 0);
  Put32(b, 0, static_cast<uint32_t>(b.size()));
  Put32(b, 8, static_cast<uint32_t>(n));     // groups
  Put32(b, 12, static_cast<uint32_t>(n));    // all of them leaders
  Put32(b, 16, 1000);                        // the manager's capacity
  Put32(b, 24, 1);                           // enabled
  int32_t unit = 0;                          // unit-table indices as a fresh scene numbers them
  for (size_t i = 0; i < n; ++i) {
    const Group& g = groups[i];
    const Formation& f = *g.formation;
    const size_t base = kHeaderSize + 4 * n + kImageSize * i;
    auto at = [base](size_t offset) { return base + offset; };
    Put32(b, at(kRecordSizeAt), static_cast<uint32_t>(kImageSize));
    Put32(b, at(kRowAt), static_cast<uint32_t>(f.row));
    Put32(b, at(kIsLeaderAt), 1);
    Put32(b, at(kKindAt), static_cast<uint32_t>(f.kind));
    Put32(b, at(kSideAt), kSideOfOthers);
    Put32(b, at(kActiveAt), 1);
    for (int32_t k = 0; k < f.members; ++k)
      Put32(b, at(kMemberUnitsAt + 4 * static_cast<size_t>(k)), static_cast<uint32_t>(++unit));
    PutF32(b, at(kRouteAt), g.x);
    PutF32(b, at(kRouteAt + 4), g.z);
    for (size_t k = 0; k < g.waypoints.size(); ++k) {
      PutF32(b, at(kRouteAt + 8 * (k + 1)), g.waypoints[k].first);
      PutF32(b, at(kRouteAt + 8 * (k + 1) + 4), g.waypoints[k].second);
    }
    Put32(b, at(kRouteLengthAt), static_cast<uint32_t>(g.waypoints.size()));
    Put32(b, at(kMemberCountAt), static_cast<uint32_t>(f.members));
    Put32(b, at(kTotalMembersAt), static_cast<uint32_t>(f.members));
    Put32(b, at(kAliveMembersAt), static_cast<uint32_t>(f.members));
    PutF32(b, at(kHeadingAt), g.heading);
    PutF32(b, at(kInitialHeadingAt), g.heading);
    PutF32(b, at(kPositionAt), g.x);
    PutF32(b, at(kPositionAt + 4), g.y);
    PutF32(b, at(kPositionAt + 8), g.z);
    PutF32(b, at(kRangeAt), f.range);
    PutF32(b, at(kTargetAt), g.x);
    PutF32(b, at(kTargetAt + 4), g.y);
    PutF32(b, at(kTargetAt + 8), g.z);
    PutF32(b, at(kBaseSpeedAt), f.speed);
    PutF32(b, at(kReservedOneAt), 1.0f);
    Put32(b, at(kFlagsAt), static_cast<uint32_t>(f.flags));
  }
  return b;
}

// A group at (x, z) facing heading with a loop of waypoints around its
// place, starting ahead of it; a ground group's loop keeps to dry land
// (points in the water are left out) and ends where it started.
template <typename Height, typename Drivable>
Group Patrol(const Formation& f, float x, float z, float heading, Height height, float cellSize,
             Drivable alsoDrivable) {
  auto cellHeight = [&](float px, float pz) {
    return height(static_cast<int>(px / cellSize), static_cast<int>(-pz / cellSize));
  };
  Group g{&f, x, cellHeight(x, z) + (f.kind ? kFighterHeight : 0.0f), z, heading, {}};
  const float radius = f.kind ? 3.0f * kPatrolRadius : kPatrolRadius;
  for (int k = 0; k < kPatrolPoints; ++k) {
    const float a = heading + 6.2831853f * static_cast<float>(k) / kPatrolPoints;
    const float px = x + radius * std::cos(a), pz = z + radius * std::sin(a);
    if (!f.kind && !(cellHeight(px, pz) > 0.0f && alsoDrivable(px, pz))) continue;
    g.waypoints.push_back({px, pz});
  }
  if (!f.kind) g.waypoints.push_back({x, z});
  return g;
}

}  // namespace

std::vector<uint8_t> OpposingGroups(const std::vector<uint16_t>& codes, int w, int h,
                                    float cellSize, float heightScale, const OtherGround& other) {
  auto height = [&](int c, int r) {
    c = std::clamp(c, 0, w - 1);
    r = std::clamp(r, 0, h - 1);
    return static_cast<float>(codes[static_cast<size_t>(r) * w + c]) * heightScale;
  };
  // Dry, low and level over the cell and its neighbours.
  auto lowland = [&](int c, int r) {
    float lo = 1e30f, hi = -1e30f;
    for (int dr = -1; dr <= 2; ++dr)
      for (int dc = -1; dc <= 2; ++dc) {
        const float v = height(c + dc, r + dr);
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
    return lo > 0.0f && hi < kLowlandTop && hi - lo < kLowlandRise;
  };

  // Whether a world place lies on a drivable cell of the other terrain.
  auto alsoDrivable = [&](float x, float z) {
    if (!other.drivable || other.w <= 0 || other.h <= 0 || other.cellSize <= 0.0f) return true;
    const int c = static_cast<int>(std::floor(x / other.cellSize)), r = static_cast<int>(std::floor(-z / other.cellSize));
    return static_cast<bool>((*other.drivable)[static_cast<size_t>((r % other.h + other.h) % other.h) * other.w +
                                               static_cast<size_t>((c % other.w + other.w) % other.w)]);
  };
  auto centre = [&](int c) { return (static_cast<float>(c) + 0.5f) * cellSize; };

  std::vector<Group> groups;
  int post = 0;
  for (int pr = kPostStep / 2; pr < h; pr += kPostStep) {
    for (int pc = kPostStep / 2; pc < w; pc += kPostStep, ++post) {
      // The nearest lowland cell to the post that the other terrain can
      // drive on too, else the nearest lowland cell, else the nearest dry one.
      int bestC = -1, bestR = -1, bestD = 1 << 30;
      for (const int pass : {0, 1, 2}) {
        for (int dr = -kPostSearch; dr <= kPostSearch; ++dr)
          for (int dc = -kPostSearch; dc <= kPostSearch; ++dc) {
            const int c = pc + dc, r = pr + dr, d = dc * dc + dr * dr;
            if (c < 2 || r < 2 || c >= w - 3 || r >= h - 3 || d >= bestD) continue;
            if (pass < 2 ? !lowland(c, r) : !(height(c, r) > 0.0f)) continue;
            if (pass == 0 && !alsoDrivable(centre(c), -centre(r))) continue;
            bestC = c, bestR = r, bestD = d;
          }
        if (bestC >= 0) break;
      }
      const float heading = static_cast<float>(post % 8) * 0.785398f;
      if (bestC >= 0) {
        const bool tanks = (pc / kPostStep + pr / kPostStep) % 2 == 0;
        groups.push_back(Patrol(tanks ? kTanks : kRockets, centre(bestC), -centre(bestR), heading,
                                height, cellSize, alsoDrivable));
      } else {
        groups.push_back(Patrol(kFighters, static_cast<float>(pc) * cellSize,
                                -static_cast<float>(pr) * cellSize, heading, height, cellSize,
                                alsoDrivable));
      }
    }
  }
  return EncodeGroups(groups);
}

}  // namespace dataset
