#pragma once
// The machine's display drivers with their display modes and drawing devices,
// listed once per process, and the choice of driver, device and mode from the
// stored preferences. Every choice falls back rather than failing while a
// usable alternative exists.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/display.h"
#include "platform/gfx/gfx_types.h"

constexpr plat::HResult kErrorNoUsableDevice = plat::HResultOf(0x88762711);
constexpr plat::HResult kErrorBadDriverChoice = plat::HResultOf(0x88762712);

struct DeviceRecord;

struct DisplayModeRecord {
  plat::SurfaceDesc desc;  // counts only with its size member at 124

  uint32_t Width() const;
  uint32_t Height() const;
  uint32_t BitDepth() const;
  // Width, height and depth with refresh 0, or E_FAIL for an incomplete record.
  plat::HResult GetDimensions(uint32_t* width, uint32_t* height, uint32_t* bpp,
                              uint32_t* refresh) const;
  bool IsRenderableBy(const DeviceRecord* device) const;
};

struct DeviceRecord {
  static constexpr uint32_t kValid = 1;
  uint32_t flags = 0;
  plat::Guid guid;
  std::string description;  // shown in the device setup dialog
  std::string name;
  plat::DeviceDesc hardwareDesc;
  plat::DeviceDesc emulationDesc;

  void Init(const plat::Guid& id, const char* description, const char* name,
            const plat::DeviceDesc& hardware, const plat::DeviceDesc& emulation);
  bool IsHardware() const { return hardwareDesc.colorModel != 0; }
  uint32_t RenderDepths() const {
    return IsHardware() ? hardwareDesc.deviceRenderBitDepth : emulationDesc.deviceRenderBitDepth;
  }
};

// What the driver can do, as far as the choice and the frame care.
struct DriverCaps {
  uint32_t size = 380;
  uint64_t videoMemoryTotal = 0;
  uint64_t videoMemoryFree = 0;
};

struct DriverRecord {
  static constexpr uint32_t kUsable = 0x1, kPrimary = 0x2, kModesListed = 0x8,
                            kDevicesListed = 0x10;
  uint32_t flags = 0;
  plat::Guid guid;  // all zero for the primary display driver
  std::string name, description;
  DriverCaps driverCaps, emulationCaps;
  int displayIndex = 0;
  std::vector<std::unique_ptr<DisplayModeRecord>> modes;   // enumeration order
  std::vector<std::unique_ptr<DeviceRecord>> devices;      // enumeration order

  // Fills the record from the layer's description of a display; fails with
  // kErrorNoUsableDevice when it has no mode or no device.
  plat::HResult Init(const plat::DisplayDriverInfo& info);
  uint32_t ModeCount() const { return static_cast<uint32_t>(modes.size()); }
  uint32_t DeviceCount() const { return static_cast<uint32_t>(devices.size()); }

  // Searches; each fallback output, when given, is written as the rules say.
  DeviceRecord* FindDevice(const plat::Guid* guid, DeviceRecord** fallback) const;
  DeviceRecord* FindDeviceForMode(const plat::Guid* guid, const DisplayModeRecord* mode,
                                  DeviceRecord** fallback) const;
  DisplayModeRecord* FindMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh,
                              const DeviceRecord* device, DisplayModeRecord** fallback) const;
  // Null for the primary display driver, else the identifier.
  const plat::Guid* GuidOrNull() const;
};

// The global driver list, in enumeration order.
struct DriverList {
  std::vector<std::unique_ptr<DriverRecord>> records;
  bool built = false;
};
extern DriverList gDrivers;

plat::HResult EnumerateDrivers();
plat::HResult FreeDrivers();
plat::HResult ChooseDriverDeviceMode(const plat::Guid* driverGuid, uint32_t width, uint32_t height,
                                     uint32_t bpp, uint32_t refresh, const plat::Guid* deviceGuid,
                                     int fullScreen, DriverRecord** driver,
                                     DisplayModeRecord** mode, DeviceRecord** device);
DriverRecord* FindDriver(const plat::Guid* guid);
int ChooseDesktopMode(DriverRecord* driver, const plat::Guid* deviceGuid,
                      DisplayModeRecord** mode, DeviceRecord** device);
int ChooseFullScreenMode(DriverRecord* driver, const plat::Guid* deviceGuid, uint32_t width,
                         uint32_t height, uint32_t bpp, uint32_t refresh,
                         DisplayModeRecord** mode, DeviceRecord** device);
DeviceRecord* PickDevice(DriverRecord* driver, const plat::Guid* deviceGuid,
                         const DisplayModeRecord* mode);
DisplayModeRecord* PickDisplayMode(DriverRecord* driver, uint32_t width, uint32_t height,
                                   uint32_t bpp, uint32_t refresh, const DeviceRecord* device);
uint32_t BitDepthToFlag(uint32_t bitsPerPixel);
bool IsPalettizedFormat(const plat::PixelFormat* format);

// A mode record as the layer's enumeration would give it.
DisplayModeRecord MakeModeRecord(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh);
