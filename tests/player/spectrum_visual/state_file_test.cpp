// The panel state file: its bytes word by word at the documented offsets,
// the round trip through the folder, and what a short or damaged file may
// and may not change.
#include <bit>
#include <cstring>
#include <fstream>
#include <functional>

#include "visual_fixture.h"

namespace {

// An independent writer: every word put at its offset in a zeroed file.
class OffsetFile {
 public:
  explicit OffsetFile(size_t size) : bytes(size, 0) {}
  void I32(size_t at, int32_t v) { U32(at, static_cast<uint32_t>(v)); }
  // The low byte goes first whatever the host's byte order, so 1749 (0x06D5) becomes D5 06 00 00.
  // The checked at() makes an offset past the end throw instead of writing outside the file.
  void U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
  }
  void F32(size_t at, float v) { U32(at, std::bit_cast<uint32_t>(v)); }
  void U16(size_t at, uint16_t v) {
    bytes.at(at) = static_cast<uint8_t>(v);
    bytes.at(at + 1) = static_cast<uint8_t>(v >> 8);
  }
  // The terminating NUL is copied too, because the tag fields include it. Only the first byte's
  // offset is checked, so the text has to fit behind it.
  void Text(size_t at, const char* text) { std::memcpy(&bytes.at(at), text, std::strlen(text) + 1); }
  std::vector<uint8_t> bytes;
};

// Changes one real of a finished file in place, low byte first. The bit pattern is stored as it
// is, so NaN and the infinities can be planted as well.
void PutF32(std::vector<uint8_t>& b, size_t at, float v) {
  const uint32_t u = std::bit_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t u) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}

// Where the records sit in the file.
constexpr size_t kVisualImage = 28;   // the analyser's image
// The first image starts at 28 and is 656 bytes long, so the panel's record follows at 684 with no
// padding.
constexpr size_t kPanelRecord = 684;  // the panel's record
// A length word of 4 bytes and a tag of 12 letters plus NUL come first: 684 + 4 + 13 = 701. The
// panel's image is therefore not aligned to 4 in the file.
constexpr size_t kPanelImage = 701;   // the panel's image
constexpr size_t kFileSize = 1749;

class StateFileTest : public VisualTest {
 protected:
  // A visual whose saved words differ from the start values.
  SpectrumVisual& MakeMoved() {
    // The fixture owns the visual, and the next Make destroys it, so the returned reference is
    // good only until then.
    SpectrumVisual& v = Make(&controller);
    v.buttonsShown = 0;
    v.lastEntry = 17;
    v.hoverState = 2;
    v.elapsedSeconds = 12.5f;
    v.barsWidth = 36.0f;
    v.barBase = 0.25f;
    v.offsetX = -7.5f;
    v.offsetY = -11.0f;
    // Assigned directly, so the half extents keep the values that belong to the starting distance
    // of 66. The tests use this to tell a stored extent from a recomputed one.
    v.distance = 40.0f;
    v.scaleX = 1.5f;
    v.scaleY = 3.25f;
    v.scaleZ = 0.5f;
    v.reserved = 77;
    v.rotationZ = 0.125f;
    v.rotationX = -0.25f;
    v.levels[5] = 0.5f;
    v.targets[40] = 1.25f;
    v.wobble = 0.75f;
    v.panel->panelX = -2.5f;
    v.panel->panelY = -1.5f;
    v.panel->distance = 12.0f;
    v.panel->buttons[2].x = 4.2f;
    v.panel->buttons[2].targetX = 4.2f;
    v.panel->buttons[2].row = 3;
    v.panel->fadeState = 2;
    return v;
  }
};

