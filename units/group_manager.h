#pragma once
// The group manager: owns every group instance in creation order (an index
// is a stable group id), moves the formations each frame, picks targets of
// the other side for a few leaders a frame, and saves and loads every group
// in the group file. CreateInitialFleet builds the opening formation from
// the aircraft chosen in the settings. Window thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "units/group_instance.h"

constexpr char kGroupFileName[] = "maps\\spgroups.nck";
// Bytes of the file's images.
constexpr size_t kGroupFileHeaderSize = 40;    // size word + manager image
constexpr size_t kGroupInstanceImageSize = 2076;
constexpr size_t kGroupFileBytesPerGroup = 4 + kGroupInstanceImageSize;
// The definition row of the opening fleet: groupIds slot 100.
constexpr int kFleetDefinitionSlot = 100;

class GroupManager {
 public:
  static constexpr int32_t kCapacity = 1000;
  // Leaders re-targeted a frame, and candidates of a list that end a scan.
  static constexpr int32_t kRetargetWindow = 10;
  static constexpr int kCandidateLimit = 5;

  GroupManager();
  virtual ~GroupManager();
  GroupManager(const GroupManager&) = delete;
  GroupManager& operator=(const GroupManager&) = delete;

  // Creates a group of definition row at world (x, z) facing heading; names
  // is null or a cursor into a list of NUL-terminated type names ended by an
  // empty string, advanced past every name used. 1, or 0 when the group got
  // no member (the empty instance stays) or the manager is full (none made).
  int CreateGroup(int leader, int row, float x, float z, float heading, const char** names);
  // Per frame, dt in seconds; 0.
  int UpdateAll(float dt);
  // Writes every group to the group file (a temporary file renamed over it); 0.
  int Save();
  // Adds the groups of the group file; 0. A file that does not fit leaves
  // the manager as it was.
  int Load();

  // The file image of every group, and reading one back: false with a
  // reason when the image does not fit (nothing changes then).
  std::vector<uint8_t> BuildFileImage() const;
  bool LoadFileImage(const uint8_t* data, size_t size, std::string* error);

  // The instance of that index, or null.
  GroupInstance* At(int32_t index) const {
    return index >= 0 && index < count ? instances[static_cast<size_t>(index)].get() : nullptr;
  }
  // The index of an instance, or -1.
  int32_t IndexOf(const GroupInstance* group) const;

  int32_t count = 0;        // instances created
  int32_t leaderCount = 0;  // entries of leaders
  int32_t capacity = kCapacity;
  int32_t enabled = 1;      // while 0 UpdateAll does nothing
  std::vector<std::unique_ptr<GroupInstance>> instances;  // capacity entries, count used
  std::vector<GroupInstance*> leaders;                    // capacity entries, leaderCount used
  int32_t retargetCursor = 0;  // first leader to re-target in the next frame

 private:
  // Appends a new instance (and a leader entry); null when full.
  GroupInstance* Append(bool leader);
  // The top-level group of the tree an instance belongs to.
  GroupInstance* LeaderOf(int32_t index) const;
  // The leader's marker, flags and member list once its tree is complete.
  void FinishLeader(GroupInstance& g);
  void Retarget(GroupInstance& g, float dt);
};

extern GroupManager* gGroups;

// The opening fleet: the settings' aircraft in the fleet template, on a
// circle around a random cell, with every map object as a waypoint.
void CreateInitialFleet();

// The scene's group objects as start-up makes them and teardown deletes them.
void MakeGroupManager();
void DeleteGroupManager();
// Loads the group file into gGroups, and saves gGroups to it.
void LoadGroups();
void SaveGroups();
// Moves the formations: GroupManager::UpdateAll with the frame's seconds.
void UpdateGroups(float seconds);
