#include "dataset/generate.h"

#include <cstdio>

#include "dataset/aircraft.h"
#include "dataset/carousel_pictures.h"
#include "dataset/demo_house.h"
#include "dataset/demo_video.h"
#include "dataset/file_writers.h"
#include "dataset/sounds.h"
#include "dataset/symbols.h"
#include "dataset/textures.h"

namespace dataset {
namespace {

// Sprite bitmaps keyed by a colour: the first stored pixel (bottom-left)
// must show it, and it must not occur in the picture itself.
constexpr uint32_t kKeyColour = 0xFF00FF;

class Writer {
 public:
  Writer(std::string folder, std::string* error) : folder_(std::move(folder)), error_(error) {}
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (failed_) return false;
    if (!WriteBytes(folder_ + "/" + name, bytes)) {
      failed_ = true;
      if (error_) *error_ = "cannot write " + folder_ + "/" + name;
      return false;
    }
    written_.push_back(name);
    return true;
  }
  std::vector<std::string> Done() { return failed_ ? std::vector<std::string>{} : written_; }

 private:
  std::string folder_;
  std::string* error_;
  bool failed_ = false;
  std::vector<std::string> written_;
};

std::vector<uint8_t> Jpeg(const Picture& p, int quality = 88) { return EncodeJpeg(p, quality); }

// The picture terrain (the package's map picture): its size in cells, its
// landscape, and the cell size the saver gives a picture terrain.
constexpr int kPictureW = 300, kPictureH = 250;
constexpr uint32_t kPictureSeed = 7;
constexpr float kPictureCell = 400.0f;

// The picture package: cloud sheet, map picture, land textures, button atlas.
// Names in mixed case, as lookups ignore the case of stored capitals.
std::vector<uint8_t> TexturePackage() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
  entries.push_back({"CLOUDS.JPG", Jpeg(CloudSheet(11), 92)});
  entries.push_back({"Mapinfo0.jpg", Jpeg(HeightPicture(LandscapeHeights(kPictureW, kPictureH, kPictureSeed),
                                                       kPictureW, kPictureH),
                                         95)});
  entries.push_back({"land2.jpg", Jpeg(GroundTexture(256, 21))});
  entries.push_back({"button.jpg", Jpeg(ButtonAtlas(), 95)});
  // Terrain classes: 0 takes land200 or land201, 1..5 land209, 6 (high
  // ground) land206, 7 (water and the flat shore beside it) land207; the
  // rest are spares.
  static const LandKind kLand[10] = {LandKind::Grass,  LandKind::Meadow, LandKind::Farmland,
                                     LandKind::Forest, LandKind::Desert, LandKind::GrassDry,
                                     LandKind::Rock,   LandKind::Water,  LandKind::Snow,
                                     LandKind::Mixed};
  for (int i = 0; i < 10; ++i) {
    char name[16];
    snprintf(name, sizeof name, i == 7 ? "Land20%d.jpg" : "land20%d.jpg", i);
    entries.push_back({name, Jpeg(LandTexture(kLand[i], 256, 100 + i))});
  }
  return BuildResourcePack(entries);
}

}  // namespace

