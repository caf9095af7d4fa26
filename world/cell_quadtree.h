#pragma once
// A quadtree that files item ids by grid cell, so that a frame touches only
// the items in a window of cells. Its node blocks come from a fixed pool
// with a free stack: nothing is allocated while the scene runs.
#include <cstdint>
#include <vector>

// Fixed-size blocks addressed by byte offset, handed out from a free stack.
class BlockPool {
 public:
  BlockPool(int32_t blockSize, int32_t blockCount);
  virtual ~BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // 1 with the block's size and offset, or 0 when no block is free.
  int Alloc(int32_t* size, int32_t* offset);
  // Pushes the offset back unless the stack is full.
  void Free(int32_t offset);
  // The 32-bit words of the block at a byte offset.
  int32_t* Words(int32_t offset) { return memory_.data() + offset / 4; }
  int32_t FreeCount() const { return top; }

  int32_t blockSize;
  int32_t blockCount;
  int32_t top;  // entries on the free stack
  std::vector<int32_t> freeStack;

 private:
  std::vector<int32_t> memory_;
};

// The one pool of 16-byte quadtree blocks the scene's quadtrees share.
class QuadNodeStore {
 public:
  virtual ~QuadNodeStore() = default;
  BlockPool pool{16, 5000};
};
extern QuadNodeStore* gQuadNodeStore;
void MakeQuadNodeStore();
void DeleteQuadNodeStore();

// Whoever owns the filed items tells the tree where an item is filed.
class CellItemSource {
 public:
  virtual ~CellItemSource() = default;
  // 0 with the item's cell, or 1 when there is no such item.
  virtual int GetItemCell(int* cellX, int* cellZ, int id) = 0;
};

// Slot words: 0 empty, positive one item id, negative a block (bit 31 set,
// bits 0..30 its byte offset in the pool). A block that stands for one cell
// is a bucket: word 0 holds the count (low 16 bits) and the capacity in
// words, header included (high 16 bits), then the ids.
class QuadTree {
 public:
  QuadTree(int32_t sizeX, int32_t sizeZ, int32_t rootSize, int32_t minSize, BlockPool* pool,
           CellItemSource* owner);
  // Returns every block it holds to the pool.
  virtual ~QuadTree();
  QuadTree(const QuadTree&) = delete;
  QuadTree& operator=(const QuadTree&) = delete;

  // 0 filed, 1 outside the grid or no free block, 2 bucket full.
  int Insert(int32_t x, int32_t z, int32_t id);
  // 0 removed, 1 outside the grid, 2 not found.
  int Remove(int32_t x, int32_t z, int32_t id);
  // The ids filed in cells x0..x1-1 by z0..z1-1 (clipped to the grid), at
  // most capacity of them; a slot holding one id answers for its whole
  // square. Returns the number written.
  int Query(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int32_t* out, int32_t capacity);

  int32_t RootSlot(int32_t x, int32_t z) const { return rootGrid[x / rootSize + rootWidth * (z / rootSize)]; }
  BlockPool* Pool() const { return pool_; }

  CellItemSource* owner;
  int32_t sizeX, sizeZ;
  int32_t rootWidth, rootHeight;
  int32_t rootSize, minSize;
  std::vector<int32_t> rootGrid;

 private:
  int FileInto(int32_t* slot, int32_t size, int32_t x, int32_t z, int32_t id);
  void Collect(int32_t word, int32_t size, int32_t ox, int32_t oz, bool inside);
  void FreeTree(int32_t word, int32_t size);
  int32_t BlocksForSplit(int32_t size) const;

  BlockPool* pool_;
  // The running query.
  int32_t qx0_ = 0, qz0_ = 0, qx1_ = 0, qz1_ = 0;
  int32_t* out_ = nullptr;
  int32_t outCapacity_ = 0, count_ = 0;
};

constexpr int32_t kBlockFlag = static_cast<int32_t>(0x80000000u);
inline bool IsBlockWord(int32_t w) { return w < 0; }
inline int32_t BlockOffset(int32_t w) { return w & 0x7FFFFFFF; }
