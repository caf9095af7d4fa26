/*
 * Keeps a two-root tree of keys and typed values in memory and mirrors it in one file in the
 * user's configuration folder. Queries and changes take the store's mutex, then FindKey checks the
 * handle, rereads the file if its signature changed and walks down from the root. Changes take a
 * lock file before that lookup, edit the tree and write it out whole through Save, which drops the
 * edit if writing fails. Handles hold a root index and key names, not pointers into the tree, so
 * they outlive a reload. The Read and Write helpers are built on the same public calls.
 */
#include "platform/sys/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/sys/paths.h"
#include "platform/sys/registry_local.h"

namespace plat {

namespace {

using registry::Node;
using registry::Value;

// The number is the index into the tree's roots, and the empty path means the root itself. These
// objects are static: they are not in the handle set and must not be deleted.
RegistryKeyObject gCurrentUserObject{0, {}};
RegistryKeyObject gLocalMachineObject{1, {}};

bool IsPredefined(const RegistryKeyObject* key) {
  return key == &gCurrentUserObject || key == &gLocalMachineObject;
}

// Tries XDG_CONFIG_HOME, then HOME, then the user database, then /tmp. With XDG_CONFIG_HOME "/x"
// the result lies directly under "/x"; with only HOME "/h" it lies under "/h/.config".
std::string StoreFolder() {
  // XDG: a relative XDG_CONFIG_HOME is to be ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/skyrondo";
  const char* home = std::getenv("HOME");
  std::string homeFolder = home && home[0] == '/' ? home : "";
  if (homeFolder.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeFolder = pw->pw_dir;
  }
  if (homeFolder.empty()) homeFolder = "/tmp";
  return homeFolder + "/.config/skyrondo";
}

// Creates each prefix in turn: for "/a/b" first "/a" (at = 2), then "/a/b" (at = 4). Starting at 1
// skips the leading slash.
bool MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string prefix = folder.substr(0, at);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes back when a plain file has the name, so the end result is checked to be a
  // folder.
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the store file looked like when we last read or wrote it. Another
// program of ours (the installer beside the saver, say) may change it, and we
// then read it again before we answer or change anything.
struct FileSignature {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  // The inode matters because WriteFileAtomically puts a new file in place by rename: a rewrite of
  // equal size with an equal time stamp can still be told apart.
  bool operator==(const FileSignature& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

// When stat fails the signature keeps its defaults. Two such signatures are equal, so an absent
// store is not loaded again on each call.
FileSignature SignatureOf(const std::string& path) {
  FileSignature sig;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    sig.exists = true;
    sig.device = st.st_dev;
    sig.inode = st.st_ino;
    sig.size = st.st_size;
    sig.modified = st.st_mtim;
  }
  return sig;
}

// Serialises changes to the store file between processes: held from reading
// the file's latest state to writing the changed one.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(const std::string& folder) {
    if (!MakeFolders(folder)) return;
    fd_ = open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits until another holder lets go. A separate file is locked because the store file is
    // replaced by rename, and a lock on it would stay with the old inode.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    // Closing the descriptor releases the lock; the lock file itself stays in the folder.
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

// Owns the tree, the signature of its file and the set of live handles. The methods do not take
// the mutex themselves, so callers hold it around Refresh, Save, Root and every use of a Node
// pointer.
class Store {
 public:
  std::mutex mutex;

  // Makes the tree match the file; called under the mutex by every operation.
  void Refresh() {
    if (loaded_ && SignatureOf(path_) == signature_) return;
    Load();
  }

  // The next Refresh then reads the file even if its signature is unchanged.
  void Forget() { loaded_ = false; }

  // Taken by every change, before the handle is looked up (which refreshes).
  std::unique_ptr<FileLock> LockForChange() { return std::make_unique<FileLock>(StoreFolder()); }

