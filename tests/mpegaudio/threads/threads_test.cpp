// The two hand-overs between threads: equaliser gains reach the decoder as
// whole sets, and spectrum entries are read whole or reported torn.
#include "mpegaudio/layer3_local.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CrossThread, EqualizerChangesArriveWhole) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        float a[32], b[32];
        for (int k = 0; k < 32; ++k) a[k] = 0.5f, b[k] = 2.0f;
        for (int i = 0; !stop.load(); ++i) {
            SetEqualizerGains(i % 2 ? a : b);
            SetEqualizerEnabled(i % 3 != 0);
        }
    });
    int changes = 0;
    float last = -1.0f;
    // On a loaded machine the writer may not run for a while: yield now and
    // then, and allow plenty of reads before giving up on seeing changes.
    for (int i = 0; i < 20000000 && changes < 200; ++i) {
        if (i % 64 == 0) std::this_thread::yield();
        RefreshEqualizerView();
        const float first = gEqualizerView.gains[0];
        for (int k = 1; k < 32; ++k) ASSERT_EQ(gEqualizerView.gains[k], first) << "half-written set at " << k;
        if (first != last) ++changes, last = first;
    }
    stop = true;
    writer.join();
    float unit[32];
    for (float& g : unit) g = 1.0f;
    SetEqualizerGains(unit);
    SetEqualizerEnabled(0);
    RefreshEqualizerView();
    EXPECT_GT(changes, 1);
    EXPECT_EQ(gEqualizerView.enabled, 0);
    EXPECT_EQ(gEqualizerView.gains[7], 1.0f);
}

TEST(CrossThread, SpectrumEntriesAreReadWhole) {
    std::atomic<bool> stop{false};
    std::atomic<int> whole{0};
    std::atomic<bool> torn{false};
    std::thread reader([&] {
        SpectrumFrame e{};
        while (!stop.load()) {
            const int32_t newest = (gSpectrumWriteIndex.load() - 1) & (kSpectrumRingSize - 1);
            for (int32_t back = 0; back < 3; ++back) {
                if (!ReadSpectrumFrame(newest - back, &e)) continue;
                // Each granule writes one value everywhere, left and right alike.
                for (int k = 1; k < 32; ++k)
                    if (e.left[k] != e.left[0] || e.right[k] != e.left[0]) torn = true;
                ++whole;
            }
        }
    });
    std::vector<float> h(576);
    // At least 20000 entries, and on until the reader has had its turn (a
    // busy machine may not run it at all while the first ones are written).
    for (int n = 1; n <= 20000 || (whole.load() < 50 && n <= 20000000); ++n) {
        for (float& v : h) v = static_cast<float>(n % 97);
        FeedSpectrum(h.data(), 0);
        FeedSpectrum(h.data(), 1);
    }
    stop = true;
    reader.join();
    EXPECT_FALSE(torn.load());
    EXPECT_GT(whole.load(), 0);
}

}  // namespace
