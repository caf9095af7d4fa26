// Program icons through the desktop entries and the icon theme.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/program_icon.h"

namespace plat {

namespace {

// Icon pictures come at up to 512 pixels a side (1024 for a few); an icon
// drawn at a few dozen pixels has no use for more.
constexpr int kMaxIconSourceSide = 1024;

std::string BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reading the desktop entries and the icon theme costs milliseconds, so
// both are read once per run, and every answer is kept: a page of the icon
// board shows 25 icons, and a page turn shows them again.
struct IconLookup {
  std::mutex lock;
  bool desktopRead = false;
  // The icon of the first desktop entry running a program of a name (lower case).
  std::unordered_map<std::string, GIcon*> desktopIcons;
  GtkIconTheme* theme = nullptr;
  // Answers by program name and size; no value when the desktop had no icon.
  std::map<std::pair<std::string, int>, std::optional<std::vector<uint32_t>>> answers;
};

IconLookup& Lookup() {
  static IconLookup* lookup = new IconLookup;  // kept for the run
  return *lookup;
}

void ReadDesktopEntries(IconLookup& l) {
  l.desktopRead = true;
  GList* apps = g_app_info_get_all();
  for (GList* a = apps; a; a = a->next) {
    GAppInfo* app = G_APP_INFO(a->data);
    const char* exe = g_app_info_get_executable(app);
    GIcon* icon = exe ? g_app_info_get_icon(app) : nullptr;
    if (!icon) continue;
    const std::string key = Lower(BaseName(exe));
    if (!l.desktopIcons.count(key)) l.desktopIcons[key] = G_ICON(g_object_ref(icon));
  }
  g_list_free_full(apps, g_object_unref);
}

// The icon as size x size pixels 0xAARRGGBB; no value without one.
std::optional<std::vector<uint32_t>> LoadIcon(IconLookup& l, const std::string& name, int size) {
  if (!l.desktopRead) ReadDesktopEntries(l);
  if (!l.theme) {
    // A theme of its own: the lookup needs no screen.
    l.theme = gtk_icon_theme_new();
    gtk_icon_theme_set_custom_theme(l.theme, "Adwaita");
  }
  const auto found = l.desktopIcons.find(Lower(name));
  GIcon* icon = found != l.desktopIcons.end() ? G_ICON(g_object_ref(found->second))
                                              : g_themed_icon_new(name.c_str());
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(l.theme, icon, size, GTK_ICON_LOOKUP_FORCE_SIZE);
  GdkPixbuf* image = nullptr;
  const char* file = info ? gtk_icon_info_get_filename(info) : nullptr;
  if (file) {
    // A desktop entry may name any picture file as its icon: its size is
    // checked from the header, and the loader scales while it reads.
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(file, &width, &height);
    if (!format) {
      std::fprintf(stderr, "icon %s: not a picture\n", file);
    } else if (!gdk_pixbuf_format_is_scalable(format) &&
               (width <= 0 || height <= 0 || width > kMaxIconSourceSide ||
                height > kMaxIconSourceSide)) {
      std::fprintf(stderr, "icon %s of %dx%d refused: more than %d pixels a side\n", file, width,
                   height, kMaxIconSourceSide);
    } else {
      image = gdk_pixbuf_new_from_file_at_scale(file, size, size, FALSE, nullptr);
    }
  } else if (info) {
    image = gtk_icon_info_load_icon(info, nullptr);  // built into the theme
  }
  std::optional<std::vector<uint32_t>> pixels;
  if (image) {
    GdkPixbuf* scaled = gdk_pixbuf_get_width(image) == size && gdk_pixbuf_get_height(image) == size
                            ? GDK_PIXBUF(g_object_ref(image))
                            : gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR);
    if (scaled && gdk_pixbuf_get_colorspace(scaled) == GDK_COLORSPACE_RGB &&
        gdk_pixbuf_get_bits_per_sample(scaled) == 8) {
      const int channels = gdk_pixbuf_get_n_channels(scaled);
      const int stride = gdk_pixbuf_get_rowstride(scaled);
      const guchar* bytes = gdk_pixbuf_read_pixels(scaled);
      pixels.emplace(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const guchar* p = bytes + y * stride + x * channels;
          const uint32_t a = channels == 4 ? p[3] : 255;
          (*pixels)[static_cast<size_t>(y * size + x)] = a << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
    }
    if (scaled) g_object_unref(scaled);
    g_object_unref(image);
  }
  if (info) g_object_unref(info);
  g_object_unref(icon);
  return pixels;
}

}  // namespace

bool LoadProgramIcon(std::string_view program, int size, std::vector<uint32_t>* pixels) {
  const std::string name = BaseName(program);
  if (name.empty() || size <= 0) return false;
  IconLookup& l = Lookup();
  const std::lock_guard<std::mutex> hold(l.lock);
  auto [at, fresh] = l.answers.try_emplace({name, size});
  if (fresh) at->second = LoadIcon(l, name, size);
  if (!at->second) return false;
  *pixels = *at->second;
  return true;
}

}  // namespace plat
