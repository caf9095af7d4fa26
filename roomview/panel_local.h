#pragma once
// What the viewer's panels share: the area they are laid out in.
#include "platform/gfx/device.h"
#include "platform/window/window.h"

// The main window's client area; without a main window (or before it has a
// size) the device's viewport stands in for it.
plat::Rect PanelClientArea(const plat::Device3D* device);
