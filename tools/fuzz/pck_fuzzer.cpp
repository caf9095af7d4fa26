// libFuzzer target: the installer's pck archive. A file is opened as an
// installer (bare archive or appended with its trailer); an archive that is
// taken is extracted into a fresh folder, and nothing may land outside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "setup/pack_archive.h"
#include "tools/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    names.insert(it->path().string());
    if (it->is_symlink()) it.disable_recursion_pending();
  }
  return names;
}

// Everything under `out` is a plain file or folder and lies inside it.
void CheckInside(const fs::path& out) {
  const fs::path base = fs::weakly_canonical(out);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink()) std::abort();
    const fs::path real = fs::weakly_canonical(it->path());
    const std::string r = real.string(), b = base.string() + "/";
    if (r.compare(0, b.size(), b) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path scratch = fuzz::Scratch();
  const fs::path input = fuzz::WriteInput("installer.exe", data, size);
  const fs::path into = scratch / "into";
  const fs::path all = scratch / "all";
  fs::remove_all(into);
  fs::remove_all(all);
  fs::create_directories(all);
  const std::set<std::string> before = Listing(scratch);

  PackArchive pack;
  if (pack.OpenAppended(input) > 0) {
    pack.ExtractInto(into);
    CheckInside(into);
    PackArchive again;
    if (again.OpenAppended(input) > 0) {
      again.ExtractAll(all);
      CheckInside(all);
    }
  }
  // Nothing new beside the two extraction folders.
  for (const std::string& name : Listing(scratch)) {
    if (before.count(name)) continue;
    const std::string i = into.string(), a = all.string();
    if (name.compare(0, i.size(), i) != 0 && name.compare(0, a.size(), a) != 0) std::abort();
  }
  return 0;
}
