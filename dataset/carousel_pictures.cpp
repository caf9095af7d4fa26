// Pictures of the house chooser, drawn with soft edges.
#include "dataset/carousel_pictures.h"

#include <algorithm>
#include <cmath>

namespace dataset {
namespace {

// Coverage of a point by a box (soft by one pixel).
float InBox(float x, float y, float x0, float y0, float x1, float y1) {
  // Each edge ramps over one pixel and gives half coverage on the edge itself. With x0 = 8 and x1
  // = 11, columns 8 and 11 get 0.5 and columns 9 and 10 get 1, so the strip still adds up to 3
  // pixels.
  const float cx = std::min(Clamp01(x - x0 + 0.5f), Clamp01(x1 - x + 0.5f));
  const float cy = std::min(Clamp01(y - y0 + 0.5f), Clamp01(y1 - y + 0.5f));
  return std::min(cx, cy);
}

// Coverage of a point by the triangle a, b, c, either way round (soft by
// one pixel).
float InTriangle(float x, float y, const float (&p)[6]) {
  // Both windings are tried at once: inside holds when the point lies on the negative side of the
  // three edges, outside when it lies on the positive side. The larger one wins at the end, so
  // callers may list corners in either order.
  float inside = 1.0f, outside = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float ax = p[2 * i], ay = p[2 * i + 1];
    // The remainder wraps the last edge back to the first corner: for i = 2 the indices 6 and 7
    // become 0 and 1.
    const float bx = p[(2 * i + 2) % 6], by = p[(2 * i + 3) % 6];
    const float ex = bx - ax, ey = by - ay;
    const float len = std::sqrt(ex * ex + ey * ey);
    // Two equal corners leave an edge without a direction; returning no coverage also avoids
    // dividing by zero.
    if (len <= 0) return 0;
    const float d = ((x - ax) * ey - (y - ay) * ex) / len;  // signed distance to the edge
    inside = std::min(inside, Clamp01(0.5f - d));
    outside = std::min(outside, Clamp01(0.5f + d));
  }
  return std::max(inside, outside);
}

Picture Sky(int size, Rgb top, Rgb bottom) {
  Picture pic(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pic.Set(x, y, Mix(top, bottom, static_cast<float>(y) / size));
  return pic;
}

void Blend(Picture& pic, int x, int y, Rgb c, float a) {
  // Pixels the shape doesn't touch keep their colour without being read or written.
  if (a <= 0) return;
  pic.Set(x, y, Mix(pic.Get(x, y), c, a));
}

}  // namespace

Picture CarouselPicture(int n) {
  const int s = kCarouselPictureSize;
  const float f = static_cast<float>(s);
  if (n == 0) {
    // The open landscape: sky, hills and a lake.
    Picture pic = Sky(s, {0.35f, 0.55f, 0.85f}, {0.85f, 0.9f, 0.95f});
    const Noise noise(41);
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        // The noise varies with x only, so each column has a single ridge height, around row 141
        // of 256.
        const float ridge = f * 0.55f - f * 0.12f * noise.Fractal(x / 60.0f, 0.3f, 64, 4);
        if (y > ridge) pic.Set(x, y, Mix(Rgb{0.3f, 0.5f, 0.25f}, Rgb{0.15f, 0.35f, 0.12f}, (y - ridge) / f));
        // The lake comes after the hills because it paints over them from row 200 down.
        if (y > f * 0.78f) pic.Set(x, y, Mix(Rgb{0.25f, 0.45f, 0.7f}, Rgb{0.1f, 0.25f, 0.5f}, (y - f * 0.78f) / (f * 0.22f)));
      }
    return pic;
  }
  // A house front at dusk; the walls and the roof differ by house.
  const Rgb walls[3] = {{0.85f, 0.78f, 0.62f}, {0.75f, 0.72f, 0.7f}, {0.82f, 0.62f, 0.5f}};
  const Rgb roofs[3] = {{0.55f, 0.2f, 0.15f}, {0.25f, 0.28f, 0.35f}, {0.35f, 0.3f, 0.25f}};
  // Houses 1, 2 and 3 take entries 1, 2 and 0. n must not be negative, or the index could fall
  // before the arrays.
  const Rgb wall = walls[n % 3], roof = roofs[n % 3];
  Picture pic = Sky(s, {0.12f, 0.15f, 0.35f}, {0.9f, 0.55f, 0.35f});
  // The eaves overhang the walls by 0.05 of the width on both sides, and the roof's base meets the
  // wall top at 0.42.
  const float roofTri[6] = {f * 0.15f, f * 0.42f, f * 0.5f, f * 0.18f, f * 0.85f, f * 0.42f};
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float px = static_cast<float>(x), py = static_cast<float>(y);
      // Painting runs from back to front: ground, wall, roof, windows, door. The wall reaches down
      // to 0.84, past the ground's start at 0.82, so no sky shows beneath it.
      if (py > f * 0.82f) pic.Set(x, y, Rgb{0.2f, 0.32f, 0.15f});
      Blend(pic, x, y, wall, InBox(px, py, f * 0.2f, f * 0.42f, f * 0.8f, f * 0.84f));
      Blend(pic, x, y, roof, InTriangle(px, py, roofTri));
      // Lit windows and the door.
      for (int w = 0; w < 2 + n % 2; ++w) {
        // Odd n gives three windows, even n two. The third spans 0.67 to 0.77, still within the
        // wall and above the door.
        const float wx = f * (0.27f + 0.2f * static_cast<float>(w));
        Blend(pic, x, y, Rgb{1.0f, 0.85f, 0.45f}, InBox(px, py, wx, f * 0.5f, wx + f * 0.1f, f * 0.6f));
      }
      Blend(pic, x, y, Rgb{0.35f, 0.22f, 0.12f}, InBox(px, py, f * 0.66f, f * 0.66f, f * 0.75f, f * 0.84f));
    }
  return pic;
}

