/*
 * Builds, combines, applies and inverts 4x4 matrices for row vectors: a point stands left of the
 * matrix and the translation sits in row 3. The builders start from zero or identity and fill in
 * the cells that differ. ConcatMatrices joins the results, and the transform functions apply them
 * with a divide by w. Angles are in radians, and no state is kept between calls.
 */
#include "frame/matrix.h"

#include <cmath>

Matrix4 MakeZeroMatrix() {
  // Spelled out: the record's own default is the identity.
  Matrix4 r;
  for (auto& row : r.m)
    for (float& v : row) v = 0.0f;
  return r;
}

Matrix4 MakeIdentity() {
  Matrix4 r = MakeZeroMatrix();
  r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
  return r;
}

// Maps depth to 0 at the near plane and 1 at the far plane. With near 1 and far 5, q is 1.25 * s;
// a point at z 5 gets 1.25 * s * 4 over w = 5 * s, which is 1. The planes must differ and s must
// not be 0. Both axes get the same scale, so no aspect ratio is applied.
Matrix4 MakePerspective(float nearPlane, float farPlane, float fov) {
  const float c = std::cos(fov * 0.5f);
  const float s = std::sin(fov * 0.5f);
  const float q = s / (1.0f - nearPlane / farPlane);
  Matrix4 r = MakeZeroMatrix();
  r.m[0][0] = c;
  r.m[1][1] = c;
  r.m[2][2] = q;
  r.m[2][3] = s;
  r.m[3][2] = -q * nearPlane;
  return r;
}

static Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Builds a left-handed view: d points forward, r right and u up. An eye equal to the target, or an
// up vector parallel to the view direction, leaves a zero-length axis and non-finite results.
Matrix4 MakeViewMatrix(const Vector3& eye, const Vector3& target, const Vector3& up, float roll) {
  Vector3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  DivideVector(d, d, std::sqrt(SquaredLength(d)));
  Vector3 r = Cross(up, d);
  Vector3 u = Cross(d, r);
  NormalizeVector(r, r);
  NormalizeVector(u, u);

  Matrix4 v = MakeIdentity();
  // The axes go into columns, which makes this the inverse of the camera's own rotation.
  v.m[0][0] = r.x;
  v.m[1][0] = r.y;
  v.m[2][0] = r.z;
  v.m[0][1] = u.x;
  v.m[1][1] = u.y;
  v.m[2][1] = u.z;
  v.m[0][2] = d.x;
  v.m[1][2] = d.y;
  v.m[2][2] = d.z;
  // Moves the eye to the origin. With the eye at (0, 0, -5) looking at the origin, m[3][2] is 5,
  // so the target ends up at depth 5.
  v.m[3][0] = -Dot(r, eye);
  v.m[3][1] = -Dot(u, eye);
  v.m[3][2] = -Dot(d, eye);
  if (roll != 0.0f) {
    // V x R: the roll turns the finished view about its own axis.
    v = ConcatMatrices(MakeRotationZ(-roll), v);
  }
  return v;
}

// A quarter turn takes +y to -z.
Matrix4 MakeRotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = MakeIdentity();
  r.m[1][1] = c;
  r.m[1][2] = -s;
  r.m[2][1] = s;
  r.m[2][2] = c;
  return r;
}

// A quarter turn takes +z to -x.
Matrix4 MakeRotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = MakeIdentity();
  r.m[0][0] = c;
  r.m[0][2] = s;
  r.m[2][0] = -s;
  r.m[2][2] = c;
  return r;
}

// A quarter turn takes +x to -y.
Matrix4 MakeRotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = MakeIdentity();
  r.m[0][0] = c;
  r.m[0][1] = -s;
  r.m[1][0] = s;
  r.m[1][1] = c;
  return r;
}

Matrix4 MakeTranslation(float x, float y, float z) {
  Matrix4 r = MakeIdentity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix4 MakeUniformScale(float s) { return MakeScale(s, s, s); }

Matrix4 MakeScale(float x, float y, float z) {
  Matrix4 r = MakeIdentity();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

// Computes b times a, so a point meets b first. With a = translation by 5 in x and b = scale by 2,
// x = 1 becomes 7; with the arguments swapped it becomes 12.
Matrix4 ConcatMatrices(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += b.m[i][k] * a.m[k][j];
      r.m[i][j] = sum;
    }
  }
  return r;
}

void ComposeMatrices(Matrix4& dest, const Matrix4& a, const Matrix4& b) {
  // Built in a local first so that dest may be one of the inputs.
  dest = ConcatMatrices(a, b);
}