TEST_F(StateFileTest, TheFileHoldsEveryWordAtItsOffsetAndNoReferences) {
  const SpectrumVisual& v = MakeMoved();
  const std::vector<uint8_t> file = BuildUiStateFile(v.Image(), v.PanelImage());

  // Whatever is not written below is expected to be zero. That is how the reference words and the
  // unused button slots get checked without being listed.
  OffsetFile g(kFileSize);
  g.U32(0, 0);
  g.U32(4, 1749);
  // The record's length counts its own word and the nested panel record: 4 + 16 for the tag + 656
  // + 1065 = 1741, which is the file less its first 8 bytes.
  g.I32(8, 1741);
  g.Text(12, "savesoundvisual");
  const size_t a = kVisualImage;
  g.I32(a + 4, 656);
  g.I32(a + 8, 1);   // spectrumEnabled
  g.I32(a + 12, 0);  // buttonsShown
  g.I32(a + 16, 32);
  g.I32(a + 20, 256);
  g.I32(a + 24, 1152);
  g.I32(a + 28, 17);
  g.I32(a + 32, 0);
  g.I32(a + 36, 2);
  g.I32(a + 40, 640);
  g.I32(a + 44, 480);
  g.F32(a + 48, 0.5f);
  g.F32(a + 52, 12.5f);
  const float view[] = {36.0f, 0.25f, -7.5f, -11.0f, 40.0f, 1.5f, 3.25f, 0.5f};
  // The order of the array is the order in the file: offsetX is entry 2 and lands at 56 + 8 = 64,
  // distance is entry 4 at 72. The damage cases below use these same offsets.
  for (int i = 0; i < 8; ++i) g.F32(a + 56 + 4 * i, view[i]);
  g.I32(a + 88, 77);
  g.F32(a + 92, 0.125f);
  g.F32(a + 96, -0.25f);
  // Levels fill 100 to 355 and targets 356 to 611, 64 reals each, so levels[5] sits at 120 and
  // targets[40] at 516.
  g.F32(a + 100 + 4 * 5, 0.5f);
  g.F32(a + 356 + 4 * 40, 1.25f);
  g.F32(a + 612, 0.001f);
  g.F32(a + 616, 5.0f);
  // Still 66 * 0.5 although the stored distance is 40: the image is written as the members stand,
  // without bringing derived values up to date.
  g.F32(a + 620, 33.0f);
  g.F32(a + 624, 33.0f * 0.75f - 2.0f);
  g.F32(a + 628, 0.75f);
  // 632..652: meshes, panel, controller: zero.

  g.I32(kPanelRecord, 1065);
  g.Text(kPanelRecord + 4, "savecbuttons");
  const size_t p = kPanelImage;
  g.I32(p + 4, 1048);
  // The image has room for 16 slots of 52 bytes, from 8 up to 840. Twelve are in use, and the last
  // four stay zero.
  for (int i = 0; i < 12; ++i) {
    const size_t s = p + 8 + 52 * i;
    // Target places run in rows: six narrow buttons 0.6 apart, two wide ones at 3.6 and 5.4 that
    // finish the same row, then four wide ones from 0 in steps of 1.8. Slot 9, for example, gets
    // 1.8.
    const float tx = i < 6 ? 0.6f * i : i == 6 ? 3.6f : i == 7 ? 5.4f : 1.8f * (i - 8);
    g.F32(s + 4, i == 2 ? 4.2f : 0.0f);
    g.F32(s + 16, i == 2 ? 4.2f : tx);
    g.F32(s + 20, i < 8 ? 0.35f : 0.7f);
    g.F32(s + 28, i < 6 ? 0.6f : 1.8f);
    g.F32(s + 32, 0.35f);
    g.I32(s + 36, 1);
    g.I32(s + 44, i == 2 ? 3 : 0);
  }
  g.I32(p + 840, 12);
  g.I32(p + 844, 6);
  g.I32(p + 848, 6);
  g.I32(p + 852, 320);
  g.I32(p + 856, 240);
  g.I32(p + 860, 2);
  g.F32(p + 864, 0.5f / 320.0f);
  g.F32(p + 876, 0.5f);
  g.F32(p + 880, 0.375f);
  g.F32(p + 884, -2.5f);
  g.F32(p + 888, -1.5f);
  g.F32(p + 892, 12.0f);
  const float constants[] = {0.5f, 0.25f, 0.9f, 0.1f, 0.6f, 0.35f, 0.66f};
  for (int i = 0; i < 7; ++i) g.F32(p + 896 + 4 * i, constants[i]);
  g.I32(p + 928, -1);
  g.I32(p + 932, -1);
  g.U32(p + 940, 0xA8009090u);
  g.U32(p + 944, 0xA8808080u);
  g.I32(p + 948, 16);
  g.I32(p + 952, 30);
  const uint16_t box[30] = {0, 1, 3, 3, 1, 2, 4, 12, 13, 4, 13, 5, 6, 13, 14,
                            6, 14, 7, 8, 14, 15, 8, 15, 9, 10, 15, 12, 10, 12, 11};
  for (int i = 0; i < 30; ++i) g.U16(p + 960 + 2 * i, box[i]);
  g.I32(p + 1024, 256);
  g.I32(p + 1028, 256);

  ASSERT_EQ(file.size(), kFileSize);
  // Comparing in steps of four names the first differing place. 1749 leaves one byte over, hence
  // the shorter last step. Panel fields straddle these steps: panelX at 701 + 884 = 1585 is
  // reported under 1584 or 1588.
  for (size_t i = 0; i < kFileSize; i += 4) {
    const size_t n = std::min<size_t>(4, kFileSize - i);
    ASSERT_EQ(0, std::memcmp(&file[i], &g.bytes[i], n)) << "word at offset " << i;
  }
}

