/*
 * Measures how far two decodes of the same stream lie apart, and gives the decoder tests their
 * files, scratch space and shell tools. Raw PCM from a reference program is read as bytes and
 * joined into 16-bit samples, then goes with the decoder's own output into the comparison. That
 * step lines the two up by whole frames, takes the plain difference, and repeats the measurement
 * below a cut-off by way of a Fourier transform. Nothing is kept between calls, but the scratch
 * directory is one fixed place, so files of the same name replace each other.
 */
#include "pcm_compare.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>

// A file that cannot be opened gives an empty vector, not an error, so callers notice it by the
// size.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Low byte first whatever the host: bytes 00 80 give -32768. An odd last byte is dropped.
std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

std::vector<int16_t> ReadPcm16(const std::string& path) { return ToSamples(ReadBytes(path)); }

namespace {

// Radix-2 transform in place; the size has to be a power of two. Only the inverse divides by n, so
// forward and then inverse gives the input back.
void Fft(std::vector<std::complex<double>>& a, bool inverse) {
    const size_t n = a.size();
    // Puts the elements in bit-reversed order. `j` is `i` with its bits mirrored, counted up from
    // the top bit: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair
    // from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / static_cast<double>(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& x : a) x /= static_cast<double>(n);
}

}  // namespace

// `cutoff` is a fraction of half the sampling rate, and `limit` caps the samples per channel, 0
// meaning no cap. Without any overlap `compared` is not set and the errors stay at their defaults,
// so callers have to check `compared` as well.
PcmDifference ComparePcm(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int channels,
                         int frameSamples, double cutoff, int maxOffsetFrames, size_t limit) {
    PcmDifference d;
    const long frame = static_cast<long>(frameSamples) * channels;
    // Alignment: the whole-frame shift with the smallest difference over the start.
    double bestError = -1;
    // A positive shift means that ours[i] belongs to a later reference sample. Up to 40 frames are
    // scored, by mean and not by sum, because the overlap differs between shifts.
    for (long off = -maxOffsetFrames; off <= maxOffsetFrames; ++off) {
        double e = 0;
        long n = 0;
        for (long i = 0; i < static_cast<long>(ours.size()) && n < 40 * frame; ++i) {
            const long j = i + off * frame;
            if (j < 0 || j >= static_cast<long>(reference.size())) continue;
            const double x = ours[i] - reference[j];
            e += x * x;
            ++n;
        }
        if (n > 0 && (bestError < 0 || e / n < bestError)) {
            bestError = e / n;
            d.offsetFrames = off;
        }
    }
    const long shift = d.offsetFrames * frame;
    // For one channel, 1152-sample frames and an offset of -1, shift is -1152 and start 1152, so
    // ours[1152] meets reference[0].
    const long start = std::max(0L, -shift);
    long end = std::min(static_cast<long>(ours.size()), static_cast<long>(reference.size()) - shift);
    long count = (end - start) / channels;
    if (limit > 0) count = std::min(count, static_cast<long>(limit));
    if (count <= 0) return d;
    d.compared = static_cast<size_t>(count);
    // The next power of two, as the transform requires; the tail of `diff` stays zero.
    size_t n = 1;
    while (n < static_cast<size_t>(count)) n <<= 1;
    double sum = 0, sumLow = 0;
    // The ends of the compared stretch are tapered and left out of the
    // low-passed figures, so the cut-off filter does not ring on them.
    const long taper = std::min(1024L, count / 4);
    long lowCount = 0;
    for (int c = 0; c < channels; ++c) {
        std::vector<std::complex<double>> diff(n);
        for (long i = 0; i < count; ++i) {
            const double x = ours[start + i * channels + c] - reference[start + shift + i * channels + c];
            sum += x * x;
            d.max = std::max(d.max, std::fabs(x));
            const long edge = std::min(i, count - 1 - i);
            // Rises from 0 at the ends to 1 after `taper` samples. With fewer than 4 samples taper
            // is 0 and the first branch is taken, so nothing is divided by zero.
            const double w = edge >= taper ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * edge / taper);
            diff[i] = x * w;
        }
        Fft(diff, false);
        // Bins are cleared in mirrored pairs, which keeps the result real. With n = 8 and cutoff
        // 0.5, keep is 2 and bins 3, 4 and 5 go. At 1.0 keep is n / 2 and none are cleared.
        const size_t keep = static_cast<size_t>(cutoff * static_cast<double>(n) / 2);
        for (size_t k = keep + 1; k + keep < n; ++k) diff[k] = 0;
        Fft(diff, true);
        for (long i = taper; i < count - taper; ++i) {
            const double x = diff[i].real();
            sumLow += x * x;
            d.maxLow = std::max(d.maxLow, std::fabs(x));
            ++lowCount;
        }
    }
    d.rms = std::sqrt(sum / (static_cast<double>(count) * channels));
    d.rmsLow = lowCount ? std::sqrt(sumLow / static_cast<double>(lowCount)) : 0.0;
    return d;
}

std::string MpegTestDataDir() {
    const char* dir = std::getenv("SKY_TESTDATA_DIR");
    return std::string(dir ? dir : SKY_TESTDATA_DEFAULT) + "/mpeg";
}

std::string ScratchDir() {
    const char* home = std::getenv("HOME");
    const std::string dir = std::string(home ? home : "/tmp") + "/mpeg-scratch";
    std::error_code ignored;
    // A failure is not reported here; it shows when a test writes its first file.
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1"); }

// True only if the compiler defines this AddressSanitizer macro. The tests use it to shorten
// streams and loops.
bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}
