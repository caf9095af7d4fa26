// The block pool and the cell quadtree of the clouds.
#include "world/cell_quadtree.h"

#include <algorithm>

QuadNodeStore* gQuadNodeStore = nullptr;

// Quadtrees keep a bare pointer to this pool and return blocks to it when destroyed, so they must
// be gone before the store is replaced or deleted.
void MakeQuadNodeStore() {
  delete gQuadNodeStore;
  gQuadNodeStore = new QuadNodeStore;
}

void DeleteQuadNodeStore() {
  delete gQuadNodeStore;
  gQuadNodeStore = nullptr;
}

// The size is in bytes and should be a multiple of 4, since the memory is held as 32-bit words.
BlockPool::BlockPool(int32_t size, int32_t count)
    : blockSize(size), blockCount(count), top(count), freeStack(static_cast<size_t>(count)),
      memory_(static_cast<size_t>(size) * static_cast<size_t>(count) / 4) {
  // The highest offset ends on top: with 5000 blocks of 16 bytes the first Alloc gives 79984.
  for (int32_t i = 0; i < count; ++i) freeStack[static_cast<size_t>(i)] = i * size;
}

int BlockPool::Alloc(int32_t* size, int32_t* offset) {
  if (top == 0) return 0;
  const int32_t o = freeStack[static_cast<size_t>(--top)];
  // Zeroed on each hand-out, because a fresh node must read as four empty slots and Free leaves
  // the old words in place.
  std::fill_n(Words(o), blockSize / 4, 0);
  if (size) *size = blockSize;
  if (offset) *offset = o;
  return 1;
}

// Each offset must come back once only; a duplicate would later give one block to two holders.
void BlockPool::Free(int32_t offset) {
  if (top < blockCount) freeStack[static_cast<size_t>(top++)] = offset;
}

// The root grid is rounded up, so 100 cells with root squares of 8 need 13. minSize must be at
// least 1 for the halving to end. Without a pool, a slot can hold one id and never split.
QuadTree::QuadTree(int32_t sx, int32_t sz, int32_t root, int32_t min, BlockPool* pool,
                   CellItemSource* source)
    : owner(source), sizeX(sx), sizeZ(sz), rootWidth((sx + root - 1) / root),
      rootHeight((sz + root - 1) / root), rootSize(root), minSize(min),
      rootGrid(static_cast<size_t>(rootWidth) * static_cast<size_t>(rootHeight), 0), pool_(pool) {}

QuadTree::~QuadTree() {
  for (int32_t w : rootGrid) FreeTree(w, rootSize);
}

void QuadTree::FreeTree(int32_t word, int32_t size) {
  if (!IsBlockWord(word) || !pool_) return;
  const int32_t off = BlockOffset(word);
  const int32_t half = size / 2;
  // Below minSize the block is a bucket, whose words are a header and ids rather than slots, so
  // there is nothing to descend into.
  if (half >= minSize) {
    const int32_t* words = pool_->Words(off);
    for (int k = 0; k < 4; ++k) FreeTree(words[k], half);
  }
  pool_->Free(off);
}

// Blocks a split at a slot of this size may need when both ids keep falling
// into the same quadrant down to a bucket.
int32_t QuadTree::BlocksForSplit(int32_t size) const {
  // For size 8 and minSize 1 this gives 4: nodes for 8, 4 and 2, and the bucket for 1.
  int32_t n = 1;
  for (int32_t s = size; s / 2 >= minSize; s /= 2) ++n;
  return n;
}

// Ids must be positive, as 0 means empty and a negative word means a block. Filing the same id
// twice stores it twice.
int QuadTree::Insert(int32_t x, int32_t z, int32_t id) {
  if (x < 0 || x >= sizeX || z < 0 || z >= sizeZ) return 1;
  return FileInto(&rootGrid[static_cast<size_t>(x / rootSize + rootWidth * (z / rootSize))], rootSize,
                  x, z, id);
}