  // Writes the whole tree; on failure the tree goes back to what the file holds,
  // so a change that could not be stored is not seen either.
  // Callers hold a FileLock from before their Refresh.
  RegistryResult Save() {
    if (!readOnly_ && MakeFolders(folder_)) {
      const std::string text = registry::WriteRegistryFile(tree_);
      if (WriteFileAtomically(path_, text.data(), text.size())) {
        // Taken after the write, so that our own change is not mistaken for another process's and
        // read back.
        signature_ = SignatureOf(path_);
        return kRegOk;
      }
    }
    // A read-only store was loaded as empty, so clearing the roots undoes the edit without
    // touching the file.
    if (readOnly_) {
      for (Node& root : tree_.roots) root = Node();  // it was empty, and stays so
    } else {
      // This rebuilds the tree, so Node pointers obtained before a failed Save are dead
      // afterwards.
      Load();
    }
    return kRegIoFailed;
  }

  Node* Root(int index) { return &tree_.roots[index]; }

  // Open handles by address. NewHandle adds them and CloseRegistryKey removes and deletes them; a
  // lookup here tests a pointer without reading through it.
  std::unordered_set<const RegistryKeyObject*> handles;

 private:
  void Load() {
    folder_ = StoreFolder();
    path_ = folder_ + "/registry";
    loaded_ = true;
    readOnly_ = false;
    for (Node& root : tree_.roots) root = Node();

    std::vector<uint8_t> bytes;
    // Taken before the read: if the file changes in between, the signature no longer matches and
    // the next Refresh loads again. Taken afterwards, it could hide that change.
    signature_ = SignatureOf(path_);
    if (!signature_.exists) return;  // no store yet: empty
    if (!ReadWholeFile(path_, bytes, registry::kMaxFileSize)) {
      // ReadWholeFile returns false both for an oversized file and for one it cannot read; the
      // size tells the two cases apart.
      if (static_cast<uint64_t>(signature_.size) <= registry::kMaxFileSize) {
        // Unreadable, not damaged: leave it be and never write over it.
        std::fprintf(stderr, "registry: cannot read %s (%s); settings are not kept this run\n",
                     path_.c_str(), std::strerror(errno));
        readOnly_ = true;
        return;
      }
      SetAside("the file is too large");
      return;
    }
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!registry::ParseRegistryFile(text, tree_, error)) SetAside(error);
  }

  // Keeps a damaged file under a name of its own and starts empty.
  void SetAside(const std::string& why) {
    // The names tried are ".damaged", then ".damaged-2" up to ".damaged-100"; the first free one
    // is used.
    for (int n = 1; n <= 100; ++n) {
      const std::string aside = path_ + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n));
      struct stat st;
      if (lstat(aside.c_str(), &st) == 0) continue;  // an older one stays too
      const bool moved = rename(path_.c_str(), aside.c_str()) == 0;
      if (moved || errno == ENOENT) {
        // ENOENT: another of our programs moved it aside first.
        if (moved)
          std::fprintf(stderr, "registry: %s is damaged (%s); kept as %s, starting empty\n",
                       path_.c_str(), why.c_str(), aside.c_str());
        // With the file moved away this normally records "absent", so the empty tree stands until
        // a file appears again.
        signature_ = SignatureOf(path_);
        if (!moved) loaded_ = false;  // it may have written a new one: read again next time
        return;
      }
      // Another name would not help when the rename itself is refused. This way out and 100 taken
      // names both end in the read-only state below.
      break;
    }
    std::fprintf(stderr, "registry: %s is damaged (%s) and cannot be moved aside; settings are not kept this run\n",
                 path_.c_str(), why.c_str());
    // Stops Save from replacing the damaged file with the empty tree.
    readOnly_ = true;
  }

  registry::RegistryTree tree_;
  std::string folder_, path_;
  FileSignature signature_;
  bool loaded_ = false;
  // Stays set until the next Load, which follows a changed signature or Forget; meanwhile every
  // Save fails.
  bool readOnly_ = false;
};

// Built on first use; the language guarantees a single construction even when several threads
// arrive at once.
Store& TheStore() {
  static Store store;
  return store;
}

