// setup: the product's installer. With a final "pack" on its command line it
// builds a new installer from a folder instead.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/paths.h"
#include "platform/ui/dialog.h"
#include "setup/install.h"
#include "setup/setup_dialog.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::filesystem::path self = plat::ModulePath();
  gSetupSourceFile = self;

  std::filesystem::path folder;
  if (FindPackRequest(args, self.parent_path(), &folder)) {
    const std::filesystem::path output = folder / kSetupPackOutput;
    std::string error;
    if (!BuildInstaller(self, folder, output, &error)) {
      std::fprintf(stderr, "setup: pack failed: %s\n", error.c_str());
      return 1;
    }
    std::printf("setup: wrote %s\n", output.c_str());
    return 0;
  }

  if (!plat::HasDisplay()) {
    std::fprintf(stderr, "setup: no display to show the install dialog on; nothing installed\n");
    return 1;
  }
  SetupDialog dialog;
  dialog.DoModal();
  return dialog.Installed() && !dialog.Report().Succeeded() ? 1 : 0;
}