// Divides by w without a check; TransformVector is the variant that tests it first.
Vector3 TransformPoint(const Vector3& p, const Matrix4& m) {
  const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  return Vector3{x / w, y / w, z / w};
}

int32_t TransformVector(Vector3& dest, const Vector3& v, const Matrix4& m) {
  const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  // dest stays unchanged on this path.
  if (std::fabs(w) < 0.00001f) return kMatrixInvalidArg;
  dest = TransformPoint(v, m);
  return kMatrixOk;
}

// Reports no failure: a singular matrix gives huge or non-finite values, which the caller has to
// detect.
Matrix4 InvertMatrix(const Matrix4& m) {
  // Crout LU decomposition with implicit row scaling and partial pivoting,
  // then one forward and back substitution per column of the identity.
  float a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m.m[i][j];

  float scale[4];
  for (int i = 0; i < 4; ++i) {
    float big = 0.0f;
    for (int j = 0; j < 4; ++j) {
      const float v = std::fabs(a[i][j]);
      if (v > big) big = v;
    }
    // Lets pivots be compared relative to their row. In column 0, a row (1, 100, 0, 0) weighs 0.01
    // and a row (0.5, 0.5, 0, 0) weighs 1, so the second wins despite its smaller entry.
    scale[i] = 1.0f / big;  // a zero row gives infinity; the result is then non-finite
  }

  int pivotRow[4];
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    // Starts at j so that a column of non-numbers still names a valid row.
    int pivot = j;
    for (int i = j; i < 4; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const float weight = scale[i] * std::fabs(sum);
      if (weight >= big) {
        big = weight;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 0; k < 4; ++k) {
        const float t = a[pivot][k];
        a[pivot][k] = a[j][k];
        a[j][k] = t;
      }
      // scale[j] is not read again, so only the row that moved down needs its factor.
      scale[pivot] = scale[j];
    }
    pivotRow[j] = pivot;
    if (a[j][j] == 0.0f) a[j][j] = 1e-20f;
    if (j != 3) {
      // The multipliers stay below the diagonal of a. Their own diagonal counts as 1, so the
      // forward pass needs no division.
      for (int i = j + 1; i < 4; ++i) a[i][j] /= a[j][j];
    }
  }

  Matrix4 r;
  for (int c = 0; c < 4; ++c) {
    float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    b[c] = 1.0f;
    int first = -1;  // first non-zero entry; the sums start there
    for (int i = 0; i < 4; ++i) {
      // Replays the row swaps on b in the order in which they were made.
      const int p = pivotRow[i];
      float sum = b[p];
      b[p] = b[i];
      if (first >= 0) {
        for (int k = first; k < i; ++k) sum -= a[i][k] * b[k];
      } else if (sum != 0.0f) {
        first = i;
      }
      b[i] = sum;
    }
    // Runs from the last unknown up, since each one needs those after it.
    for (int i = 3; i >= 0; --i) {
      float sum = b[i];
      for (int k = i + 1; k < 4; ++k) sum -= a[i][k] * b[k];
      b[i] = sum / a[i][i];
    }
    for (int i = 0; i < 4; ++i) r.m[i][c] = b[i];
  }
  return r;
}

void DivideVector(Vector3& dest, const Vector3& src, float s) {
  dest.x = src.x / s;
  dest.y = src.y / s;
  dest.z = src.z / s;
}

float SquaredLength(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float VectorLength(const Vector3& v) { return std::sqrt(SquaredLength(v)); }

// The length is taken before dest is written, so dest may be src. A zero vector gives non-numbers.
void NormalizeVector(Vector3& dest, const Vector3& src) { DivideVector(dest, src, VectorLength(src)); }

// Turns the same way as the single-axis builders: the axis (0, 0, 1) gives the matrix of
// MakeRotationZ. The axis may have any length but zero.
void MakeAxisRotation(Matrix4& dest, const Vector3& axis, float angle) {
  Vector3 n;
  NormalizeVector(n, axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float x = n.x, y = n.y, z = n.z;
  Matrix4 r = MakeIdentity();
  r.m[0][0] = t * x * x + c;
  r.m[0][1] = t * x * y - z * s;
  r.m[0][2] = t * x * z + y * s;
  r.m[1][0] = t * x * y + z * s;
  r.m[1][1] = t * y * y + c;
  r.m[1][2] = t * y * z - x * s;
  r.m[2][0] = t * x * z - y * s;
  r.m[2][1] = t * y * z + x * s;
  r.m[2][2] = t * z * z + c;
  dest = r;
}