// Splits "a\b\c"; null or "" is no path. A single trailing '\' is allowed;
// empty names, over-long names and a leading '\' are not.
bool SplitKeyPath(const char* subKey, std::vector<std::string>& parts) {
  parts.clear();
  if (!subKey) return true;
  std::string_view rest(subKey);
  // "a\" becomes "a". A lone "\" becomes empty too, but the next line refuses it because subKey
  // itself was not empty.
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (rest.empty()) return subKey[0] == '\0';
  while (true) {
    const size_t slash = rest.find('\\');
    const std::string_view part = rest.substr(0, slash);
    // The empty test catches a leading "\" as well as a doubled one, as in "a\\b" with two
    // separators in a row.
    if (part.empty() || part.size() > registry::kMaxKeyNameLength) return false;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

// Checks a handle and finds its key; under the store's mutex.
RegistryResult FindKey(Store& store, RegistryKey key, Node*& node) {
  // Membership is tested by address before key->root is read, so a closed handle is refused
  // without reading freed memory.
  if (!key || (!IsPredefined(key) && !store.handles.count(key))) return kRegBadParameter;
  // May rebuild the tree, so the walk has to start from the root after this and no Node pointer
  // may be kept from an earlier call.
  store.Refresh();
  node = store.Root(key->root);
  for (const std::string& name : key->path) {
    auto it = node->children.find(name);
    // The handle was valid but its key is gone, perhaps through another process. The handle must
    // still be closed, and it works again if a key of that path is recreated.
    if (it == node->children.end()) return kRegKeyDeleted;
    node = it->second.get();
  }
  return kRegOk;
}

// Appends the new names to the parent's path: a parent at "A" with "B" and "C" gives "A", "B",
// "C". The caller holds the mutex, and the handle lives until CloseRegistryKey.
RegistryKey NewHandle(Store& store, RegistryKey parent, std::vector<std::string> path) {
  auto* handle = new RegistryKeyObject{parent->root, parent->path};
  handle->path.insert(handle->path.end(), std::make_move_iterator(path.begin()),
                      std::make_move_iterator(path.end()));
  store.handles.insert(handle);
  return handle;
}

// Null and "" name the same value of a key.
const char* ValueName(const char* name) { return name ? name : ""; }

}  // namespace

const RegistryKey kRegistryCurrentUser = &gCurrentUserObject;
const RegistryKey kRegistryLocalMachine = &gLocalMachineObject;

// An empty subKey is accepted and yields a second, independent handle to the parent's own key, to
// be closed separately.
RegistryResult OpenRegistryKey(RegistryKey parent, const char* subKey, RegistryKey* out) {
  if (!out) return kRegBadParameter;
  *out = nullptr;
  std::vector<std::string> parts;
  if (!SplitKeyPath(subKey, parts)) return kRegBadParameter;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  Node* node;
  if (RegistryResult r = FindKey(store, parent, node); r != kRegOk) return r;
  for (std::string& name : parts) {
    auto it = node->children.find(name);
    if (it == node->children.end()) return kRegNotFound;
    name = it->first;  // the key's own spelling
    node = it->second.get();
  }
  *out = NewHandle(store, parent, std::move(parts));
  return kRegOk;
}

// Makes every missing key along the path, but created speaks for the last one alone. If "a"
// exists, "a\b" makes "b" and reports true; a second call reports false and writes nothing.
RegistryResult CreateRegistryKey(RegistryKey parent, const char* subKey, RegistryKey* out,
                                 bool* created) {
  if (!out) return kRegBadParameter;
  *out = nullptr;
  if (created) *created = false;
  std::vector<std::string> parts;
  if (!SplitKeyPath(subKey, parts)) return kRegBadParameter;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // The mutex orders threads and this lock orders processes. Being declared later, it is released
  // first, and it must cover FindKey's refresh as well as Save, or another process's change could
  // be overwritten.
  const auto fileLock = store.LockForChange();
  Node* node;
  if (RegistryResult r = FindKey(store, parent, node); r != kRegOk) return r;
  // Checked before the first key is made, so a refusal leaves the tree as it was.
  if (parent->path.size() + parts.size() > registry::kMaxDepth) return kRegBadParameter;
  bool anyMade = false, lastMade = false;
  for (std::string& name : parts) {
    auto it = node->children.find(name);
    lastMade = it == node->children.end();
    if (lastMade) {
      it = node->children.emplace(name, std::make_unique<Node>()).first;
      anyMade = true;
    } else {
      name = it->first;
    }
    node = it->second.get();
  }
  if (anyMade) {
    // On failure no handle has been made yet: out stays null and created stays false.
    if (RegistryResult r = store.Save(); r != kRegOk) return r;
  }
  if (created) *created = lastMade;
  *out = NewHandle(store, parent, std::move(parts));
  return kRegOk;
}

RegistryResult CloseRegistryKey(RegistryKey key) {
  // The two roots are static objects, so closing one does nothing and succeeds.
  if (IsPredefined(key)) return kRegOk;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // Only handles we gave out are freed: a stale or doubled close is refused, not a crash.
  if (!key || store.handles.erase(key) == 0) return kRegBadParameter;
  delete key;
  return kRegOk;
}

RegistryResult DeleteRegistryKey(RegistryKey parent, const char* subKey) {
  std::vector<std::string> parts;
  // An empty path is refused, so neither a root nor the handle's own key can be deleted through
  // itself.
  if (!SplitKeyPath(subKey, parts) || parts.empty()) return kRegBadParameter;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  const auto fileLock = store.LockForChange();
  Node* node;
  if (RegistryResult r = FindKey(store, parent, node); r != kRegOk) return r;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = node->children.find(parts[i]);
    if (it == node->children.end()) return kRegNotFound;
    node = it->second.get();
  }
  // The parent owns the node, so all keys and values below it go too. Open handles into that
  // subtree then get kRegKeyDeleted.
  if (node->children.erase(parts.back()) == 0) return kRegNotFound;
  return store.Save();
}

