// Program icons through the desktop entries and the icon theme.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <strings.h>

#include <cstdio>
#include <string>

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

// The icon of the first desktop entry that runs a program of this name.
GIcon* DesktopEntryIcon(const std::string& name) {
  GIcon* icon = nullptr;
  GList* apps = g_app_info_get_all();
  for (GList* l = apps; l && !icon; l = l->next) {
    GAppInfo* app = G_APP_INFO(l->data);
    const char* exe = g_app_info_get_executable(app);
    if (!exe || strcasecmp(BaseName(exe).c_str(), name.c_str()) != 0) continue;
    if (GIcon* found = g_app_info_get_icon(app)) icon = G_ICON(g_object_ref(found));
  }
  g_list_free_full(apps, g_object_unref);
  return icon;
}

}  // namespace

bool LoadProgramIcon(std::string_view program, int size, std::vector<uint32_t>* pixels) {
  const std::string name = BaseName(program);
  if (name.empty() || size <= 0) return false;
  GIcon* icon = DesktopEntryIcon(name);
  if (!icon) icon = g_themed_icon_new(name.c_str());
  // A theme of its own: the lookup needs no screen.
  GtkIconTheme* theme = gtk_icon_theme_new();
  gtk_icon_theme_set_custom_theme(theme, "Adwaita");
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(theme, icon, size, GTK_ICON_LOOKUP_FORCE_SIZE);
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
  bool ok = false;
  if (image) {
    GdkPixbuf* scaled = gdk_pixbuf_get_width(image) == size && gdk_pixbuf_get_height(image) == size
                            ? GDK_PIXBUF(g_object_ref(image))
                            : gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR);
    if (scaled && gdk_pixbuf_get_colorspace(scaled) == GDK_COLORSPACE_RGB &&
        gdk_pixbuf_get_bits_per_sample(scaled) == 8) {
      const int channels = gdk_pixbuf_get_n_channels(scaled);
      const int stride = gdk_pixbuf_get_rowstride(scaled);
      const guchar* bytes = gdk_pixbuf_read_pixels(scaled);
      pixels->assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const guchar* p = bytes + y * stride + x * channels;
          const uint32_t a = channels == 4 ? p[3] : 255;
          (*pixels)[static_cast<size_t>(y * size + x)] = a << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
      ok = true;
    }
    if (scaled) g_object_unref(scaled);
    g_object_unref(image);
  }
  if (info) g_object_unref(info);
  g_object_unref(theme);
  g_object_unref(icon);
  return ok;
}

}  // namespace plat
