/*
 * Turns the music settings into a playlist of full paths. GetPlaylist maps the play mode to a
 * source of folders and files, CollectTracks gathers their tracks in a 1 MiB work buffer with the
 * help of ListFolderFiles, and TrimPlaylist cuts or shuffles that buffer down to maxFiles before
 * the result is copied out at its exact size. The stages share one form, strings with a NUL each
 * and one more NUL at the end, so an empty string ends a list.
 */
#include "frame/playlist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/mp3_player_config.h"
#include "platform/sys/paths.h"
#include "platform/sys/random.h"

namespace {

constexpr size_t kPlaylistRoom = 1048576;
constexpr int kMaxFolders = 5000;
constexpr char kTrackMask[] = "*.mp3";

// A draw below `remaining`: the product would overflow 32 bits for large lists.
size_t DrawBelow(size_t remaining) {
  // Dividing by kRandMax + 1 keeps the index below remaining even for the highest draw.
  return static_cast<size_t>(static_cast<uint64_t>(plat::Rand()) * remaining /
                             (static_cast<uint64_t>(plat::kRandMax) + 1));
}

}  // namespace

void TrimPlaylist(int randomize, char* buffer, size_t size, int maxFiles, int count,
                  size_t* length) {
  if (!buffer || size == 0) {
    if (length) *length = 0;
    return;
  }
  // The tracks in the buffer, never reading past its end.
  std::vector<std::pair<size_t, size_t>> tracks;  // offset, length
  size_t at = 0;
  // An empty string ends the list. The bytes a, NUL, b, c, NUL, NUL give the tracks (0, 1) and (2,
  // 2).
  while (at < size && buffer[at] != '\0') {
    const void* nul = std::memchr(buffer + at, 0, size - at);
    if (!nul) break;  // an unterminated tail is no track
    const size_t n = static_cast<size_t>(static_cast<const char*>(nul) - (buffer + at));
    tracks.emplace_back(at, n);
    at += n + 1;
  }
  const size_t wanted = maxFiles > 0 ? static_cast<size_t>(maxFiles) : 0;

  size_t used = 0;
  if (!randomize) {
    const size_t keep = std::min(wanted, tracks.size());
    // The tracks already lie in order, so a closing NUL after the last kept one is enough: keeping
    // 1 of the two above gives used = 2 and a length of 3. A maxFiles of 0 or less leaves a lone
    // NUL.
    used = keep ? tracks[keep - 1].first + tracks[keep - 1].second + 1 : 0;
  } else {
    if (count >= 0 && tracks.size() > static_cast<size_t>(count)) tracks.resize(count);
    // The sample is built apart, since buffer is still read for later draws; erasing a drawn track
    // keeps it from being drawn twice.
    std::vector<char> result;
    result.reserve(at + 1);
    for (size_t draws = std::min(wanted, tracks.size()); draws > 0; --draws) {
      const size_t index = DrawBelow(tracks.size());
      const auto [offset, n] = tracks[index];
      result.insert(result.end(), buffer + offset, buffer + offset + n + 1);
      tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // A sample of the tracks is never longer than the tracks themselves.
    std::memcpy(buffer, result.data(), result.size());
    used = result.size();
  }
  buffer[used] = '\0';
  if (length) *length = used + 1;
}

int ListFolderFiles(const char* folder, const char* mask, size_t& room, char* destination,
                    int& count) {
  const size_t available = room;
  room = 0;
  count = 0;
  if (!destination || available == 0) return 1;
  destination[0] = '\0';
  if (!folder || !mask || !plat::FolderExists(folder)) return 0;

  std::string prefix(folder);
  // A folder given with its separator ("C:\") gets no second one.
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  size_t used = 0;
  int result = 0;
  for (const plat::FolderEntry& entry : plat::FindFiles(prefix + mask)) {
    if (entry.isFolder) continue;
    const std::string path = prefix + entry.name;
    // The path, its NUL and the list's closing NUL must fit.
    if (used + path.size() + 2 > available) {
      // The first path that does not fit ends the listing, even if a shorter one follows.
      // C:\m\a.mp3 has 10 characters and needs 12 free bytes.
      result = 1;
      break;
    }
    std::memcpy(destination + used, path.c_str(), path.size() + 1);
    used += path.size() + 1;
    ++count;
  }
  destination[used] = '\0';
  room = used;
  return result;
}

std::unique_ptr<char[]> Mp3PlayerConfig::GetPlaylist(int) {
  if (playMode < 0 || playMode > 8) return nullptr;
  if (playMode == 0) playMode = (plat::Rand() & 3) + 1;

  std::vector<const char*> names;
  if (folderList) {
    for (const char* p = folderList->GetOrder(0); *p; p += std::strlen(p) + 1) names.push_back(p);
  }
  int folderCount = static_cast<int>(names.size());
  // With no usable folder count the mode falls back to the file list alone, and since playMode is
  // a member the change stays for later calls.
  if (folderCount == 0 || folderCount >= kMaxFolders) {
    folderCount = 0;
    playMode = 1;
  }

  // pick tells CollectTracks how to choose: 0 takes no folder, a negative value the stored slots,
  // a positive one that many at random. Mode 5 thus draws 3 folders; mode 8 draws all of them, in
  // random order, and adds the file list.
  int pick = 0;
  StringList* files = nullptr;
  switch (playMode) {
    case 1:
      files = fileList.get();
      break;
    case 2:
      pick = -1;
      break;
    case 8:
      pick = folderCount;
      files = fileList.get();
      break;
    default:  // 3..7: that many random folders
      pick = playMode - 2;
      break;
  }
  std::unique_ptr<char[]> playlist;
  CollectTracks(folderCount, names.data(), pick, files, &playlist);
  return playlist;
}

void Mp3PlayerConfig::CollectTracks(int folderCount, const char* const* names, int pick,
                                    StringList* files, std::unique_ptr<char[]>* out) {
  if (folderCount < 0 || !names) folderCount = 0;
  std::vector<int> chosen;
  if (pick < 0) {
    for (int slot : selectedFolders) {
      // A negative slot ends the selection; one beyond the present folder list is skipped.
      if (slot < 0) break;
      if (slot < folderCount) chosen.push_back(slot);
    }
  } else {
    std::vector<int> pool(static_cast<size_t>(folderCount));
    for (int i = 0; i < folderCount; ++i) pool[static_cast<size_t>(i)] = i;
    for (int draws = std::min(pick, folderCount); draws > 0; --draws) {
      const size_t index = DrawBelow(pool.size());
      chosen.push_back(pool[index]);
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }

  std::vector<char> work(kPlaylistRoom, 0);
  size_t used = 0;
  int total = 0;
  for (int folder : chosen) {
    size_t room = kPlaylistRoom - used;
    int listed = 0;
    ListFolderFiles(names[folder], kTrackMask, room, work.data() + used, listed);
    // Each folder's closing NUL is overwritten by the next folder's list.
    used += room;
    total += listed;
  }
  if (files) {
    for (const char* p = files->GetOrder(0); *p; p += std::strlen(p) + 1) {
      const size_t n = std::strlen(p);
      // The 2 covers this entry's NUL and the closing NUL written at work[used] below.
      if (used + n + 2 > kPlaylistRoom) break;
      std::memcpy(work.data() + used, p, n + 1);
      used += n + 1;
      ++total;
    }
  }
  work[used] = '\0';

  size_t length = 0;
  TrimPlaylist(randomizeOnStart, work.data(), work.size(), maxFiles, total, &length);
  if (!out) return;
  *out = std::make_unique<char[]>(length);
  std::memcpy(out->get(), work.data(), length);
}
