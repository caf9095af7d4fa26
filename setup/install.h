#pragma once
// The installer's steps and its pack command.
//
// The install puts the product into one folder the person chooses, records
// it in the registry store (installdir, version, the Uninstall entry), makes
// desktop-entry shortcuts that start the program with " /s", " /c" and
// " /uninstall", and, when asked, copies the program as skyrondo.scr into the
// layer's Windows folder and records it as the current screen saver.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr char kSetupProductName[] = "skyrondo";
inline constexpr char kSetupProductTitle[] = "skyrondo v2.28";
inline constexpr uint32_t kSetupVersion = 0x00000228;   // stored as bytes 28 02 00 00
inline constexpr char kSetupProductKey[] = "Software\\Quillmar\\skyrondo";
inline constexpr char kSetupUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\skyrondo";
// Where the current screen saver is recorded (no control panel on Linux).
inline constexpr char kSetupScreenSaverKey[] = "Control Panel\\Desktop";
inline constexpr char kSetupScreenSaverValue[] = "SCRNSAVE.EXE";

// The paths of one install, filled by PrepareInstallPaths.
extern std::filesystem::path gSetupInstallPath;   // the install folder
extern std::filesystem::path gSetupWindowsDir;
extern std::filesystem::path gSetupProgramsDir;
extern std::filesystem::path gSetupDesktopDir;
extern std::string gSetupExeName;                 // "skyrondo": the program's file name
extern std::string gSetupScrName;                 // "skyrondo.scr"
// The file that carries the archive: the running installer.
extern std::filesystem::path gSetupSourceFile;

// What an install did: failures of the steps the install needs (folder,
// files, installdir) and warnings of the rest (Uninstall entry, shortcuts,
// screen saver).
struct InstallReport {
  std::vector<std::string> failures;
  std::vector<std::string> warnings;
  bool Succeeded() const { return failures.empty(); }
  // "Installed successfully!" only when nothing failed; otherwise the failures,
  // and any warnings after either.
  std::string FinishText() const;
};

// The folder the dialog offers: installdir from the registry store, else
// <program files>/Quillmar/skyrondo.
std::string DefaultInstallFolder();

// Checks a typed folder and gives the install folder: an absolute path
// without quotes or control characters, with "skyrondo" appended unless its
// last part already is that name (case ignored), at most 255 bytes (what the
// program reads back from installdir), no file where a folder of it must be,
// and no symbolic link as the install folder itself. Quotes, control
// characters and '%' are refused: desktop launchers look for the program
// before they undo the doubling of '%' in a shortcut. False with a message
// for the person otherwise.
bool CheckInstallFolder(const std::string& typed, std::filesystem::path* folder,
                        std::string* message);

// The steps, in the order InstallProduct runs them.
bool PrepareInstallPaths(InstallReport& report);
// *screenSaverCopied: whether this run wrote the .scr copy.
bool ExtractPayload(bool screenSaver, const std::filesystem::path& target, InstallReport& report,
                    bool* screenSaverCopied = nullptr);
bool WriteInstallRegistry(InstallReport& report);
void CreateShortcuts(bool startMenu, bool desktop, InstallReport& report);
void RecordScreenSaver(InstallReport& report);

// The whole install into gSetupInstallPath (as typed). Stops after a failure
// of the folder or the files, so nothing points at an incomplete install.
InstallReport InstallProduct(bool startMenu, bool desktop, bool screenSaver);

// The command line (program name left out) asks for the pack command when it
// ends with the word "pack" (a lower-case 'p', then "ack" in any case), which
// packs the installer's own folder, or with "pack" and a folder to pack.
bool FindPackRequest(const std::vector<std::string>& args, const std::filesystem::path& ownFolder,
                     std::filesystem::path* folder);
// The installer the pack command writes into that folder.
inline constexpr char kSetupPackOutput[] = "test.exe";

// The pack command: writes output = the installer program's bytes, then an
// archive of the only sub-folder of folder, then the trailer that locates it.
// Written to a temporary file and renamed; false with a message on failure.
bool BuildInstaller(const std::filesystem::path& installer, const std::filesystem::path& folder,
                    const std::filesystem::path& output, std::string* error);
