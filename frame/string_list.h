#pragma once
// A growable list of strings with an "available" list beside it: the chosen
// aircraft of the settings, the music player's file and folder lists, and the
// terrain choice. Streams into the settings file with a 52-byte header.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace plat {
struct DialogObject;
}

class StringList {
 public:
  static constexpr int32_t kItemLength = 260;      // longest item with its NUL
  static constexpr int32_t kInitialCapacity = 10;  // item slots at construction
  static constexpr int32_t kGrowStep = 50;         // slots added by each growth
  static constexpr int32_t kBytesPerSlot = kItemLength / 4;
  static constexpr uint32_t kStreamHeaderSize = 52;
  // The available list is built from at most this many bytes of file names.
  static constexpr size_t kListingRoom = 64000;

  StringList();
  virtual ~StringList();
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Bytes WriteStream appends: 52 for an empty list, else the header, every
  // item with its NUL and one more NUL.
  uint32_t StreamLength() const;
  // Appends the stream to out; the header carries the list's bookkeeping words
  // and zero for the object and pointer words.
  void WriteStream(std::vector<uint8_t>& out, uint32_t* length) const;
  // Reads a stream into this empty list from at most `available` bytes. Fails
  // (false, list left empty) when the stream runs past the bytes, an item is
  // longer than kItemLength allows, or the header's count disagrees with the
  // strings that follow.
  bool ReadStream(const uint8_t* source, size_t available, uint32_t* length);

  // Stores the string as the next item. Fails on an empty string (a stream
  // cannot hold one) and on one that does not fit kItemLength with its NUL.
  bool Append(std::string_view item);
  void Grow();
  void Clear();

  // Items "f16" four times and "null", in place of whatever the list held.
  void SetDefaultAircraft();
  // Builds the available list from the files matching mask in folder:
  // "random", "bmp" then the base names for a terrain list, "null" then the
  // base names for an aircraft list. A base name is cut at its first dot.
  void ListAvailable(const char* folder, const char* mask, int terrain);
  // A random entry of the available list other than entry 0; null when there
  // is no such entry.
  const char* PickRandomAvailable() const;
  // The items as a NUL-separated list closed by one more NUL: 0 as listed,
  // 1 shuffled, 2 with ".cu" and no duplicates (case ignored), 3 with ".cu".
  // Points into the order area (valid until the next call); null for another mode.
  const char* GetOrder(int mode);

  // List-box editing on a page of the settings sheet (page, list box id).
  // Rows show the items numbered from 1. With ask set, AddFiles and AddFolder
  // first ask for music files or a folder and append them; both then add
  // rows for the new items (all items when nothing was asked).
  void AddFiles(plat::DialogObject* page, int listBox, int ask);
  void AddFolder(plat::DialogObject* page, int listBox, int ask);
  void FillAvailableListBox(plat::DialogObject* page, int listBox);
  // The available entries, unnumbered; the one equal to name (case ignored)
  // is selected, none when no entry is.
  void FillAvailableCombo(plat::DialogObject* page, int comboBox, const char* name);
  // Appends the available entries selected in source while the list holds
  // fewer than maxItems, with rows in destination.
  void AddSelectedAvailable(plat::DialogObject* page, int source, int destination, int maxItems);
  // Act on the rows selected in the list box (at most 256).
  void MoveSelectedToTop(plat::DialogObject* page, int listBox);
  void MoveSelectedUp(plat::DialogObject* page, int listBox);
  void MoveSelectedDown(plat::DialogObject* page, int listBox);
  void MoveSelectedToBottom(plat::DialogObject* page, int listBox);
  void RemoveSelected(plat::DialogObject* page, int listBox);
  // Moves one item, rewrites the rows between and selects row `to`.
  void MoveItem(plat::DialogObject* page, int listBox, int from, int to);
  void RemoveAll(plat::DialogObject* page, int listBox);

  const char* Item(int index) const { return text_.data() + itemOffsets_[index]; }
  const char* AvailableItem(int index) const {
    return availableText_.data() + availableOffsets_[index];
  }

  int32_t count = 0;
  int32_t availableCount = 0;
  int32_t itemLength = kItemLength;
  int32_t capacity = kInitialCapacity;
  int32_t textUsed = 0;
  int32_t textCapacity = kInitialCapacity * kBytesPerSlot;

 private:
  // Items live back to back in the text area; the table holds their offsets,
  // so growing the area never invalidates them.
  std::vector<int32_t> itemOffsets_;
  std::vector<char> text_;
  std::vector<char> orderText_;
  std::vector<int32_t> availableOffsets_;
  std::vector<char> availableText_;
};
