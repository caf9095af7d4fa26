// The camera clamp while no house is loaded.
#include <gtest/gtest.h>

#include "frame/input_state.h"
#include "roomview/room_viewer.h"

namespace {

struct Flags {
  Flags(int freeFlight, int noCollision) : savedFree(gFreeFlight), savedNo(gNoCollision) {
    gFreeFlight = freeFlight, gNoCollision = noCollision;
  }
  ~Flags() { gFreeFlight = savedFree, gNoCollision = savedNo; }
  int savedFree, savedNo;
};

TEST(RoomClamp, FreeFlightOrNoCollisionChangesNothing) {
  for (auto [f, n] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    Flags flags(f, n);
    float x = 5, y = -300, z = 7;
    EXPECT_EQ(gRoomViewer.ClampCamera(0, 0, 0, &x, &y, &z), 1);
    EXPECT_EQ(y, -300.0f);
  }
}

TEST(RoomClamp, OutsideTheGridTheEyeGlidesTowardItsFloor) {
  Flags flags(0, 0);
  // The terrain here reads 0 (no heights loaded), so the floor is height 14.
  float x = 100, y = 40, z = 100;
  ASSERT_EQ(gRoomViewer.ClampCamera(x, y, z, &x, &y, &z), 1);
  EXPECT_FLOAT_EQ(y, 27.0f);
  ASSERT_EQ(gRoomViewer.ClampCamera(x, y, z, &x, &y, &z), 1);
  EXPECT_FLOAT_EQ(y, 20.5f);
  float low = 0;
  ASSERT_EQ(gRoomViewer.ClampCamera(x, 0, z, &x, &low, &z), 1);
  EXPECT_FLOAT_EQ(low, 7.0f);
  EXPECT_FLOAT_EQ(x, 100.0f);
  EXPECT_FLOAT_EQ(z, 100.0f);
}

}  // namespace