int QuadTree::FileInto(int32_t* slot, int32_t size, int32_t x, int32_t z, int32_t id) {
  for (;;) {
    const int32_t w = *slot;
    const int32_t half = size / 2;
    if (IsBlockWord(w)) {
      int32_t* words = pool_->Words(BlockOffset(w));
      if (half < minSize) {
        const int32_t count = words[0] & 0xFFFF;
        const int32_t capacity = static_cast<int32_t>(static_cast<uint32_t>(words[0]) >> 16);
        // The header counts toward the capacity, so a bucket of 4 words is full at 3 ids.
        if (count + 1 >= capacity) return 2;
        words[1 + count] = id;
        words[0] = static_cast<int32_t>(static_cast<uint32_t>(capacity) << 16) | (count + 1);
        return 0;
      }
      // Bit 0 picks the x half and bit 1 the z half, the order Collect relies on. In a square of
      // 8, x = 13 and z = 2 give 5 / 4 + 2 * (2 / 4) = slot 1.
      slot = &words[(x % size) / half + 2 * ((z % size) / half)];
      size = half;
      continue;
    }
    if (w == 0) {
      *slot = id;
      return 0;
    }
    // The slot holds another id: it becomes a block holding both. The split
    // only starts when it can finish, so the other id is never dropped.
    if (!pool_ || pool_->FreeCount() < BlocksForSplit(size)) return 1;
    int32_t offset = 0;
    pool_->Alloc(nullptr, &offset);
    *slot = kBlockFlag | offset;
    int32_t* words = pool_->Words(offset);
    if (half < minSize) {
      words[0] = 4 << 16 | 2;
      words[1] = w;
      words[2] = id;
      return 0;
    }
    // The other id goes where its owner filed it; an owner that cannot say
    // (or names a cell outside this square) gets it filed beside the new one.
    int32_t fx = x, fz = z;
    const int32_t baseX = x - x % size, baseZ = z - z % size;
    if (!owner || owner->GetItemCell(&fx, &fz, w) != 0 || fx < baseX || fx >= baseX + size ||
        fz < baseZ || fz >= baseZ + size) {
      fx = x;
      fz = z;
    }
    // Neither result needs checking: the new node is empty, so the old id finds a free slot, and
    // the check above left enough blocks for the new id to split further down.
    FileInto(slot, size, fx, fz, w);
    FileInto(slot, size, x, z, id);
    return 0;
  }
}

