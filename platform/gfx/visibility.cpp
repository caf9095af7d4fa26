// What the device tells about visibility: the clip status with the screen
// extents of what was drawn, and spheres classified against the view volume.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {

HResult Device3D::SetClipStatus(const D3DCLIPSTATUS& status) {
  clipStatus_ = status;
  return kOk;
}

HResult Device3D::GetClipStatus(D3DCLIPSTATUS* out) const {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = clipStatus_;
  return kOk;
}

// Widens the box in clipStatus_ by each vertex of a draw call and never shrinks it; SetClipStatus
// replaces the box to start a new one.
void Device3D::AddClipExtents(const DrawCall& call, const Matrix4& all, uint32_t stride) {
  const bool screen = (call.format & 0xE) == D3DFVF_XYZRHW;
  const float vw = static_cast<float>(viewport_.width), vh = static_cast<float>(viewport_.height);
  const float vx = static_cast<float>(viewport_.x), vy = static_cast<float>(viewport_.y);
  D3DCLIPSTATUS& c = clipStatus_;
  auto add = [&](uint32_t i) {
    float p[3];
    // The position is the first thing in a vertex. Copying it out avoids reading floats through a
    // pointer that may not be aligned for them.
    std::memcpy(p, call.vertices + static_cast<size_t>(i) * stride, sizeof p);
    float x, y, z;
    if (screen) {
      x = p[0], y = p[1], z = p[2];
    } else {
      // A row vector times the matrix, so the translation sits in row 3.
      const float cx = p[0] * all.m[0][0] + p[1] * all.m[1][0] + p[2] * all.m[2][0] + all.m[3][0];
      const float cy = p[0] * all.m[0][1] + p[1] * all.m[1][1] + p[2] * all.m[2][1] + all.m[3][1];
      const float cz = p[0] * all.m[0][2] + p[1] * all.m[1][2] + p[2] * all.m[2][2] + all.m[3][2];
      const float cw = p[0] * all.m[0][3] + p[1] * all.m[1][3] + p[2] * all.m[2][3] + all.m[3][3];
      // Points behind the eye have no place on screen.
      if (!(cw > 0)) return;
      // Maps -1..1 to the viewport, with y turned over: at x 0 and width 640, cx / cw = 0 gives
      // 320, while cy / cw = 1 gives the top edge vy.
      x = vx + (cx / cw + 1.0f) * 0.5f * vw;
      y = vy + (1.0f - cy / cw) * 0.5f * vh;
      z = cz / cw;
    }
    c.minx = std::min(c.minx, x), c.maxx = std::max(c.maxx, x);
    c.miny = std::min(c.miny, y), c.maxy = std::max(c.maxy, y);
    // Depth is tracked only when the status asks for three-dimensional extents; otherwise minz and
    // maxz stay as they were set.
    if (c.flags & D3DCLIPSTATUS_EXTENTS3) c.minz = std::min(c.minz, z), c.maxz = std::max(c.maxz, z);
  };
  if (call.indices) {
    for (uint32_t i = 0; i < call.indexCount; ++i) add(call.indices[i]);
  } else {
    for (uint32_t i = call.first; i < call.vertexCount; ++i) add(i);
  }
}

HResult Device3D::ComputeSphereVisibility(const D3DVECTOR* centers, const float* radii,
                                          uint32_t count, uint32_t flags,
                                          uint32_t* results) const {
  (void)flags;
  // With a count of 0 the arrays may be null; nothing is read or written.
  if (count && (!centers || !radii || !results)) return DDERR_INVALIDPARAMS;
  const Matrix4 m = ClipMatrix();
  // The six planes of the clip volume (-w <= x, y <= w, 0 <= z <= w) in
  // model space, as columns of the row-vector matrix.
  auto col = [&](int j, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = m.m[i][j];
  };
  float c0[4], c1[4], c2[4], c3[4];
  col(0, c0), col(1, c1), col(2, c2), col(3, c3);
  float planes[6][4];
  for (int i = 0; i < 4; ++i) {
    // Each plane is an inequality moved to one side: -w <= x becomes w + x >= 0, hence column 3
    // plus column 0. A point inside gives a value of zero or more for all six.
    planes[0][i] = c3[i] + c0[i];  // left
    planes[1][i] = c3[i] - c0[i];  // right
    planes[2][i] = c3[i] - c1[i];  // top
    planes[3][i] = c3[i] + c1[i];  // bottom
    planes[4][i] = c2[i];          // near
    planes[5][i] = c3[i] - c2[i];  // far
  }
  for (auto& p : planes) {
    // Unit normals make the plane value a distance in model units, which can be compared with the
    // radius. A plane without a direction is left undivided.
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (len > 0)
      for (float& v : p) v /= len;
  }
  for (uint32_t s = 0; s < count; ++s) {
    const D3DVECTOR& c = centers[s];
    const float r = std::fabs(radii[s]);
    uint32_t result = 0;
    bool outside = false, crossing = false;
    for (int i = 0; i < 6; ++i) {
      const float d = planes[i][0] * c.x + planes[i][1] * c.y + planes[i][2] * c.z + planes[i][3];
      uint32_t v = 0;
      // With radius 2, a distance of -3 is wholly outside, 1 crosses the plane and 5 is wholly
      // inside, which leaves v at 0.
      if (d < -r) v = 2, outside = true;
      else if (d < r) v = 1, crossing = true;
      // Two bits per plane, starting above the two bits of the overall answer: the left plane
      // takes bits 2 and 3, and outside the far plane is 2 << 12 = 0x2000.
      result |= v << (2 + 2 * i);
    }
    // Being outside one plane settles it, whatever the others say. A sphere near a corner of the
    // volume can miss it and still be reported as crossing, since each plane is tested by itself.
    result |= outside ? D3DVIS_OUTSIDE_FRUSTUM : crossing ? D3DVIS_INTERSECT_FRUSTUM : D3DVIS_INSIDE_FRUSTUM;
    results[s] = result;
  }
  return kOk;
}

}  // namespace plat
