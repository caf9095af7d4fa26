/*
 * Lists the display drivers with their modes and devices, then picks a driver, device and mode
 * that work together. EnumerateDrivers fills gDrivers, and the record pointers handed out later
 * point into it, so they are dead after FreeDrivers. ChooseDriverDeviceMode runs the enumeration
 * itself, finds a driver, then settles the mode before the device for the desktop, or the device
 * before the mode for full screen. The device and mode searches can hand back a second best
 * through a fallback pointer, which the Choose and Pick functions take when the search returns
 * null.
 */
#include "frame/display_choice.h"

using LayerGuid = plat::Guid;
using plat::HResult;

DriverList gDrivers;

namespace {

std::string TextOrUnknown(const std::string& s) { return s.empty() ? "UNKNOWN" : s; }

bool HasDimensionFlags(const plat::SurfaceDesc& d) {
  return d.size == plat::kSurfaceDescSize && (d.flags & plat::DDSD_WIDTH) &&
         (d.flags & plat::DDSD_HEIGHT) && (d.flags & plat::DDSD_PIXELFORMAT) &&
         d.pixelFormat.size == plat::kPixelFormatSize;
}

// A missing field reads as 0 through the accessors, so a mode without it matches only a request
// for 0.
bool SameSize(const DisplayModeRecord& m, uint32_t w, uint32_t h, uint32_t bpp) {
  return m.desc.size == plat::kSurfaceDescSize && m.Width() == w && m.Height() == h &&
         m.BitDepth() == bpp;
}

}  // namespace

// ---- display modes ----

uint32_t DisplayModeRecord::Width() const {
  return desc.size == plat::kSurfaceDescSize && (desc.flags & plat::DDSD_WIDTH) ? desc.width : 0;
}

uint32_t DisplayModeRecord::Height() const {
  return desc.size == plat::kSurfaceDescSize && (desc.flags & plat::DDSD_HEIGHT) ? desc.height : 0;
}

uint32_t DisplayModeRecord::BitDepth() const {
  if (desc.size != plat::kSurfaceDescSize || !(desc.flags & plat::DDSD_PIXELFORMAT) ||
      desc.pixelFormat.size != plat::kPixelFormatSize)
    return 0;
  return desc.pixelFormat.rgbBitCount;
}

HResult DisplayModeRecord::GetDimensions(uint32_t* width, uint32_t* height, uint32_t* bpp,
                                         uint32_t* refresh) const {
  // Nothing is written unless all three values are present, whereas Width, Height and BitDepth
  // each report 0 for their own missing field.
  if (!HasDimensionFlags(desc)) return plat::E_FAIL;
  if (width) *width = desc.width;
  if (height) *height = desc.height;
  if (bpp) *bpp = desc.pixelFormat.rgbBitCount;
  if (refresh) *refresh = 0;  // the refresh rate is never chosen by us
  return plat::kOk;
}

bool DisplayModeRecord::IsRenderableBy(const DeviceRecord* device) const {
  if (!device) return false;
  // A depth without a flag, such as 15, gives 0 here, and no device counts as able to render it.
  const uint32_t flag = BitDepthToFlag(BitDepth());
  return flag != 0 && (device->RenderDepths() & flag) != 0;
}

DisplayModeRecord MakeModeRecord(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh) {
  DisplayModeRecord m;
  // The accessors and GetDimensions look at these flags first; without them the values below would
  // read as 0 or fail.
  m.desc.flags = plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT |
                 plat::DDSD_PITCH | plat::DDSD_REFRESHRATE;
  m.desc.width = width;
  m.desc.height = height;
  m.desc.refreshRate = refresh;
  m.desc.pixelFormat = plat::PixelFormatOf(bpp == 16 ? plat::PixelLayout::kRgb565
                                                     : plat::PixelLayout::kXrgb8888);
  // Written after the layout is chosen, because that assignment replaces the whole pixel format. A
  // 24-bit mode takes the 32-bit layout but still reports 24.
  m.desc.pixelFormat.rgbBitCount = bpp;
  // Bits are rounded up to whole bytes: 640 pixels at 16 bits give 640 * 2 = 1280 bytes a row, and
  // 15 bits would give the same.
  m.desc.pitch = static_cast<int32_t>(width * ((bpp + 7) / 8));
  return m;
}

// ---- devices ----