// With null data this only reports type and size. With a buffer, size is its capacity on entry and
// the value's length on return: a 10-byte value and a 4-byte buffer give kRegMoreData, size 10 and
// an untouched buffer.
RegistryResult QueryRegistryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                                  uint32_t* size) {
  if (data && !size) return kRegBadParameter;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  Node* node;
  if (RegistryResult r = FindKey(store, key, node); r != kRegOk) return r;
  auto it = node->values.find(ValueName(name));
  if (it == node->values.end()) return kRegNotFound;
  const Value& value = it->second;
  const uint32_t needed = static_cast<uint32_t>(value.data.size());
  if (type) *type = value.type;
  if (!data) {
    if (size) *size = needed;
    return kRegOk;
  }
  if (*size < needed) {
    *size = needed;
    return kRegMoreData;
  }
  // An empty value may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (needed) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return kRegOk;
}

RegistryResult SetRegistryValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                                uint32_t size) {
  if (!data && size) return kRegBadParameter;
  if (size > registry::kMaxValueSize) return kRegBadParameter;
  const std::string valueName = ValueName(name);
  if (valueName.size() > registry::kMaxValueNameLength) return kRegBadParameter;
  Value value;
  value.type = type;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Null data with size 0 is an empty range. For a kRegString, two bytes "ab" end up stored as
  // three.
  value.data.assign(bytes, bytes + size);
  // A text always ends in its NUL, so that a reader's buffer is terminated.
  if (type == kRegString && (value.data.empty() || value.data.back() != 0)) value.data.push_back(0);

  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  const auto fileLock = store.LockForChange();
  Node* node;
  if (RegistryResult r = FindKey(store, key, node); r != kRegOk) return r;
  auto it = node->values.find(valueName);
  if (it == node->values.end())
    node->values.emplace(valueName, std::move(value));
  else
    it->second = std::move(value);  // the name keeps its first spelling
  return store.Save();
}

RegistryResult DeleteRegistryValue(RegistryKey key, const char* name) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  const auto fileLock = store.LockForChange();
  Node* node;
  if (RegistryResult r = FindKey(store, key, node); r != kRegOk) return r;
  // Deleting a value that is not there leaves the file unwritten.
  if (node->values.erase(ValueName(name)) == 0) return kRegNotFound;
  return store.Save();
}

