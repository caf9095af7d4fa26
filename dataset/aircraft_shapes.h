#pragma once
// The proportions of the data set's jet fighters (model units: about metres).
namespace dataset {

struct JetShape {
  float length;
  float bodyWidth, bodyHeight;  // half sizes at the widest station
  float wingRootLead, wingRootTrail;  // x of the wing root's edges
  float wingSpan, wingSweep, wingTipChord, wingThickness;
  float stabSpan;
  int finCount;
  float finHeight, finSpacing, finCant;  // spacing: half distance of twin fins
  float canopyFrom, canopyLength;        // fractions of the length from the nose
  int engineCount;
};

// Single fin, one engine, cropped delta.
constexpr JetShape kF16Shape{15.0f, 0.75f, 0.8f, 1.8f, -3.6f, 9.8f, 0.75f, 1.1f, 0.3f,
                             5.6f, 1, 3.0f, 0.0f, 0.0f, 0.16f, 0.22f, 1};
// Twin fins upright, two engines, broad wing.
constexpr JetShape kF15Shape{19.0f, 1.05f, 0.9f, 1.6f, -4.8f, 13.0f, 0.85f, 1.5f, 0.35f,
                             8.6f, 2, 3.3f, 0.75f, 0.0f, 0.14f, 0.18f, 2};
// Long body, twin fins canted out, two engines.
constexpr JetShape kSu27Shape{21.0f, 1.0f, 0.85f, 2.8f, -5.6f, 14.5f, 0.8f, 1.6f, 0.35f,
                              9.5f, 2, 3.6f, 1.0f, 0.18f, 0.13f, 0.17f, 2};

}  // namespace dataset
