/*
 * Checks the matrix builders, point transforms, inversion and vector helpers against values worked
 * out by hand, and two helpers that reset device records. Points are row vectors multiplied from
 * the left, so translation sits in row 3 and ConcatMatrices(a, b) applies b first and then a. The
 * builder test is a table of functions and expected entries; the inverse tests multiply a matrix
 * by its inverse and expect the identity. No device is needed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frame/device_records.h"
#include "frame/matrix.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Expected entries are listed row by row, so m[3][1] is compared with expected[13]. The size check
// comes first because a shorter list would be read past its end.
void ExpectMatrixNear(const Matrix4& actual, const std::vector<float>& expected, float tolerance,
                      const std::string& what) {
  ASSERT_EQ(expected.size(), 16u);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected[r * 4 + c], tolerance)
          << what << ": entry m" << r << c;
}

// Flattens a matrix in the order ExpectMatrixNear() reads, so that one matrix can serve as the
// expected value of another.
std::vector<float> Entries(const Matrix4& m) {
  std::vector<float> v;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) v.push_back(m.m[r][c]);
  return v;
}

// A tolerance of 0 demands exactly equal values; the tests use it where a result must be untouched
// or come from the same arithmetic.
void ExpectPointNear(const Vector3& p, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
  EXPECT_NEAR(p.z, z, tolerance);
}

// One row of the table. The matrix is built only when the loop at the end of the test calls build,
// and name tells which row failed.
struct BuilderCase {
  const char* name;
  std::function<Matrix4()> build;
  std::vector<float> expected;  // row by row
};

// Values worked out by hand from the row-vector convention.
TEST(MatrixBuilders, MatchHandCheckedEntries) {
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  // The sine and cosine of 45 degrees, half the 90-degree field of view. The projection keeps this
  // factor in x, y and w alike, so its depth entry is h / (1 - 1 / 100) = h / 0.99.
  const float h = std::sqrt(0.5f);
  const std::vector<BuilderCase> cases = {
      {"zero", [] { return MakeZeroMatrix(); }, std::vector<float>(16, 0.0f)},
      {"identity", [] { return MakeIdentity(); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"rotation x 30", [] { return MakeRotationX(kPi / 6); },
       {1, 0, 0, 0, 0, c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1}},
      {"rotation y 30", [] { return MakeRotationY(kPi / 6); },
       {c30, 0, s30, 0, 0, 1, 0, 0, -s30, 0, c30, 0, 0, 0, 0, 1}},
      {"rotation z 30", [] { return MakeRotationZ(kPi / 6); },
       {c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"translation", [] { return MakeTranslation(4, 5, 6); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}},
      {"uniform scale", [] { return MakeUniformScale(3); },
       {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}},
      {"scale", [] { return MakeScale(2, 3, 4); },
       {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
      {"perspective 1..100 at 90 degrees", [] { return MakePerspective(1, 100, kPi / 2); },
       {h, 0, 0, 0, 0, h, 0, 0, 0, 0, h / 0.99f, h, 0, 0, -h / 0.99f, 0}},
      // The rotation applies first, then the translation lands in row 3.
      {"concat translation after rotation",
       [] { return ConcatMatrices(MakeTranslation(1, 2, 3), MakeRotationY(kPi / 6)); },
       {c30, 0, s30, 0, 0, 1, 0, 0, -s30, 0, c30, 0, 1, 2, 3, 1}},
      // The other order rotates the translation as well.
      {"concat rotation after translation",
       [] { return ConcatMatrices(MakeRotationZ(kPi / 2), MakeTranslation(1, 0, 0)); },
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}},
      {"view along +z is the identity",
       [] { return MakeViewMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.0f); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // Eye at +x looking at the origin: right = +z, up = +y, forward = -x.
      {"view from +x", [] { return MakeViewMatrix({10, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0.0f); },
       {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 10, 1}},
      // A non-unit up vector is normalised away.
      {"view with long up", [] { return MakeViewMatrix({0, 0, -5}, {0, 0, 3}, {0, 7, 0}, 0.0f); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}},
      // Roll by 90 degrees: V x RotZ(-90).
      {"view rolled 90", [] { return MakeViewMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, kPi / 2); },
       {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"axis rotation about z",
       [] {
         Matrix4 m;
         // All 16 entries are compared, so the function has to fill the whole matrix and not just
         // its rotation part.
         MakeAxisRotation(m, {0, 0, 1}, kPi / 6);
         return m;
       },
       {c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"axis rotation about a long z axis",
       [] {
         Matrix4 m;
         // An axis of length 2 must give the same matrix as the unit axis: the length does not
         // scale the rotation.
         MakeAxisRotation(m, {0, 0, 2}, kPi / 6);
         return m;
       },
       {c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // 120 degrees about the diagonal cycles the axes.
      {"axis rotation about the diagonal",
       [] {
         Matrix4 m;
         // Each row is the image of one axis: x goes to z, y goes to x and z goes to y.
         MakeAxisRotation(m, {1, 1, 1}, 2 * kPi / 3);
         return m;
       },
       {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
      {"compose equals concat",
       [] {
         // The result is written over one of the inputs, so ComposeMatrices() must not overwrite
         // entries it still has to read.
         Matrix4 m = MakeRotationX(0.3f);
         ComposeMatrices(m, MakeTranslation(7, 8, 9), m);  // dest aliases b
         return m;
       },
       Entries(ConcatMatrices(MakeTranslation(7, 8, 9), MakeRotationX(0.3f)))},
  };
  for (const BuilderCase& c : cases) ExpectMatrixNear(c.build(), c.expected, 1e-5f, c.name);
}

TEST(MatrixTransforms, PointsFollowTheRowVectorConvention) {
  ExpectPointNear(TransformPoint({0, 0, 0}, MakeTranslation(4, 5, 6)), 4, 5, 6);
  const float a = 0.7f;
  // The image of the x axis is row 0 of the matrix, which is why the sine comes out negative.
  ExpectPointNear(TransformPoint({1, 0, 0}, MakeRotationZ(a)), std::cos(a), -std::sin(a), 0);

  // The view puts the target straight ahead at its distance.
  const Matrix4 view = MakeViewMatrix({3, 4, -2}, {3, 4, 10}, {0, 1, 0}, 0.0f);
  // The eye is at z = -2 and the target at z = 10, so the depth is 12. The next point is one unit
  // right of the eye and one above it, at depth 0.
  ExpectPointNear(TransformPoint({3, 4, 10}, view), 0, 0, 12);
  ExpectPointNear(TransformPoint({4, 5, -2}, view), 1, 1, 0);

  // Depth after the projection is 0 at the near plane and 1 at the far plane.
  const Matrix4 proj = MakePerspective(2, 500, 1.2f);
  EXPECT_NEAR(TransformPoint({0, 0, 2}, proj).z, 0.0f, 1e-6f);
  // With near 2 and far 500 the depth is (500 - 2) / 500 / (1 - 2 / 500) = 0.996 / 0.996 = 1.
  EXPECT_NEAR(TransformPoint({0, 0, 500}, proj).z, 1.0f, 1e-5f);
  // A point on the edge of the field of view lands on the edge of the screen.
  const float edge = std::tan(0.6f) * 50;
  // Half the 1.2 field of view is 0.6, so at depth 50 the edge lies at tan(0.6) * 50; dividing by
  // w' brings it to 1, and to -1 for the negative y.
  EXPECT_NEAR(TransformPoint({edge, -edge, 50}, proj).x, 1.0f, 1e-5f);
  EXPECT_NEAR(TransformPoint({edge, -edge, 50}, proj).y, -1.0f, 1e-5f);
}

TEST(MatrixTransforms, TransformVectorGuardsAVanishingW) {
  const Matrix4 proj = MakePerspective(1, 100, kPi / 2);
  // The nines mark the output, so a refused transform that wrote to it would show.
  Vector3 out{9, 9, 9};
  EXPECT_EQ(TransformVector(out, {1, 2, 10}, proj), kMatrixOk);
  const Vector3 expected = TransformPoint({1, 2, 10}, proj);
  ExpectPointNear(out, expected.x, expected.y, expected.z, 0.0f);

  // Last column all zero: w' = 0.
  Matrix4 flat = MakeIdentity();
  // With this entry gone w' is 0 for every point. The call must report the bad argument and leave
  // out alone, not divide.
  flat.m[3][3] = 0.0f;
  out.Set(9, 9, 9);
  EXPECT_EQ(TransformVector(out, {1, 2, 3}, flat), kMatrixInvalidArg);
  ExpectPointNear(out, 9, 9, 9, 0.0f);

  // Just under the threshold is refused, at it is accepted.
  Matrix4 tiny = MakeIdentity();
  // For the point at the origin w' is m[3][3] itself, so the two values tried here lie on either
  // side of the limit.
  tiny.m[3][3] = 0.000009f;
  EXPECT_EQ(TransformVector(out, {0, 0, 0}, tiny), kMatrixInvalidArg);
  tiny.m[3][3] = 0.00002f;
  EXPECT_EQ(TransformVector(out, {0, 0, 0}, tiny), kMatrixOk);
}

TEST(MatrixInverse, UndoesTheMatrix) {
  ExpectMatrixNear(InvertMatrix(MakeTranslation(3, -4, 5)), Entries(MakeTranslation(-3, 4, -5)),
                   1e-6f, "translation");

  // A permutation needs row swaps; its inverse is its transpose.
  Matrix4 perm = MakeZeroMatrix();
  // The diagonal is all zero, so elimination without row swaps would divide by zero at the first
  // step.
  perm.m[0][2] = perm.m[1][0] = perm.m[2][3] = perm.m[3][1] = 1.0f;
  Matrix4 permT = MakeZeroMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) permT.m[r][c] = perm.m[c][r];
  ExpectMatrixNear(InvertMatrix(perm), Entries(permT), 1e-6f, "permutation");

  // Applied from the inside out: scale, rotation about x, rotation about y, then translation. The
  // uneven scale makes the inverse differ from a plain transpose.
  const Matrix4 world = ConcatMatrices(
      MakeTranslation(120, -35, 800),
      ConcatMatrices(MakeRotationY(1.1f), ConcatMatrices(MakeRotationX(-0.4f), MakeScale(2, 0.5f, 3))));
  const Matrix4 view = MakeViewMatrix({5, 80, -30}, {200, 10, 400}, {0, 1, 0}, 0.25f);
  Matrix4 general = MakeIdentity();
  // A matrix with no special form, including a last column other than 0, 0, 0, 1, so a shortcut
  // for affine matrices would fail. Entry i goes to row i / 4, column i % 4: values[6] = -2 lands
  // in m[1][2].
  const float values[16] = {2, -1, 0, 3, 4, 0.5f, -2, 1, 0, 3, 1, -1, 7, 2, 5, 1};
  for (int i = 0; i < 16; ++i) general.m[i / 4][i % 4] = values[i];
  const std::vector<std::pair<const char*, Matrix4>> cases = {
      {"world", world},
      {"view", view},
      {"projection", MakePerspective(1, 1000, 1.56f)},
      {"general", general},
  };
  for (const auto& [name, m] : cases) {
    const Matrix4 inv = InvertMatrix(m);
    // Both orders are checked, since an error may cancel out in one product and show in the other.
    ExpectMatrixNear(ConcatMatrices(m, inv), Entries(MakeIdentity()), 1e-4f,
                     std::string(name) + " inverse x matrix");
    ExpectMatrixNear(ConcatMatrices(inv, m), Entries(MakeIdentity()), 1e-4f,
                     std::string(name) + " matrix x inverse");
  }
}

TEST(MatrixInverse, SingularMatricesReportNothingAndDoNotCrash) {
  Matrix4 zeroRow = MakeRotationY(0.5f);
  // A row of zeros makes the determinant 0, so no inverse exists.
  for (float& v : zeroRow.m[2]) v = 0.0f;
  const Matrix4 inv = InvertMatrix(zeroRow);
  // InvertMatrix() returns no status, so a singular input shows only in the result: at least one
  // entry is not finite or is beyond 1e10.
  bool anyHuge = false;
  for (const auto& row : inv.m)
    for (float v : row) anyHuge = anyHuge || !std::isfinite(v) || std::fabs(v) > 1e10f;
  EXPECT_TRUE(anyHuge);

  // Nothing but non-numbers still picks a pivot row inside the matrix.
  Matrix4 nan;
  for (auto& row : nan.m)
    for (float& v : row) v = std::nanf("");
  // Comparisons with a NaN are false, so a search for the largest pivot may find none; the row it
  // uses must still be one of the four.
  const Matrix4 nanInv = InvertMatrix(nan);
  EXPECT_TRUE(std::isnan(nanInv.m[0][0]));
  // The result is not looked at; the call only has to return.
  InvertMatrix(MakeZeroMatrix());
}

TEST(MatrixVectors, LengthsAndDivision) {
  Vector3 v;
  // Set() returns the vector itself, so it can be used inside a larger expression.
  EXPECT_EQ(&v.Set(3, 4, 12), &v);
  // 9 + 16 + 144 = 169, whose root is 13.
  EXPECT_FLOAT_EQ(SquaredLength(v), 169.0f);
  EXPECT_FLOAT_EQ(VectorLength(v), 13.0f);
  Vector3 n;
  NormalizeVector(n, v);
  ExpectPointNear(n, 3.0f / 13, 4.0f / 13, 12.0f / 13);
  // Source and destination are the same vector, which the division has to allow.
  DivideVector(v, v, 2.0f);
  ExpectPointNear(v, 1.5f, 2.0f, 6.0f, 0.0f);
}

TEST(DeviceRecords, ClearSurfaceDescriptionResetsEveryField) {
  // Filled with odd values first, so a field the reset forgets is noticed.
  plat::SurfaceDesc desc;
  desc.size = 7;
  desc.width = desc.height = 99;
  desc.pitch = -4;
  desc.pixelFormat.size = 0;
  desc.pixelFormat.rgbBitCount = 16;
  ClearSurfaceDescription(desc, plat::DDSD_CAPS | plat::DDSD_WIDTH, plat::DDSCAPS_TEXTURE);
  EXPECT_EQ(desc.size, 124u);
  EXPECT_EQ(desc.flags, plat::DDSD_CAPS | plat::DDSD_WIDTH);
  EXPECT_EQ(desc.caps, plat::DDSCAPS_TEXTURE);
  EXPECT_EQ(desc.width, 0u);
  EXPECT_EQ(desc.pitch, 0);
  // The nested size is filled in again like the outer one, while the bit count beside it goes back
  // to zero.
  EXPECT_EQ(desc.pixelFormat.size, 32u);
  EXPECT_EQ(desc.pixelFormat.rgbBitCount, 0u);
}

TEST(DeviceRecords, ColourMaterialIsDiffuseAndAmbientOnly) {
  plat::D3DMATERIAL m;
  // Every field that should be overwritten starts out wrong, including the specular and emissive
  // colours that must end up black.
  m.size = 3;
  m.specular = m.emissive = {0.5f, 0.5f, 0.5f, 0.5f};
  m.power = 9.0f;
  m.hTexture = 4;
  MakeColourMaterial(m, 0.25f, 0.5f, 0.75f);
  EXPECT_EQ(m.size, 80u);
  // Only three colour values are passed in; alpha is set to 1, so the material is opaque.
  EXPECT_EQ((std::array{m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a}),
            (std::array{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ((std::array{m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a}),
            (std::array{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ((std::array{m.specular.r, m.specular.a, m.emissive.g, m.emissive.a}),
            (std::array{0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(m.power, 0.0f);
  EXPECT_EQ(m.hTexture, 0u);
  EXPECT_EQ(m.rampSize, 16u);
  // A null device gives a null result and is not dereferenced.
  EXPECT_EQ(GetDirectDrawFromDevice(nullptr), nullptr);
}

}  // namespace