Picture CarouselButtons() {
  const int icon = 32;
  Picture pic(icon * 8, icon * 2);
  const Rgb face{0.2f, 0.25f, 0.35f}, mark{0.95f, 0.95f, 0.9f};
  for (int k = 0; k < 10; ++k) {
    // Icon 9 lands at column 1, row 1, so its corner is (32, 32). Ten of the sixteen cells are
    // drawn here.
    const int ox = (k % 8) * icon, oy = (k / 8) * icon;
    for (int y = 0; y < icon; ++y)
      for (int x = 0; x < icon; ++x) {
        const float px = static_cast<float>(x), py = static_cast<float>(y);
        pic.Set(ox + x, oy + y, face);
        float a = 0;
        auto tri = [&](float ax, float ay, float bx, float by, float cx, float cy) {
          const float t[6] = {ax, ay, bx, by, cx, cy};
          // Taking the maximum joins an icon's shapes into one mask, so where they overlap, as in
          // the plus sign, the mark isn't blended twice.
          a = std::max(a, InTriangle(px, py, t));
        };
        auto box = [&](float x0, float y0, float x1, float y1) {
          a = std::max(a, InBox(px, py, x0, y0, x1, y1));
        };
        switch (k) {
          case 0: box(8, 8, 11, 24); tri(12, 16, 24, 8, 24, 24); break;  // to the first
          case 1: tri(8, 16, 22, 7, 22, 25); break;                      // previous
          case 2: tri(24, 16, 10, 25, 10, 7); break;                     // next
          case 3: box(7, 14, 25, 18); box(14, 7, 18, 25); break;         // nearer
          case 4: box(7, 14, 25, 18); break;                             // farther
          case 5:                                                        // close
            // Two diagonals of 2 x 2 boxes, each moved one pixel from the last, overlap into a
            // continuous cross.
            for (int i = 0; i < 20; ++i) {
              box(6.0f + i, 6.0f + i, 8.0f + i, 8.0f + i);
              box(24.0f - i, 6.0f + i, 26.0f - i, 8.0f + i);
            }
            break;
          case 6: tri(16, 7, 25, 22, 7, 22); break;  // eye up
          case 7: tri(16, 25, 7, 10, 25, 10); break;  // eye down
          case 8:                                    // map
            box(7, 7, 25, 9); box(7, 23, 25, 25); box(7, 7, 9, 25); box(23, 7, 25, 25);
            box(12, 12, 20, 20);
            break;
          default: box(9, 7, 23, 25); tri(9, 7, 16, 10, 9, 25); break;  // leave: a door
        }
        Blend(pic, ox + x, oy + y, mark, a);
      }
  }
  return pic;
}

}  // namespace dataset