void DeviceRecord::Init(const LayerGuid& id, const char* desc, const char* nm,
                        const plat::DeviceDesc& hardware, const plat::DeviceDesc& emulation) {
  guid = id;
  // Null and empty text both become UNKNOWN; the null test has to come before the first character
  // is read.
  description = desc && *desc ? desc : "UNKNOWN";
  name = nm && *nm ? nm : "UNKNOWN";
  hardwareDesc = hardware;
  emulationDesc = emulation;
  hardwareDesc.size = emulationDesc.size = plat::kDeviceDescSize;
  // FindDevice and FindDeviceForMode match by id only devices that carry this flag.
  flags |= kValid;
}

// ---- drivers ----

HResult DriverRecord::Init(const plat::DisplayDriverInfo& info) {
  // A usable driver is not read again, so its mode and device records, and pointers to them, stay
  // as they are.
  if (flags & kUsable) return plat::kOk;
  if (info.primary) {
    flags |= kPrimary;
    // The primary driver keeps an empty guid, and GuidOrNull reports it as null.
    guid = LayerGuid{};
  } else {
    guid = info.guid;
  }
  name = TextOrUnknown(info.name);
  description = TextOrUnknown(info.description);
  displayIndex = info.displayIndex;
  const plat::RendererProbe& probe = plat::ProbeRenderer();
  driverCaps.videoMemoryTotal = driverCaps.videoMemoryFree = probe.videoMemoryBytes;

  // Each list is emptied and its flag dropped before refilling, so an Init repeated after a
  // failure does not add to old entries.
  flags &= ~kModesListed;
  modes.clear();
  for (const plat::DisplayModeInfo& m : info.modes)
    modes.push_back(std::make_unique<DisplayModeRecord>(
        MakeModeRecord(m.width, m.height, m.bitsPerPixel, m.refreshRate)));
  if (modes.empty()) return kErrorNoUsableDevice;
  flags |= kModesListed;

  flags &= ~kDevicesListed;
  devices.clear();
  for (const plat::DrawDeviceInfo& d : info.devices) {
    auto rec = std::make_unique<DeviceRecord>();
    rec->Init(d.guid, d.description.c_str(), d.name.c_str(), d.hardwareDesc, d.emulationDesc);
    devices.push_back(std::move(rec));
  }
  if (devices.empty()) return kErrorNoUsableDevice;
  flags |= kDevicesListed;
  // Raised last, when both lists are known to have entries; FindDriver returns a driver as a
  // direct match only with this flag.
  flags |= kUsable;
  return plat::kOk;
}

const LayerGuid* DriverRecord::GuidOrNull() const { return (flags & kPrimary) ? nullptr : &guid; }

DeviceRecord* DriverRecord::FindDevice(const LayerGuid* id, DeviceRecord** fallback) const {
  if (fallback) *fallback = nullptr;
  // A device with the wanted id ends the search at once and leaves the fallback null. Otherwise
  // the first hardware device is preferred, then the RGB one, then the MMX one, then the first
  // listed. With RGB, MMX and hardware listed in that order and no id, the result is null and the
  // fallback is the hardware device.
  DeviceRecord *hardware = nullptr, *rgb = nullptr, *mmx = nullptr;
  for (const auto& d : devices) {
    if (id && (d->flags & DeviceRecord::kValid) && d->guid == *id) return d.get();
    if (!hardware && d->IsHardware()) hardware = d.get();
    if (!rgb && d->guid == plat::kGuidRgbDevice) rgb = d.get();
    if (!mmx && d->guid == plat::kGuidMmxDevice) mmx = d.get();
  }
  if (fallback) {
    *fallback = hardware ? hardware : rgb ? rgb : mmx ? mmx : nullptr;
    if (!*fallback && !devices.empty()) *fallback = devices.front().get();
  }
  return nullptr;
}

DeviceRecord* DriverRecord::FindDeviceForMode(const LayerGuid* id, const DisplayModeRecord* mode,
                                              DeviceRecord** fallback) const {
  if (fallback) *fallback = nullptr;
  if (!mode) return nullptr;
  // The first device becomes the fallback only if it can render the mode.
  if (fallback && !devices.empty() && mode->IsRenderableBy(devices.front().get()))
    *fallback = devices.front().get();
  if (id)
    for (const auto& d : devices)
      if ((d->flags & DeviceRecord::kValid) && d->guid == *id && mode->IsRenderableBy(d.get()))
        return d.get();
  // When the wanted device is absent or cannot render the mode, hardware that supports the depth
  // comes next, then any device that can render it. So the device returned may not be the one
  // asked for.
  const uint32_t flag = BitDepthToFlag(mode->BitDepth());
  for (const auto& d : devices)
    if (d->IsHardware() && flag && (d->hardwareDesc.deviceRenderBitDepth & flag)) return d.get();
  for (const auto& d : devices)
    if (mode->IsRenderableBy(d.get())) return d.get();
  return nullptr;
}

