// setup: the product's installer. With a final "pack" on its command line it
// builds a new installer from a folder instead.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/paths.h"
#include "setup/install.h"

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

  // The install dialog joins once the dialog layer is in.
  std::fprintf(stderr, "setup: the install dialog is not built yet\n");
  return 1;
}
