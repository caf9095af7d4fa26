#pragma once
#include <cstdint>

#include "platform/sys/registry.h"

// The music engine's persistent preferences.
class PlayerPrefs {
 public:
  // The preference names, in their documented order.
  static constexpr int kNameCount = 55;
  static const char* const kNames[kNameCount];

  virtual ~PlayerPrefs() = default;

  // Writes the default of every preference of the base part that has no value.
  virtual int32_t WriteMissingDefaults();
  virtual int32_t Commit() = 0;
  // A new store for another component of the product (the caller owns it).
  virtual PlayerPrefs* OpenComponentPrefs(const char* component) = 0;
  // *size: the buffer's size in, the bytes the value needs out.
  virtual int32_t GetString(const char* name, char* buffer, uint32_t* size) = 0;
  virtual int32_t SetString(const char* name, const char* value) = 0;
  // Over GetString/SetString for stores that keep only texts.
  virtual int32_t ReadBool(const char* name, bool* value);
  virtual int32_t WriteBool(const char* name, bool value);
  virtual int32_t ReadInt(const char* name, int32_t* value);
  virtual int32_t WriteInt(const char* name, int32_t value);
  // The install folder is the only plug-in folder: Begin answers 1 with it in
  // the buffer, 0 without; Next answers kError_NoMoreLibDirs.
  virtual int32_t BeginPluginDirs(char* buffer, uint32_t size);
  virtual int32_t NextPluginDir(char* buffer, uint32_t size);
  virtual int32_t EndPluginDirs();
  virtual int32_t Reserved() = 0;

  // Sizes and times come back held to ranges the engine can work with.
  static constexpr int32_t kMinInputBufferKB = 16;
  static constexpr int32_t kMaxInputBufferKB = 64 * 1024;
  static constexpr int32_t kMinOutputBufferKB = 64;
  static constexpr int32_t kMaxOutputBufferKB = 64 * 1024;
  static constexpr int32_t kMaxStreamBufferSeconds = 60;

  int32_t GetInstallDirectory(char* buffer, uint32_t* size);
  int32_t GetInputBufferSize(int32_t* kilobytes);
  int32_t GetOutputBufferSize(int32_t* kilobytes);
  int32_t GetStreamBufferInterval(int32_t* seconds);
  int32_t GetDecoderThreadPriority(int32_t* index);
  int32_t GetPlaylistRepeat(int32_t* mode);
  int32_t SetPlaylistRepeat(int32_t mode);
  int32_t GetPlaylistShuffle(bool* shuffle);
  int32_t SetPlaylistShuffle(bool shuffle);
};

// Preferences kept in the registry under the product's "Mp3player" key; the
// constructor makes the key and writes every missing default.
class RegistryPlayerPrefs : public PlayerPrefs {
 public:
  static constexpr const char* kProductKey = "SOFTWARE\\Quillmar\\skyrondo";
  static constexpr const char* kComponent = "Mp3player";

  RegistryPlayerPrefs();
  ~RegistryPlayerPrefs() override;

  int32_t WriteMissingDefaults() override;
  int32_t Commit() override { return 0; }
  PlayerPrefs* OpenComponentPrefs(const char* component) override;
  int32_t GetString(const char* name, char* buffer, uint32_t* size) override;
  int32_t SetString(const char* name, const char* value) override;
  int32_t ReadBool(const char* name, bool* value) override;
  int32_t WriteBool(const char* name, bool value) override;
  int32_t ReadInt(const char* name, int32_t* value) override;
  int32_t WriteInt(const char* name, int32_t value) override;
  int32_t Reserved() override { return 0; }

  bool hasKey() const { return key != nullptr; }

  plat::RegistryKey key = nullptr;

 private:
  explicit RegistryPlayerPrefs(plat::RegistryKey openKey) : key(openKey) {}
  void CheckInstallDirectory();
  int32_t ReadDword(const char* name, uint32_t* value);
  int32_t WriteDword(const char* name, uint32_t value);
};