DisplayModeRecord* DriverRecord::FindMode(uint32_t width, uint32_t height, uint32_t bpp,
                                          uint32_t refresh, const DeviceRecord* device,
                                          DisplayModeRecord** fallback) const {
  (void)refresh;  // takes no part in the match
  if (fallback) *fallback = nullptr;
  if (!device) return nullptr;
  for (const auto& m : modes) {
    if (SameSize(*m, width, height, bpp)) {
      if (m->IsRenderableBy(device)) return m.get();
      // A mode of the right size that the device cannot render is passed over, and is not a
      // fallback either.
      continue;
    }
    // Later modes overwrite earlier ones, so the last renderable mode wins. If 1280x1024 is asked
    // for and the list ends with 800x600 and 1024x768, both renderable, the fallback is 1024x768.
    if (fallback && m->IsRenderableBy(device)) *fallback = m.get();
  }
  return nullptr;
}

// ---- the list ----

HResult EnumerateDrivers() {
  // Later calls do nothing until FreeDrivers clears the flag. It is set only when at least one
  // driver was kept, so a failed attempt is repeated by the next call.
  if (gDrivers.built) return plat::kOk;
  gDrivers.records.clear();
  std::vector<plat::DisplayDriverInfo> infos;
  if (HResult hr = plat::EnumerateDisplayDrivers(infos); plat::Failed(hr)) return hr;
  for (const plat::DisplayDriverInfo& info : infos) {
    auto rec = std::make_unique<DriverRecord>();
    // A driver without modes or devices is left out without a word.
    if (plat::Succeeded(rec->Init(info))) gDrivers.records.push_back(std::move(rec));
  }
  if (gDrivers.records.empty()) return kErrorNoUsableDevice;
  gDrivers.built = true;
  return plat::kOk;
}

HResult FreeDrivers() {
  if (!gDrivers.built) return plat::kOk;
  // This destroys the driver records together with their modes and devices, so no pointer to them
  // may be used afterwards.
  gDrivers.records.clear();
  gDrivers.built = false;
  return plat::kOk;
}

DriverRecord* FindDriver(const LayerGuid* id) {
  if (gDrivers.records.empty()) return nullptr;
  DriverRecord* fallback = gDrivers.records.front().get();
  for (const auto& d : gDrivers.records) {
    if (d->flags & DriverRecord::kUsable) {
      // A null id asks for the primary driver. If nothing matches, the result is the primary if
      // listed, else the first driver, so null means an empty list.
      if (id ? d->guid == *id : (d->flags & DriverRecord::kPrimary) != 0) return d.get();
    }
    if (d->flags & DriverRecord::kPrimary) fallback = d.get();
  }
  return fallback;
}

HResult ChooseDriverDeviceMode(const LayerGuid* driverGuid, uint32_t width, uint32_t height,
                               uint32_t bpp, uint32_t refresh, const LayerGuid* deviceGuid,
                               int fullScreen, DriverRecord** outDriver,
                               DisplayModeRecord** outMode, DeviceRecord** outDevice) {
  if (!outDriver || !outMode || !outDevice) return kErrorBadDriverChoice;
  if (HResult hr = EnumerateDrivers(); plat::Failed(hr)) return hr;
  DriverRecord* driver = FindDriver(driverGuid);
  if (!driver) return kErrorBadDriverChoice;
  DisplayModeRecord* mode = nullptr;
  DeviceRecord* device = nullptr;
  const int found = fullScreen
                        ? ChooseFullScreenMode(driver, deviceGuid, width, height, bpp, refresh, &mode, &device)
                        : ChooseDesktopMode(driver, deviceGuid, &mode, &device);
  // The three outputs are written only after this point; on failure the caller's values are left
  // alone.
  if (!found) return kErrorNoUsableDevice;
  *outDriver = driver;
  *outMode = mode;
  *outDevice = device;
  return plat::kOk;
}

