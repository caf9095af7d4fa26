#pragma once
// Matrices and vectors of the 3D frame. Row-vector convention: a point p is
// transformed as p x M, the translation lives in the fourth row, and in a
// product A x B the transform A applies first. All arithmetic is single
// precision; nothing here allocates or keeps state.
#include <cstdint>

#include "platform/gfx/device.h"

struct Vector3 {
  float x, y, z;

  Vector3& Set(float newX, float newY, float newZ) {
    x = newX;
    y = newY;
    z = newZ;
    return *this;
  }
};

// Sixteen floats row by row (m[r][c]): the device's own matrix record, so
// the frame's matrices go to SetTransform unchanged.
using Matrix4 = plat::Matrix4;

static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");
static_assert(sizeof(Matrix4) == 64, "Matrix4 is sixteen packed floats");

// Result codes of TransformVector.
constexpr int32_t kMatrixOk = 0;
constexpr int32_t kMatrixInvalidArg = static_cast<int32_t>(0x80070057u);

Matrix4 MakeZeroMatrix();
Matrix4 MakeIdentity();
// Projection without an aspect term: cot(fov/2) on the diagonal, depth 0 at
// the near plane and 1 at the far plane.
Matrix4 MakePerspective(float nearPlane, float farPlane, float fov);
// Left-handed look-at view, then rolled about the view axis when roll != 0.
Matrix4 MakeViewMatrix(const Vector3& eye, const Vector3& target, const Vector3& up, float roll);
Matrix4 MakeRotationX(float angle);
Matrix4 MakeRotationY(float angle);
Matrix4 MakeRotationZ(float angle);
Matrix4 MakeTranslation(float x, float y, float z);
Matrix4 MakeUniformScale(float s);
Matrix4 MakeScale(float x, float y, float z);
// b x a: b applies first, then a.
Matrix4 ConcatMatrices(const Matrix4& a, const Matrix4& b);
// (x, y, z, 1) x M divided by w; no guard against w = 0.
Vector3 TransformPoint(const Vector3& point, const Matrix4& m);
// General inverse; a singular matrix gives huge or non-finite entries.
Matrix4 InvertMatrix(const Matrix4& m);

void DivideVector(Vector3& dest, const Vector3& src, float s);
float SquaredLength(const Vector3& v);
float VectorLength(const Vector3& v);
// No guard against a zero vector.
void NormalizeVector(Vector3& dest, const Vector3& src);

// dest = b x a, as ConcatMatrices; dest may alias a or b.
void ComposeMatrices(Matrix4& dest, const Matrix4& a, const Matrix4& b);
// As TransformPoint, but a |w| below 1e-5 gives kMatrixInvalidArg and leaves
// dest unwritten.
int32_t TransformVector(Vector3& dest, const Vector3& v, const Matrix4& m);
// Rotation by angle about the (normalised) axis.
void MakeAxisRotation(Matrix4& dest, const Vector3& axis, float angle);
