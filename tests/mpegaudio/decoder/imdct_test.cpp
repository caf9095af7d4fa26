// The fast DCT-IV kernels of the layer III IMDCTs against the direct sum.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mpegaudio/layer3_local.h"
#include "mpegaudio/quad.h"

namespace {

// Holds the fast 18-point and 6-point DCT-IV kernels to a plain cosine sum computed in double
// precision. Random inputs go through the scalar kernels and the four-lane ones, and unit vectors
// then check the coefficients one by one. The generators have fixed seeds, so a failure can be
// repeated. In the random tests the permitted error grows with the size of the input.
std::vector<double> DirectDctIV(const std::vector<float>& in, int n, int stride) {
    std::vector<double> out(n);
    for (int k = 0; k < n; ++k) {
        double s = 0.0;
        // The sum carries no scale factor, so the kernels have to be unnormalised too.
        for (int i = 0; i < n; ++i) s += in[stride * i] * std::cos(M_PI / n * (i + 0.5) * (k + 0.5));
        out[k] = s;
    }
    return out;
}

// The stride is the step between input values; the output is packed in all cases.
struct Case {
    int n;
    int stride;
};

TEST(ImdctKernels, MatchTheDirectSumWithinSinglePrecision) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> value(-32768.0f, 32768.0f);
    for (const Case c : {Case{18, 1}, Case{6, 1}, Case{6, 3}}) {
        for (int trial = 0; trial < 2000; ++trial) {
            // The vector starts at zero, so with stride 3 the places between the inputs are zero,
            // and a kernel reading with the wrong step gives wrong sums.
            std::vector<float> in(c.n * c.stride);
            // Some trials leave the upper lines empty, as most subbands do.
            const int filled = trial % 3 == 0 ? c.n / 2 : c.n;
            for (int i = 0; i < filled; ++i) in[c.stride * i] = value(rng);
            float out[18];
            if (c.n == 18) Layer3DctIV18(in.data(), out);
            else Layer3DctIV6(in.data(), c.stride, out);
            const std::vector<double> ref = DirectDctIV(in, c.n, c.stride);
            // No cosine exceeds 1, so the sum of magnitudes bounds every output and sets the
            // rounding error to allow. Eighteen values of 32768 give 589824, hence about 0.24; the
            // added 1e-6 covers an input of nearly nothing.
            double scale = 0.0;
            for (int i = 0; i < c.n; ++i) scale += std::fabs(in[c.stride * i]);
            for (int k = 0; k < c.n; ++k)
                ASSERT_NEAR(out[k], ref[k], 4e-7 * scale + 1e-6)
                    << "n " << c.n << " stride " << c.stride << " trial " << trial << " k " << k;
        }
    }
}

// The four-lane forms (four subbands at once) on four different random
// inputs: every lane matches the direct sum on its own.
TEST(ImdctKernels, FourLaneFormsMatchTheDirectSumInEveryLane) {
    std::mt19937 rng(5678);
    std::uniform_real_distribution<float> value(-32768.0f, 32768.0f);
    for (const int n : {18, 6}) {
        for (int trial = 0; trial < 500; ++trial) {
            std::vector<float> in[4];
            alignas(16) Quad x[18], c[18];
            for (int l = 0; l < 4; ++l) {
                in[l].assign(n, 0.0f);
                // One lane of four is silent now and then, as neighbouring subbands are.
                if ((trial + l) % 7 != 0)
                    for (float& v : in[l]) v = value(rng);
                // Interleaves the inputs: element i holds the i-th value of all four lanes.
                for (int i = 0; i < n; ++i) x[i].v[l] = in[l][i];
            }
            if (n == 18) Layer3DctIV18x4(x, c);
            else Layer3DctIV6x4(x, c);
            for (int l = 0; l < 4; ++l) {
                const std::vector<double> ref = DirectDctIV(in[l], n, 1);
                // The scale is taken per lane, so a loud neighbour cannot loosen the bound. A
                // silent lane has to stay within 1e-6 of zero, which exposes any leak between
                // lanes.
                double scale = 0.0;
                for (const float v : in[l]) scale += std::fabs(v);
                for (int k = 0; k < n; ++k)
                    ASSERT_NEAR(c[k].v[l], ref[k], 4e-7 * scale + 1e-6)
                        << "n " << n << " trial " << trial << " lane " << l << " k " << k;
            }
        }
    }
}

TEST(ImdctKernels, ABasisVectorGivesOneCosineRow) {
    for (const int n : {18, 6}) {
        for (int j = 0; j < n; ++j) {
            std::vector<float> in(n, 0.0f);
            // A single 1 at place j makes the output the j-th row of the cosine matrix, so running
            // through all j checks every coefficient separately.
            in[j] = 1.0f;
            float out[18];
            if (n == 18) Layer3DctIV18(in.data(), out);
            else Layer3DctIV6(in.data(), 1, out);
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(out[k], std::cos(M_PI / n * (j + 0.5) * (k + 0.5)), 2e-6) << n << " " << j << " " << k;
        }
    }
}

}  // namespace
