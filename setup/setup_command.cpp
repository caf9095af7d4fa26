// The installer's command line: a final "pack" turns it into the tool that
// builds a new installer.
#include "setup/install.h"
#include "setup/setup_local.h"

namespace fs = std::filesystem;

namespace {

// The word as the installer always took it: a lower-case 'p', then "ack" in
// any case ("pack", "pACK"; not "PACK").
bool IsPackWord(std::string_view arg) {
  return arg.size() == 4 && arg[0] == 'p' && EqualsIgnoringCase(arg, "pack");
}

}  // namespace

bool FindPackRequest(const std::vector<std::string>& args, const fs::path& ownFolder,
                     fs::path* folder) {
  if (!args.empty() && IsPackWord(args.back())) {
    if (folder) *folder = ownFolder;
    return true;
  }
  if (args.size() >= 2 && IsPackWord(args[args.size() - 2])) {
    if (folder) *folder = args.back();
    return true;
  }
  return false;
}
