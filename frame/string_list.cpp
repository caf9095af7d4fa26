#include "frame/string_list.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "frame/resource_pack.h"
#include "frame/settings_bytes.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/random.h"

StringList::StringList()
    : itemOffsets_(kInitialCapacity, 0),
      text_(kInitialCapacity * kBytesPerSlot, 0),
      orderText_(kInitialCapacity * kBytesPerSlot, 0) {}

StringList::~StringList() = default;

void StringList::Grow() {
  capacity += kGrowStep;
  textCapacity = capacity * kBytesPerSlot;
  // resize keeps every byte at its offset, which is all the item table needs.
  itemOffsets_.resize(capacity, 0);
  text_.resize(textCapacity, 0);
  orderText_.resize(textCapacity, 0);
}

bool StringList::Append(std::string_view item) {
  const int32_t need = static_cast<int32_t>(item.size()) + 1;
  // An empty item would read back as the end of the list and cut off the rest.
  if (item.empty() || item.size() >= static_cast<size_t>(itemLength) ||
      item.find('\0') != std::string_view::npos)
    return false;
  // One growth always makes room: it adds far more text than one item takes.
  if (count + 1 >= capacity || textUsed + need > textCapacity) Grow();
  std::memcpy(text_.data() + textUsed, item.data(), item.size());
  text_[textUsed + item.size()] = '\0';
  itemOffsets_[count] = textUsed;
  textUsed += need;
  ++count;
  return true;
}

void StringList::Clear() {
  count = 0;
  textUsed = 0;
}

uint32_t StringList::StreamLength() const {
  if (count == 0) return kStreamHeaderSize;
  uint32_t length = kStreamHeaderSize + 1;
  for (int i = 0; i < count; ++i) length += static_cast<uint32_t>(std::strlen(Item(i))) + 1;
  return length;
}

void StringList::WriteStream(std::vector<uint8_t>& out, uint32_t* length) const {
  const size_t start = out.size();
  AppendU32(out, 0);  // object word
  AppendU32(out, static_cast<uint32_t>(count));
  AppendU32(out, static_cast<uint32_t>(availableCount));
  AppendU32(out, static_cast<uint32_t>(itemLength));
  AppendU32(out, static_cast<uint32_t>(capacity));
  AppendU32(out, static_cast<uint32_t>(textUsed));
  AppendU32(out, static_cast<uint32_t>(textCapacity));
  for (int i = 0; i < 6; ++i) AppendU32(out, 0);  // pointer words mean nothing in a file
  if (count > 0) {
    for (int i = 0; i < count; ++i) {
      const char* item = Item(i);
      out.insert(out.end(), item, item + std::strlen(item) + 1);
    }
    out.push_back(0);
  }
  if (length) *length = static_cast<uint32_t>(out.size() - start);
}

bool StringList::ReadStream(const uint8_t* source, size_t available, uint32_t* length) {
  Clear();
  plat::ByteReader in(source, available);
  uint32_t headerCount = 0, headerTextUsed = 0;
  if (!in.Skip(4) || !in.ReadU32(headerCount) || !in.Skip(12) || !in.ReadU32(headerTextUsed) ||
      !in.Seek(kStreamHeaderSize))
    return false;
  if (headerCount != 0) {
    for (;;) {
      const uint8_t* at = in.Data() + in.Position();
      const void* nul = std::memchr(at, 0, in.Remaining());
      if (!nul) {
        Clear();
        return false;
      }
      const size_t size = static_cast<size_t>(static_cast<const uint8_t*>(nul) - at);
      in.Skip(size + 1);
      if (size == 0) break;  // the closing NUL
      if (!Append(std::string_view(reinterpret_cast<const char*>(at), size))) {
        Clear();
        return false;
      }
    }
    // Every file the store writes has the header's count of strings; anything
    // else is a damaged list, not one to guess at.
    if (static_cast<uint32_t>(count) != headerCount) {
      Clear();
      return false;
    }
    // The default list counts its closing NUL as used text: keep the stored
    // figure when it fits, so a list reads back and saves byte for byte.
    if (headerTextUsed >= static_cast<uint32_t>(textUsed) &&
        headerTextUsed <= static_cast<uint32_t>(textCapacity))
      textUsed = static_cast<int32_t>(headerTextUsed);
  }
  if (length) *length = static_cast<uint32_t>(in.Position());
  return true;
}

void StringList::SetDefaultAircraft() {
  Clear();
  static const char* const kDefaults[] = {"f16", "f16", "f16", "f16", "null"};
  for (const char* name : kDefaults) Append(name);
  // The default list counts its closing NUL as used text.
  textUsed += 1;
  text_[textUsed - 1] = '\0';
}

void StringList::ListAvailable(const char* folder, const char* mask, int terrain) {
  // Files on disk only, never package entries.
  std::vector<char> listing(kListingRoom, 0);
  int room = static_cast<int>(listing.size());
  EnsureResourcePack()->ListFiles(folder, mask, room, listing.data(), 0);
  std::vector<std::string> names;
  for (const char* p = listing.data(); *p; p += std::strlen(p) + 1) {
    const std::string name(p);
    names.push_back(name.substr(0, name.find('.')));
  }
  if (terrain) {
    names.insert(names.begin(), {"random", "bmp"});
  } else {
    names.insert(names.begin(), "null");
  }
  availableText_.clear();
  availableOffsets_.clear();
  for (const std::string& name : names) {
    availableOffsets_.push_back(static_cast<int32_t>(availableText_.size()));
    availableText_.insert(availableText_.end(), name.c_str(), name.c_str() + name.size() + 1);
  }
  availableText_.push_back('\0');
  availableCount = static_cast<int32_t>(names.size());
}

const char* StringList::PickRandomAvailable() const {
  if (availableCount < 2) return nullptr;
  const int index = plat::Rand() % (availableCount - 1) + 1;
  return AvailableItem(index);
}

const char* StringList::GetOrder(int mode) {
  if (mode < 0 || mode > 3) return nullptr;
  // Sized for the longest result: every item, ".cu" each, and the closing NUL.
  const size_t room = static_cast<size_t>(textUsed) + 4 * static_cast<size_t>(count) + 1;
  if (orderText_.size() < room) orderText_.resize(room);
  size_t used = 0;
  auto append = [&](const char* item, bool withType) {
    const size_t n = std::strlen(item);
    std::memcpy(orderText_.data() + used, item, n);
    used += n;
    if (withType) {
      std::memcpy(orderText_.data() + used, ".cu", 3);
      used += 3;
    }
    orderText_[used++] = '\0';
  };

  if (mode == 0 || mode == 3) {
    for (int i = 0; i < count; ++i) append(Item(i), mode == 3);
  } else if (mode == 1) {
    std::vector<const char*> pool;
    for (int i = 0; i < count; ++i) pool.push_back(Item(i));
    while (!pool.empty()) {
      const int64_t remaining = static_cast<int64_t>(pool.size());
      int64_t index = static_cast<int64_t>(plat::Rand()) * remaining / plat::kRandMax;
      if (index == remaining) index = remaining - 1;
      append(pool[static_cast<size_t>(index)], false);
      pool.erase(pool.begin() + index);
    }
  } else {
    std::vector<const char*> taken;
    for (int i = 0; i < count; ++i) {
      bool seen = false;
      for (const char* t : taken) seen = seen || strcasecmp(t, Item(i)) == 0;
      if (seen) continue;
      taken.push_back(Item(i));
      append(Item(i), true);
    }
  }
  orderText_[used] = '\0';
  return orderText_.data();
}
