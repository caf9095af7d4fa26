#pragma once
// The installer's steps and its pack command.
#include <filesystem>
#include <string>

// The pack command: writes output = the installer program's bytes, then an
// archive of the only sub-folder of folder, then the trailer that locates it.
// Written to a temporary file and renamed; false with a message on failure.
bool BuildInstaller(const std::filesystem::path& installer, const std::filesystem::path& folder,
                    const std::filesystem::path& output, std::string* error);
