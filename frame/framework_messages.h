#pragma once
// Private messages between the main window and its render framework.
#include <cstdint>

constexpr uint32_t kMsgFrameworkReady = 2024;
constexpr uint32_t kMsgGetFramework = 2025;
constexpr uint32_t kMsgGetBackBuffer = 2026;
constexpr uint32_t kMsgAttachFramework = 3024;
constexpr uint32_t kMsgDetachFramework = 3025;
constexpr uint32_t kMsgFrameworkRebuilt = 3027;

// WM_DISPLAYCHANGE wParam with which the framework asks for a rebuild.
constexpr uintptr_t kDisplayChangeRebuild = 123;