TEST_F(StateFileTest, TheRunsStateComesBackThroughTheFolder) {
  SpectrumVisual& moved = MakeMoved();
  ASSERT_TRUE(moved.SaveState());
  // A second save replaces the first and leaves no temporary file behind.
  moved.offsetX = -9.0f;
  visual.reset();  // the destructor saves
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"atrium.ini"});

  SpectrumVisual& v = Make(&controller);
  // The file on disk is named in small letters, so this also checks that the name is matched
  // without regard to case.
  EXPECT_EQ(LoadUiStateFile("ATRIUM.INI", &v), 1749);
  // The view words and the panel's places come back...
  EXPECT_EQ(v.offsetX, -9.0f);
  EXPECT_EQ(v.offsetY, -11.0f);
  EXPECT_EQ(v.distance, 40.0f);
  EXPECT_EQ(v.scaleY, 3.25f);
  EXPECT_EQ(v.rotationX, -0.25f);
  EXPECT_EQ(v.reserved, 77);
  // The file holds 33 and 22.75 here, so 20 and 13 can only come from recomputing with the loaded
  // distance of 40.
  EXPECT_EQ(v.halfExtentX, 20.0f);  // from the loaded distance
  EXPECT_EQ(v.halfExtentY, 20.0f * 0.75f - 2.0f);
  EXPECT_EQ(v.panel->panelX, -2.5f);
  EXPECT_EQ(v.panel->distance, 12.0f);
  EXPECT_EQ(v.panel->buttons[2].x, 4.2f);
  EXPECT_EQ(v.panel->buttons[2].row, 3);
  // ...and nothing else does.
  EXPECT_EQ(v.buttonsShown, 1);
  EXPECT_EQ(v.lastEntry, 0);
  EXPECT_EQ(v.levels[5], 0.0f);
  EXPECT_EQ(v.wobble, 0.0f);
  EXPECT_EQ(v.panel->fadeState, 0);

  // No file: quiet, nothing changes.
  SpectrumVisual& fresh = Make(&controller);
  // Removal has to come after Make: replacing the previous visual runs its destructor, which saves
  // and would put the file back.
  std::filesystem::remove(folder / "atrium.ini");
  EXPECT_EQ(LoadUiStateFile("atrium.ini", &fresh), -1);
  EXPECT_EQ(fresh.offsetX, -15.0f);
}

// One change to a good file and what must survive it. The panel's record is never taken when the
// analyser's is refused, while a bad panel record leaves the analyser's values in place.
struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> change;
  bool viewTaken, panelTaken;
  // The file length when the analyser's record was taken and the file's
  // length word agrees with the bytes and the contents, else -2.
  int32_t result;
};