// The index is a position in the current children. Deleting the key at 0 moves the one at 1 to 0,
// so a loop that deletes while counting up skips entries.
RegistryResult EnumRegistryKey(RegistryKey key, uint32_t index, std::string* name) {
  if (!name) return kRegBadParameter;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  Node* node;
  if (RegistryResult r = FindKey(store, key, node); r != kRegOk) return r;
  if (index >= node->children.size()) return kRegNoMoreItems;
  *name = std::next(node->children.begin(), index)->first;
  return kRegOk;
}

RegistryResult EnumRegistryValue(RegistryKey key, uint32_t index, std::string* name,
                                 uint32_t* type) {
  if (!name) return kRegBadParameter;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  Node* node;
  if (RegistryResult r = FindKey(store, key, node); r != kRegOk) return r;
  // Keys and values are counted separately, each from 0; kRegNoMoreItems is how a caller's loop
  // learns it has reached the end.
  if (index >= node->values.size()) return kRegNoMoreItems;
  auto it = std::next(node->values.begin(), index);
  *name = it->first;
  if (type) *type = it->second.type;
  return kRegOk;
}

bool ReadRegistryString(RegistryKey root, const char* path, const char* name, std::string* out) {
  if (!out) return false;
  RegistryKey key;
  if (OpenRegistryKey(root, path, &key) != kRegOk) return false;
  uint32_t type = kRegNone, size = 0;
  bool ok = false;
  // The value may change between the size query and the read; try again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    RegistryResult r = QueryRegistryValue(key, name, &type, nullptr, &size);
    if (r != kRegOk || type != kRegString) break;
    // The extra byte leaves room for a terminator and keeps the buffer non-null for an empty
    // value; with null data the next call would be another size query.
    std::vector<char> buffer(size + 1, '\0');
    r = QueryRegistryValue(key, name, &type, buffer.data(), &size);
    // The value grew since the size was asked for, so the next round asks again; after four such
    // rounds the function returns false.
    if (r == kRegMoreData) continue;
    if (r != kRegOk || type != kRegString) break;
    // The second query stored the actual length in size, which may be smaller than the first.
    buffer[size] = '\0';
    out->assign(buffer.data());  // up to the first NUL
    ok = true;
    break;
  }
  CloseRegistryKey(key);
  return ok;
}

bool ReadRegistryDword(RegistryKey root, const char* path, const char* name, uint32_t* out) {
  if (!out) return false;
  RegistryKey key;
  if (OpenRegistryKey(root, path, &key) != kRegOk) return false;
  uint8_t bytes[4];
  uint32_t type = kRegNone, size = sizeof bytes;
  const RegistryResult r = QueryRegistryValue(key, name, &type, bytes, &size);
  CloseRegistryKey(key);
  // A longer value already failed with kRegMoreData, as the capacity given was 4; the size test
  // catches shorter ones.
  if (r != kRegOk || type != kRegDword || size != 4) return false;
  *out = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

bool WriteRegistryString(RegistryKey root, const char* path, const char* name,
                         const std::string& value) {
  RegistryKey key;
  if (CreateRegistryKey(root, path, &key) != kRegOk) return false;
  // The length includes the NUL, so SetRegistryValue has none to add.
  const RegistryResult r = SetRegistryValue(key, name, kRegString, value.c_str(),
                                            static_cast<uint32_t>(value.size() + 1));
  CloseRegistryKey(key);
  return r == kRegOk;
}

bool WriteRegistryDword(RegistryKey root, const char* path, const char* name, uint32_t value) {
  RegistryKey key;
  if (CreateRegistryKey(root, path, &key) != kRegOk) return false;
  // Lowest byte first whatever the host's order, matching ReadRegistryDword: 258 is stored as 2,
  // 1, 0, 0.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  const RegistryResult r = SetRegistryValue(key, name, kRegDword, bytes, 4);
  CloseRegistryKey(key);
  return r == kRegOk;
}

// Open handles stay usable, since FindKey looks their names up in the reloaded tree.
void ReloadRegistryForTesting() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.Forget();
}

}  // namespace plat
