// The one-shot effect pool and the puff ring's clock, without a device:
// five effects at most, each freed after its set's frames; one new puff a
// second, ten at most, the slots reused in turn.
#include <gtest/gtest.h>

#include "units/puff_ring.h"
#include "units/sprite_effects.h"
#include "world/frame_clock.h"

namespace {

TEST(SpritePoolTest, FiveEffectsLiveAtOnceAndEachEndsAfterItsFrames) {
  SpriteEffects fx;
  fx.Init(nullptr);
  ASSERT_EQ(fx.setCount, kSpriteSetCount);
  // Set 3 has one frame (0.1 s), set 4 twelve (1.2 s).
  const int sets[] = {4, 3, 4, 4, 4};
  for (int i = 0; i < 5; ++i) fx.Spawn(sets[i], static_cast<float>(i), 0, 0);
  EXPECT_EQ(fx.liveCount, 5);
  fx.Spawn(4, 9, 0, 0);
  EXPECT_EQ(fx.liveCount, 5) << "a sixth is ignored";

  fx.UpdateAndDraw(nullptr, 0.15f);
  ASSERT_EQ(fx.liveCount, 4) << "the one-frame effect is over";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fx.live[i]->x, i == 0 ? 0.0f : static_cast<float>(i + 1));
  // Unknown sets never take the free record.
  fx.Spawn(-1, 0, 0, 0);
  fx.Spawn(kSpriteSetCount, 0, 0, 0);
  EXPECT_EQ(fx.liveCount, 4);
  fx.Spawn(3, 7, 0, 0);
  EXPECT_EQ(fx.liveCount, 5);

  fx.UpdateAndDraw(nullptr, 1.1f);  // 1.25 s for the first four: past 1.2
  EXPECT_EQ(fx.liveCount, 0);
  EXPECT_EQ(fx.freeTop, SpriteEffects::kPoolSize);
}

TEST(SpritePoolTest, APuffRingStartsAPuffEverySecondAndReusesTenSlots) {
  gFrameTimer.deltaSeconds = 0.26f;  // four draws pass a second
  PuffRing ring;
  EXPECT_EQ(ring.liveCount, 1);
  for (int second = 1; second <= 12; ++second) {
    for (int k = 0; k < 4; ++k) ring.Draw(nullptr, 0);
    SCOPED_TRACE(second);
    EXPECT_EQ(ring.liveCount, std::min(1 + second, PuffRing::kPuffs));
    EXPECT_EQ(ring.nextSlot, second % PuffRing::kPuffs);
    const int restarted = (second - 1) % PuffRing::kPuffs;
    EXPECT_EQ(ring.y[restarted], 0.0f);
    EXPECT_EQ(ring.halfWidth[restarted], 0.0f);
    // No wind: the others rise and grow straight over the object.
    const int older = (restarted + PuffRing::kPuffs - 1) % PuffRing::kPuffs;
    if (second > 1) {
      EXPECT_GT(ring.y[older], 0.0f);
      EXPECT_GT(ring.halfWidth[older], 0.0f);
      EXPECT_EQ(ring.x[older], 0.0f);
      EXPECT_EQ(ring.z[older], 0.0f);
    }
  }
  gFrameTimer.deltaSeconds = 0.0f;
}

}  // namespace
