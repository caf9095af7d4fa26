#include "units/heading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

float HeadingOf(float x, float z, float length) {
  // A zero or too-short length would take asin outside its domain.
  const float ratio = length != 0.0f ? std::clamp(z / length, -1.0f, 1.0f) : 0.0f;
  const float a = std::asin(std::isnan(ratio) ? 0.0f : ratio);
  const float pi = std::numbers::pi_v<float>;
  float heading;
  if (x < 0.0f)
    heading = pi - a;
  else if (z < 0.0f)
    heading = a + 2.0f * pi;
  else
    heading = a;
  // Rounding may land exactly on 2 pi, which belongs to 0.
  return heading >= 2.0f * pi ? 0.0f : heading;
}
