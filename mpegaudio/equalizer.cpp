// Data that crosses threads: the equaliser (written by the player, read by
// the decoder) and the spectrum ring (written by the decoder, read by the
// scene). Both use a sequence counter so a reader never takes a half-written
// set: an odd count means a write is in progress.
#include "mpegaudio/mpeg_local.h"

#include <cmath>
#include <mutex>

std::atomic<float> gEqualizerGains[32] = {
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
std::atomic<int32_t> gEqualizerEnabled{0};
EqualizerView gEqualizerView = {
    0, 0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
           1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
           1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};

SpectrumFrame gSpectrumRing[kSpectrumRingSize];
std::atomic<int32_t> gSpectrumWriteIndex{0};

namespace {

std::atomic<uint32_t> gEqualizerSequence{0};
std::mutex gEqualizerWriters;  // one writer at a time keeps the count meaningful

std::atomic<uint32_t> gSpectrumSequence[kSpectrumRingSize];

}  // namespace

void SetEqualizerGains(const float gains[32]) {
    std::lock_guard<std::mutex> lock(gEqualizerWriters);
    gEqualizerSequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    for (int k = 0; k < 32; ++k) gEqualizerGains[k].store(gains[k], std::memory_order_relaxed);
    gEqualizerSequence.fetch_add(1, std::memory_order_release);
}

void SetEqualizerEnabled(int32_t enabled) {
    std::lock_guard<std::mutex> lock(gEqualizerWriters);
    gEqualizerSequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    gEqualizerEnabled.store(enabled, std::memory_order_relaxed);
    gEqualizerSequence.fetch_add(1, std::memory_order_release);
}

// Called by the decoder before each slot: one load when nothing changed.
void RefreshEqualizerView() {
    const uint32_t before = gEqualizerSequence.load(std::memory_order_acquire);
    if (before == gEqualizerView.sequence || (before & 1u)) return;  // unchanged, or mid-write: keep the old set
    EqualizerView fresh;
    fresh.sequence = before;
    fresh.enabled = gEqualizerEnabled.load(std::memory_order_relaxed);
    for (int k = 0; k < 32; ++k) fresh.gains[k] = gEqualizerGains[k].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (gEqualizerSequence.load(std::memory_order_relaxed) != before) return;  // torn: try next slot
    gEqualizerView = fresh;
}

// An entry counts as being written from its left half until its right half
// is complete, so a reader never pairs halves of different granules.
void WriteSpectrumEntry(const float* h, int32_t channel) {
    const int32_t index = gSpectrumWriteIndex.load(std::memory_order_relaxed);
    SpectrumFrame& e = gSpectrumRing[index];
    float* dst = channel == 0 ? e.left : e.right;
    float sums[32];
    for (int k = 0; k < 32; ++k) sums[k] = 0.0f;
    for (int t = 0; t < 18; ++t)
        for (int k = 0; k < 32; ++k) sums[k] += std::fabs(h[32 * t + k]);
    std::atomic<uint32_t>& seq = gSpectrumSequence[index];
    if (channel == 0) {
        seq.fetch_add(1, std::memory_order_acq_rel);
        std::atomic_thread_fence(std::memory_order_release);
    }
    for (int k = 0; k < 32; ++k) std::atomic_ref<float>(dst[k]).store(sums[k], std::memory_order_relaxed);
    if (channel != 0) {
        seq.fetch_add(1, std::memory_order_release);
        gSpectrumWriteIndex.store((index + 1) & (kSpectrumRingSize - 1), std::memory_order_release);
    }
}

bool ReadSpectrumFrame(int32_t index, SpectrumFrame* out) {
    if (out == nullptr) return false;
    index &= kSpectrumRingSize - 1;
    const std::atomic<uint32_t>& seq = gSpectrumSequence[index];
    const uint32_t before = seq.load(std::memory_order_acquire);
    if (before & 1u) return false;
    SpectrumFrame& e = gSpectrumRing[index];
    for (int k = 0; k < 32; ++k) {
        out->left[k] = std::atomic_ref<float>(e.left[k]).load(std::memory_order_relaxed);
        out->right[k] = std::atomic_ref<float>(e.right[k]).load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return seq.load(std::memory_order_relaxed) == before;
}