TEST_F(StateFileTest, ShortOrDamagedFilesRestoreOnlyWholeSoundRecords) {
  // The bytes are an independent copy, so they stay usable after the loop below has replaced the
  // visual they were taken from.
  const std::vector<uint8_t> good = [&] {
    const SpectrumVisual& v = MakeMoved();
    return BuildUiStateFile(v.Image(), v.PanelImage());
  }();
  // The helpers capture by value, since the function they return runs long after their arguments
  // are gone.
  auto cut = [](size_t n) { return [n](std::vector<uint8_t>& b) { b.resize(n); }; };
  auto word = [](size_t at, uint32_t u) { return [=](std::vector<uint8_t>& b) { PutU32(b, at, u); }; };
  auto real = [](size_t at, float f) { return [=](std::vector<uint8_t>& b) { PutF32(b, at, f); }; };
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // The outcome depends on what is damaged. A cut at 683 loses the analyser's record, at 684 it is
  // whole and is taken, yet the result is -2 because the file claims 1749 bytes. Wrong record
  // lengths change nothing, while a wrong file length changes only the result.
  const Damage cases[] = {
      {"untouched", [](std::vector<uint8_t>&) {}, true, true, 1749},
      {"empty", cut(0), false, false, -2},
      {"only the file words", cut(8), false, false, -2},
      {"cut in the analyser's image", cut(8 + 20 + 300), false, false, -2},
      {"cut one byte into the analyser's image", cut(683), false, false, -2},
      {"cut where the panel's record begins", cut(684), true, false, -2},
      {"cut in the panel's image", cut(kPanelImage + 900), true, false, -2},
      {"cut by the last byte", cut(kFileSize - 1), true, false, -2},
      {"longer than it says", [](std::vector<uint8_t>& b) { b.resize(b.size() + 40, 0xEE); }, true, true, 1749},
      {"tag in capitals", [](std::vector<uint8_t>& b) { std::memcpy(&b[12], "SAVESoundVisual", 15); }, true, true, 1749},
      {"another tag", [](std::vector<uint8_t>& b) { b[14] = 'x'; }, false, false, -2},
      {"tag without its NUL", [](std::vector<uint8_t>& b) { b[27] = 's'; }, false, false, -2},
      {"image size word 655", word(kVisualImage + 4, 655), false, false, -2},
      {"offsetX not a number", real(kVisualImage + 64, nan), false, false, -2},
      {"scaleY infinite", real(kVisualImage + 80, inf), false, false, -2},
      {"rotationX infinite", real(kVisualImage + 96, -inf), false, false, -2},
      {"distance zero", real(kVisualImage + 72, 0.0f), false, false, -2},
      {"distance under the zoom limit", real(kVisualImage + 72, 9.5f), false, false, -2},
      {"distance negative", real(kVisualImage + 72, -66.0f), false, false, -2},
      {"record length word off", word(8, 1740), true, true, 1749},
      {"record length word huge", word(8, 0x7FFFFFFF), true, true, 1749},
      {"file length word off", word(4, 1700), true, true, -2},
      {"reference words filled", [](std::vector<uint8_t>& b) {
         // A stored reference means nothing in a later run, so junk in these words must be neither
         // refused nor taken over. Loading one into the panel's pointer would break the checks
         // that follow. The braces on the zero give the list a single element type.
         for (size_t at : {size_t{0}, kVisualImage, kVisualImage + 632, kVisualImage + 652,
                           kPanelImage, kPanelImage + 8, kPanelImage + 56, kPanelImage + 956,
                           kPanelImage + 1020, kPanelImage + 1044})
           PutU32(b, at, 0xDEADBEEFu);
       }, true, true, 1749},
      {"panel tag another", [](std::vector<uint8_t>& b) { b[kPanelRecord + 5] = 'X'; }, true, false, 1749},
      {"panel size word 1047", word(kPanelImage + 4, 1047), true, false, 1749},
      {"panel distance zero", real(kPanelImage + 892, 0.0f), true, false, 1749},
      {"panel x not a number", real(kPanelImage + 884, nan), true, false, 1749},
      {"a button's place infinite", real(kPanelImage + 8 + 52 * 3 + 8, inf), true, false, 1749},
      {"an unused slot's width not a number", real(kPanelImage + 8 + 52 * 14 + 28, nan), true, false, 1749},
      {"a button past the panel's end", real(kPanelImage + 8 + 52 * 3 + 4, 7.5f), true, false, 1749},
      {"a button's target below the panel", real(kPanelImage + 8 + 52 * 3 + 20, -0.35f), true, false, 1749},
      {"a press deeper than any click", real(kPanelImage + 8 + 52 * 3 + 12, 5.0f), true, false, 1749},
      {"a row off the grid", word(kPanelImage + 8 + 52 * 3 + 44, 40), true, false, 1749},
      {"a column before the grid", word(kPanelImage + 8 + 52 * 3 + 40, 0xFFFFFFFFu), true, false, 1749},
      {"panel length word off", word(kPanelRecord, 1064), true, true, 1749},
  };
  // Computed from the fixture's own view and size, so it is the place a visual has when no panel
  // record is taken.
  const float startPanelX = InitialButtonPanelImage(FieldOfView(), kWidth, kHeight).panelX;
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    // A new visual for each case keeps values restored by one from hiding a failure in the next.
    // The old one saves to the folder as it goes, which does not matter because the load reads
    // from memory.
    SpectrumVisual& v = Make(&controller);
    EXPECT_EQ(LoadUiStateBytes(bytes.data(), bytes.size(), &v), c.result);
    EXPECT_EQ(v.offsetX, c.viewTaken ? -7.5f : -15.0f);
    EXPECT_EQ(v.distance, c.viewTaken ? 40.0f : 66.0f);
    // Holds for refused files too: a zero or non-finite distance must not reach the derived
    // extents.
    EXPECT_TRUE(std::isfinite(v.halfExtentX) && std::isfinite(v.halfExtentY));
    EXPECT_EQ(v.panel->panelX, c.panelTaken ? -2.5f : startPanelX);
    EXPECT_EQ(v.panel->buttons[2].x, c.panelTaken ? 4.2f : 0.0f);
  }
}

