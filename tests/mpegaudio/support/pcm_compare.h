// Comparing decoded PCM with reference PCM: full-band and low-passed
// differences in LSB, after aligning the two by whole frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PcmDifference {
    double rms = 0;       // full band
    double max = 0;
    double rmsLow = 0;    // after removing everything above the cut-off
    double maxLow = 0;
    long offsetFrames = 0;  // ours[i] lines up with reference[i + offset x frame]
    size_t compared = 0;    // samples per channel compared
};

std::vector<int16_t> ReadPcm16(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);
std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes);

// frameSamples: samples per channel per frame; cutoff: fraction of the
// Nyquist rate above which the difference is ignored in the *Low figures;
// limit: at most this many samples per channel are compared (0 = all).
PcmDifference ComparePcm(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int channels,
                         int frameSamples, double cutoff, int maxOffsetFrames, size_t limit = 0);

// Test data folder ($SKY_TESTDATA_DIR/mpeg) and a scratch folder for this suite.
std::string MpegTestDataDir();
std::string ScratchDir();
bool HaveTool(const char* name);
// Runs a shell command; true on exit status 0.
bool RunCommand(const std::string& command);
// Whether the tests run under AddressSanitizer (then they decode less).
bool UnderSanitizer();