std::vector<std::string> GenerateDataSet(const std::string& folder, std::string* error) {
  Writer w(folder, error);
  w.Write("TEXPK.DAT", TexturePackage());
  // The video screen's texture: frames of up to 256 x 256 pixels show whole.
  w.Write("videotex.bmp", EncodeBitmap24(VideoCard(256)));
  w.Write("a4r4g4b4.bmp", EncodeBitmap24(SoftSpot(64)));
  {
    // Black is the transparent colour of this one.
    Picture card(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        bool frame = x >= 4 && x < 60 && y >= 4 && y < 60;
        card.Set(x, y, frame ? Rgb{0.25f, 0.25f, 0.3f} : Rgb{0, 0, 0});
      }
    w.Write("blacktrans.bmp", EncodeBitmap8Quantised(card));
  }
  w.Write("tree.bmp", EncodeBitmap8Quantised(TreeSprite(64, 128, kKeyColour), {kKeyColour}));
  w.Write("road.bmp", EncodeBitmap24(RoadTexture(64, 256)));
  w.Write("path.bmp", EncodeBitmap24(PathTexture(64, 256)));
  w.Write("rail.bmp", EncodeBitmap24(RailTexture(64, 256)));
  w.Write("anim.bmp", EncodeBitmap8Quantised(AnimationSheet(256, kKeyColour), {kKeyColour}));
  {
    // The default terrain and the tactical map's picture of it.
    const int tw = 300, th = 250;
    std::vector<float> heights = LandscapeHeights(tw, th, 23);
    // Roads, rail and fire walls, with the ground graded under the lines.
    std::vector<uint16_t> codes = TemHeightCodes(heights, 0.15f, 4200.0f);
    w.Write("maps/mapobjects.nck", LayOutMapObjects(codes, tw, th, 500.0f, 0.15f));
    w.Write("tem/Default2.tem", EncodeTemCodes(codes, tw, th, 500.0f, 0.15f));
    // The saver reads the one group file over the picture terrain too.
    const std::vector<bool> drivable =
        DrivableCells(LandscapeHeights(kPictureW, kPictureH, kPictureSeed), kPictureW, kPictureH);
    w.Write("maps/spgroups.nck", OpposingGroups(codes, tw, th, 500.0f, 0.15f,
                                                {&drivable, kPictureW, kPictureH, kPictureCell}));
    w.Write("mapinfot.jpg", Jpeg(ReliefMap(heights, tw, th), 92));
    // The demo house of the room viewer, meant to stand on a flat spot of it.
    for (const auto& [name, bytes] :
         DemoHouseFiles(ChooseHousePlacement(heights, tw, th, 500.0f, 4200.0f))) {
      w.Write(name, bytes);
      // House 1 of the house chooser is the same house.
      if (name.rfind("house2/", 0) == 0) w.Write("house1/" + name.substr(7), bytes);
    }
  }
  // The house chooser's pictures and buttons.
  for (int n = 0; n < kCarouselHouses; ++n)
    w.Write("carousel/house" + std::to_string(n) + ".bmp", EncodeBitmap24(CarouselPicture(n)));
  w.Write("carousel/buttons.bmp", EncodeBitmap24(CarouselButtons()));
  {
    // The house screen's video.
    std::string why;
    const std::vector<uint8_t> avi = EncodeAvi(DemoVideo(), &why);
    if (avi.empty()) {
      if (error) *error = why;
      return {};
    }
    w.Write("start.avi", avi);
  }
  for (int i = 1; i <= 16; ++i) {
    char name[32];
    snprintf(name, sizeof name, "exp/08/Fire%02d.bmp", i);
    w.Write(name, EncodeBitmap24(FireFrame(i - 1, 64)));
  }
  // The sprite effects' frame sets: folder, file prefix and frames.
  {
    auto frames = [&](const char* folder, const char* prefix, int count, auto make) {
      for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "exp/%s/%s%02d.bmp", folder, prefix, i + 1);
        w.Write(name, EncodeBitmap24(make(i, count)));
      }
    };
    frames("01", "tf", 4, [](int i, int n) { return SmokeFrame(i, n, 64, 31, 0.8f); });
    frames("02", "R_fire", 4, [](int i, int n) { return FlameLoopFrame(i, n, 64, 32, 0.0f); });
    frames("03", "R_smoke", 9, [](int i, int n) { return SmokeFrame(i, n, 64, 33, 0.6f); });
    frames("04", "Bbb0", 1, [](int, int) { return FlashFrame(64); });
    frames("05", "Rrr", 12, [](int i, int n) { return ExplosionFrame(i, n, 128, 35); });
    frames("06", "Tank_f", 17, [](int i, int n) { return FlameLoopFrame(i, n, 64, 36, 0.8f); });
    frames("07", "paobz", 15, [](int i, int n) { return ExplosionFrame(i, n, 64, 37); });
    frames("09", "smoke", 1, [](int, int) { return SmokeFrame(2, 9, 64, 39, 0.55f); });
    // The trails' flame and smoke textures, looked up by name.
    w.Write("R_fire02.bmp", EncodeBitmap24(FlameLoopFrame(1, 4, 64, 32, 0.0f)));
    w.Write("trailfog.bmp", EncodeBitmap24(TrailFog(64)));
  }
  // The effect rows: gun shot and crash, shell or missile burst, missile
  // launch. The engine sound is the program's own resource.
  w.Write("wav/tkkp.wav", EncodeWave(GunfireSound()));
  w.Write("wav/tkbz.wav", EncodeWave(ExplosionSound()));
  w.Write("wav/fjfs.wav", EncodeWave(MissileLaunchSound()));
  // The tactical map's symbol sets and strip picture.
  for (const auto& [file, picture] : MapSymbolFrames()) w.Write(file, EncodeBitmap24(picture));
  w.Write("quickk.bmp", EncodeBitmap24(SymbolStrip()));
  for (const auto& [file, records] : DefaultAircraftFiles())
    w.Write("aircraft/" + file, EncodeAircraftFile(records));
  return w.Done();
}

}  // namespace dataset