// Offsets stored far outside the view (another screen, a damaged file) come
// back inside it, with the grip under a mouse position on the screen.
TEST_F(StateFileTest, StoredOffsetsOffTheScreenAreBroughtBackWithinReach) {
  const std::vector<uint8_t> good = [&] {
    const SpectrumVisual& v = MakeMoved();
    return BuildUiStateFile(v.Image(), v.PanelImage());
  }();
  // All of these are finite, so they pass the check for real numbers and have to be limited
  // instead. 3e38 is close to the largest float, where even doubling overflows to infinity.
  const float far[][2] = {{1e6f, 1e6f}, {-1e6f, -1e6f}, {1e6f, -1e6f}, {-3e38f, 3e38f}};
  for (const auto& at : far) {
    SCOPED_TRACE(testing::Message() << at[0] << ", " << at[1]);
    std::vector<uint8_t> bytes = good;
    PutF32(bytes, kVisualImage + 64, at[0]);
    PutF32(bytes, kVisualImage + 68, at[1]);
    SpectrumVisual& v = Make(&controller);
    EXPECT_EQ(LoadUiStateBytes(bytes.data(), bytes.size(), &v), 1749);
    EXPECT_EQ(v.distance, 40.0f);
    // With the distance of 40 the limits are 20 across and 13 up and down.
    EXPECT_LE(std::fabs(v.offsetX), v.halfExtentX);
    EXPECT_LE(std::fabs(v.offsetY), v.halfExtentY);
    bool reached = false;
    // Tries the mouse at each pixel until the hit test answers. One hit is enough, since it proves
    // that the user can still grab the visual and drag it.
    for (int y = 0; y < kHeight && !reached; ++y)
      for (int x = 0; x < kWidth && !reached; ++x) {
        gInput.mouseX = x;
        gInput.mouseY = y;
        reached = v.HitTest();
      }
    EXPECT_TRUE(reached);
  }
}

// Only the first 64 KiB of a file are read: a record placed beyond that is never seen.
TEST_F(StateFileTest, ReadingStopsAtTheLimit) {
  SpectrumVisual& v = Make(&controller);
  std::vector<uint8_t> bytes(kUiStateReadLimit + 2000, 0);
  const std::vector<uint8_t> good = BuildUiStateFile(v.Image(), v.PanelImage());
  // The copy starts 100 bytes before the limit, so its tag lies inside the part that is read while
  // most of the analyser's image lies beyond it.
  std::copy(good.begin(), good.end(), bytes.begin() + kUiStateReadLimit - 100);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the load opens it.
  std::ofstream(folder / "atrium.ini", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The copied record holds the starting offset of -15, so -3 shows that nothing was taken from
  // it.
  v.offsetX = -3.0f;
  EXPECT_EQ(LoadUiStateFile("atrium.ini", &v), -2);
  EXPECT_EQ(v.offsetX, -3.0f);
}

}  // namespace
