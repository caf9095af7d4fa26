#pragma once
// The room map files of a house folder, read from whole images: the area
// grid (maps\maparea.nck), the objects (maps\mapstru.nck), the program links
// with the icon panel's tables and the start camera (maps\maplink.nck), and
// the backup table (SaveBackup\back.nck). Each parser checks every count,
// length and index before it uses it and fills its output only when the
// whole image is good.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "roomview/room_object.h"
#include "roomview/room_viewer.h"

constexpr char kAreaFile[] = "maps\\maparea.nck";
constexpr char kObjectFile[] = "maps\\mapstru.nck";
constexpr char kLinkFile[] = "maps\\maplink.nck";
constexpr char kBackupTableFile[] = "SaveBackup\\back.nck";

constexpr size_t kObjectFileHeadBytes = 20;
constexpr size_t kLinkFileHeadBytes = 24;
constexpr size_t kProgramRecordBytes = 784;
constexpr size_t kIconTablesBytes = 8 + 7 * 4 * kIconPlaneSize;
constexpr size_t kCameraPoseBytes = 24;
// The largest room map file read at all.
constexpr size_t kMaxRoomMapFileBytes = 8u << 20;

// The words an area image holds, in row order; a shorter image gives fewer
// words (the grid keeps its other cells). Never fails: any word is a code.
std::vector<uint32_t> ParseAreaImage(const uint8_t* data, size_t size, size_t maxWords);

// The objects of an object image, or false with *error saying why.
bool ParseObjectImage(const uint8_t* data, size_t size,
                      std::vector<std::unique_ptr<RoomObject>>* objects, std::string* error);

struct LinkImage {
  std::vector<std::unique_ptr<ProgramEntry>> programs;
  IconPanelTables icons;
  bool hasCamera = false;
  float camera[6] = {};  // x, y, z, pitch, heading, roll
};
// The program entries, icon tables and (when wantCamera) the camera pose of
// a link image, or false with *error saying why.
bool ParseLinkImage(const uint8_t* data, size_t size, bool wantCamera, LinkImage* out,
                    std::string* error);

// The 204-byte backup table, or false when the image is shorter.
bool ParseBackupTable(const uint8_t* data, size_t size, std::array<uint8_t, kBackupTableBytes>* out,
                      std::string* error);
// The backup slot that table record k (0 to 9) names.
uint32_t BackupSlot(const std::array<uint8_t, kBackupTableBytes>& table, int k);
