// The cell quadtree and its block pool: filing, buckets, collapsing, queries
// and the pool's bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "world/cell_quadtree.h"

namespace {

// Items with known cells, as a field would answer for its clouds.
class Cells : public CellItemSource {
 public:
  int GetItemCell(int* x, int* z, int id) override {
    auto it = cells.find(id);
    if (it == cells.end()) return 1;
    *x = it->second.first;
    *z = it->second.second;
    return 0;
  }
  std::map<int, std::pair<int, int>> cells;
};

class QuadTreeTest : public ::testing::Test {
 protected:
  int Insert(int x, int z, int id) {
    items.cells[id] = {x, z};
    return tree.Insert(x, z, id);
  }
  std::vector<int> Query(int x0, int z0, int x1, int z1) {
    std::vector<int> out(64, -1);
    const int n = tree.Query(x0, z0, x1, z1, out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    std::sort(out.begin(), out.end());
    return out;
  }

  BlockPool pool{16, 5000};
  Cells items;
  QuadTree tree{32, 32, 8, 1, &pool, &items};
};

TEST(BlockPoolTest, HandsOutFromTheTopOfItsStackAndTakesBlocksBack) {
  BlockPool pool(16, 3);
  int32_t size = 0, offset = -1;
  ASSERT_EQ(pool.Alloc(&size, &offset), 1);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(offset, 32) << "the last block first";
  ASSERT_EQ(pool.Alloc(&size, &offset), 1);
  EXPECT_EQ(offset, 16);
  ASSERT_EQ(pool.Alloc(&size, &offset), 1);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(pool.Alloc(&size, &offset), 0) << "exhausted";
  pool.Free(16);
  ASSERT_EQ(pool.Alloc(&size, &offset), 1);
  EXPECT_EQ(offset, 16);
  for (int32_t o : {0, 16, 32, 48}) pool.Free(o);  // one more than it holds: ignored
  EXPECT_EQ(pool.FreeCount(), 3);
}

TEST_F(QuadTreeTest, ABucketHoldsThreeIdsOfOneCell) {
  EXPECT_EQ(Insert(5, 6, 1), 0);
  EXPECT_EQ(tree.RootSlot(5, 6), 1) << "a lone id sits in the root slot";
  EXPECT_EQ(pool.FreeCount(), 5000);
  EXPECT_EQ(Insert(5, 6, 2), 0);
  EXPECT_EQ(pool.FreeCount(), 5000 - 4) << "node 8, node 4, node 2, bucket";
  EXPECT_EQ(Insert(5, 6, 3), 0);
  EXPECT_EQ(Insert(5, 6, 4), 2) << "bucket full";
  EXPECT_EQ(Query(5, 6, 6, 7), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Insert(32, 0, 9), 1);
  EXPECT_EQ(Insert(0, -1, 9), 1);
  EXPECT_EQ(tree.Remove(32, 0, 9), 1);
}

TEST_F(QuadTreeTest, RemovingCollapsesBucketsAndNodesLeftWithOneId) {
  ASSERT_EQ(Insert(5, 6, 1), 0);
  ASSERT_EQ(Insert(5, 6, 2), 0);
  ASSERT_EQ(Insert(4, 6, 3), 0);  // same node of size 2, its own slot
  EXPECT_EQ(tree.Remove(5, 6, 7), 2) << "not filed there";
  EXPECT_EQ(tree.Remove(4, 6, 1), 2) << "another id's slot is left alone";
  EXPECT_EQ(Query(0, 0, 8, 8), (std::vector<int>{1, 2, 3}));

  EXPECT_EQ(tree.Remove(5, 6, 1), 0);  // the bucket becomes id 2 beside id 3
  EXPECT_EQ(Query(0, 0, 8, 8), (std::vector<int>{2, 3}));
  EXPECT_EQ(pool.FreeCount(), 5000 - 3);
  EXPECT_EQ(tree.Remove(4, 6, 3), 0);  // every node above is left with id 2
  EXPECT_EQ(tree.RootSlot(5, 6), 2);
  EXPECT_EQ(pool.FreeCount(), 5000);
  EXPECT_EQ(tree.Remove(5, 6, 2), 0);
  EXPECT_EQ(tree.RootSlot(5, 6), 0);
  EXPECT_EQ(tree.Remove(5, 6, 2), 2);
}

TEST_F(QuadTreeTest, QueryVisitsTheSquaresMeetingTheRectangle) {
  ASSERT_EQ(Insert(1, 1, 1), 0);    // alone in root square (0, 0)
  ASSERT_EQ(Insert(9, 9, 2), 0);    // root square (1, 1), split with 3
  ASSERT_EQ(Insert(14, 14, 3), 0);
  ASSERT_EQ(Insert(31, 31, 4), 0);
  // A lone id answers for its whole root square, wherever it lies in it.
  EXPECT_EQ(Query(7, 7, 8, 8), (std::vector<int>{1}));
  // A split square answers only for the cells that hold something.
  EXPECT_EQ(Query(8, 8, 12, 12), (std::vector<int>{2}));
  EXPECT_EQ(Query(12, 12, 16, 16), (std::vector<int>{3}));
  EXPECT_EQ(Query(-5, -5, 100, 100), (std::vector<int>{1, 2, 3, 4})) << "clipped to the grid";
  EXPECT_EQ(Query(10, 10, 10, 20), std::vector<int>{}) << "empty rectangle";
  // Never past the caller's room.
  int32_t out[2] = {-1, -1};
  EXPECT_EQ(tree.Query(0, 0, 32, 32, out, 1), 1);
  EXPECT_EQ(out[1], -1);
}

TEST_F(QuadTreeTest, ASplitThatCannotFinishKeepsTheFiledItem) {
  // Leave fewer free blocks than a split down to a bucket needs.
  int32_t o = 0;
  while (pool.FreeCount() > 3) pool.Alloc(nullptr, &o);
  ASSERT_EQ(Insert(5, 6, 1), 0);
  EXPECT_EQ(Insert(5, 6, 2), 1) << "no room for the split";
  EXPECT_EQ(tree.RootSlot(5, 6), 1) << "the first item stays filed";
  EXPECT_EQ(pool.FreeCount(), 3);
  EXPECT_EQ(Query(5, 6, 6, 7), (std::vector<int>{1}));
}

TEST(QuadTreeLifetimeTest, DestroyingTheTreeReturnsItsBlocks) {
  BlockPool pool(16, 5000);
  Cells items;
  {
    QuadTree tree(32, 32, 8, 1, &pool, &items);
    for (int id = 1; id <= 300; ++id) {
      const int x = (id * 7) % 32, z = (id * 13) % 32;
      items.cells[id] = {x, z};
      tree.Insert(x, z, id);
    }
    EXPECT_LT(pool.FreeCount(), 5000);
  }
  EXPECT_EQ(pool.FreeCount(), 5000);
}

}  // namespace