int ChooseDesktopMode(DriverRecord* driver, const LayerGuid* deviceGuid, DisplayModeRecord** outMode,
                      DeviceRecord** outDevice) {
  if (!driver || !outMode || !outDevice) return 0;
  const plat::DisplayModeInfo desktop = plat::DesktopDisplayMode(driver->displayIndex);
  DisplayModeRecord* mode = nullptr;
  // The mode must equal the desktop in size and depth, since a windowed picture cannot change it.
  // The refresh rate is ignored and the first match is taken.
  for (const auto& m : driver->modes)
    if (SameSize(*m, desktop.width, desktop.height, desktop.bitsPerPixel)) {
      mode = m.get();
      break;
    }
  if (!mode) return 0;
  DeviceRecord* fallback = nullptr;
  DeviceRecord* device = driver->FindDeviceForMode(deviceGuid, mode, &fallback);
  if (!device) device = fallback;
  if (!device) return 0;  // later modes are not tried
  *outMode = mode;
  *outDevice = device;
  return 1;
}

int ChooseFullScreenMode(DriverRecord* driver, const LayerGuid* deviceGuid, uint32_t width,
                         uint32_t height, uint32_t bpp, uint32_t refresh,
                         DisplayModeRecord** outMode, DeviceRecord** outDevice) {
  if (!driver || !outMode || !outDevice) return 0;
  DeviceRecord* fallbackDevice = nullptr;
  DeviceRecord* device = driver->FindDevice(deviceGuid, &fallbackDevice);
  if (!device) device = fallbackDevice;
  if (!device) return 0;
  // One zero replaces all three values: 1024x768 at 0 bits becomes 640x480 at 16, not 1024x768 at
  // 16.
  if (width == 0 || height == 0 || bpp == 0) width = 640, height = 480, bpp = 16;
  DisplayModeRecord* fallbackMode = nullptr;
  DisplayModeRecord* mode = driver->FindMode(width, height, bpp, refresh, device, &fallbackMode);
  // The device is already fixed, so the mode gives way: any mode this device can render is
  // accepted before giving up.
  if (!mode) mode = fallbackMode;
  if (!mode) return 0;
  *outMode = mode;
  *outDevice = device;
  return 1;
}

DeviceRecord* PickDevice(DriverRecord* driver, const LayerGuid* deviceGuid, const DisplayModeRecord* mode) {
  if (!driver) return nullptr;
  DeviceRecord* fallback = nullptr;
  // With a mode the device must be able to render it; without one only the id and the order of
  // preference count.
  DeviceRecord* found = mode ? driver->FindDeviceForMode(deviceGuid, mode, &fallback)
                             : driver->FindDevice(deviceGuid, &fallback);
  return found ? found : fallback;
}

DisplayModeRecord* PickDisplayMode(DriverRecord* driver, uint32_t width, uint32_t height,
                                   uint32_t bpp, uint32_t refresh, const DeviceRecord* device) {
  if (!driver) return nullptr;
  if (device) {
    DisplayModeRecord* fallback = nullptr;
    DisplayModeRecord* found = driver->FindMode(width, height, bpp, refresh, device, &fallback);
    return found ? found : fallback;
  }
  // With no device there is no render test. An exact size wins, then the last 640x480 mode at 8
  // bits, then the first mode in the list.
  DisplayModeRecord* vga = nullptr;
  for (const auto& m : driver->modes) {
    if (SameSize(*m, width, height, bpp)) return m.get();
    if (SameSize(*m, 640, 480, 8)) vga = m.get();
  }
  if (vga) return vga;
  return driver->modes.empty() ? nullptr : driver->modes.front().get();
}

uint32_t BitDepthToFlag(uint32_t bits) {
  switch (bits) {
    case 1: return plat::DDBD_1;
    case 2: return plat::DDBD_2;
    case 4: return plat::DDBD_4;
    case 8: return plat::DDBD_8;
    case 16: return plat::DDBD_16;
    case 24: return plat::DDBD_24;
    case 32: return plat::DDBD_32;
  }
  // Unlisted depths give 0, which IsRenderableBy takes as not renderable.
  return 0;
}

bool IsPalettizedFormat(const plat::PixelFormat* format) {
  if (!format) return false;
  // One palette flag of any index width is enough.
  return (format->flags & (plat::DDPF_PALETTEINDEXED1 | plat::DDPF_PALETTEINDEXED2 |
                           plat::DDPF_PALETTEINDEXED4 | plat::DDPF_PALETTEINDEXED8)) != 0;
}