// The cell must be the one the id was filed under, since it alone steers the descent. The path is
// recorded so that emptied nodes can be folded up afterwards.
int QuadTree::Remove(int32_t x, int32_t z, int32_t id) {
  if (x < 0 || x >= sizeX || z < 0 || z >= sizeZ) return 1;
  constexpr int kMaxDepth = 20;
  int32_t* parentSlots[kMaxDepth];
  int32_t parentNodes[kMaxDepth];
  int depth = 0;

  int32_t* slot = &rootGrid[static_cast<size_t>(x / rootSize + rootWidth * (z / rootSize))];
  int32_t node = -1;  // the block holding slot; -1 for the root grid
  int32_t size = rootSize;
  int32_t value = 0;  // what the changed slot holds afterwards
  for (;;) {
    const int32_t w = *slot;
    if (w == 0) return 2;
    if (!IsBlockWord(w)) {
      if (w != id) return 2;  // another item's slot is left alone
      value = 0;
      break;
    }
    const int32_t off = BlockOffset(w);
    int32_t* words = pool_->Words(off);
    const int32_t half = size / 2;
    if (half < minSize) {
      const int32_t count = words[0] & 0xFFFF;
      // A bucket starts with two ids and is dissolved when one would remain.
      if (count <= 1) return 2;
      int32_t at = -1;
      for (int32_t i = 0; i < count; ++i)
        if (words[1 + i] == id) at = i;
      if (at < 0) return 2;
      if (count == 2) {
        // The survivor takes over the slot that pointed to the bucket.
        value = words[1 + (1 - at)];
        pool_->Free(off);
        break;
      }
      // Closes the gap to keep the ids contiguous. At least two remain, so no node above needs
      // folding.
      for (int32_t i = at; i + 1 < count; ++i) words[1 + i] = words[2 + i];
      words[count] = 0;
      words[0] = (words[0] & static_cast<int32_t>(0xFFFF0000u)) | (count - 1);
      return 0;
    }
    if (depth == kMaxDepth) return 2;
    parentSlots[depth] = slot;
    parentNodes[depth] = node;
    ++depth;
    slot = &words[(x % size) / half + 2 * ((z % size) / half)];
    node = off;
    size = half;
  }

  // Collapse: a node left with a single id hands it up to its parent.
  *slot = value;
  // Undoes a chain of splits. If two ids shared nodes of size 8, 4 and 2, removing one frees all
  // three blocks and leaves the other id in the root slot. A remaining child block stops the
  // climb, as it still holds several ids.
  while (node >= 0 && depth > 0) {
    const int32_t* words = pool_->Words(node);
    int n = 0;
    int32_t single = 0;
    for (int k = 0; k < 4; ++k)
      if (words[k] != 0) {
        ++n;
        single = words[k];
      }
    if (n >= 2 || (n == 1 && IsBlockWord(single))) return 0;
    pool_->Free(node);
    --depth;
    slot = parentSlots[depth];
    node = parentNodes[depth];
    *slot = n == 1 ? single : 0;
  }
  return 0;
}

// The clipped window and output live in members for Collect to read, so a tree runs one query at a
// time. A null out yields 0.
int QuadTree::Query(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int32_t* out,
                    int32_t capacity) {
  qx0_ = std::max(x0, 0);
  qz0_ = std::max(z0, 0);
  qx1_ = std::min(x1, sizeX);
  qz1_ = std::min(z1, sizeZ);
  out_ = out;
  outCapacity_ = out ? capacity : 0;
  count_ = 0;
  if (qx0_ >= qx1_ || qz0_ >= qz1_) return 0;
  for (int32_t rz = 0; rz < rootHeight; ++rz)
    for (int32_t rx = 0; rx < rootWidth; ++rx) {
      const int32_t ox = rx * rootSize, oz = rz * rootSize;
      if (ox >= qx1_ || ox + rootSize <= qx0_ || oz >= qz1_ || oz + rootSize <= qz0_) continue;
      // Once a square lies wholly inside the window, nothing below it is tested again.
      const bool inside = ox >= qx0_ && ox + rootSize <= qx1_ && oz >= qz0_ && oz + rootSize <= qz1_;
      Collect(rootGrid[static_cast<size_t>(rx + rootWidth * rz)], rootSize, ox, oz, inside);
    }
  return count_;
}

void QuadTree::Collect(int32_t word, int32_t size, int32_t ox, int32_t oz, bool inside) {
  // Ids beyond the capacity are dropped without a signal.
  const auto emit = [this](int32_t id) {
    if (count_ < outCapacity_) out_[count_++] = id;
  };
  if (word == 0) return;
  if (!IsBlockWord(word)) {
    emit(word);
    return;
  }
  const int32_t* words = pool_->Words(BlockOffset(word));
  const int32_t half = size / 2;
  if (half < minSize) {
    const int32_t count = words[0] & 0xFFFF;
    for (int32_t i = 0; i < count; ++i) emit(words[1 + i]);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    const int32_t cx = ox + (k & 1) * half, cz = oz + (k >> 1) * half;
    bool childInside = inside;
    if (!inside) {
      if (cx >= qx1_ || cx + half <= qx0_ || cz >= qz1_ || cz + half <= qz0_) continue;
      childInside = cx >= qx0_ && cx + half <= qx1_ && cz >= qz0_ && cz + half <= qz1_;
    }
    Collect(words[k], half, cx, cz, childInside);
  }
}
