// The pack command: a new installer made of this program and an archive.
#include <system_error>

#include "setup/install.h"
#include "setup/pack_archive.h"
#include "setup/setup_local.h"
#include "setup/temp_file.h"

namespace fs = std::filesystem;

namespace {

// Appends the whole of path to out at its current position, one buffer at a time, and sets copied
// to the number of bytes appended. The buffer must not be empty: a short read is what ends the
// loop, and a read of zero bytes into a zero-length buffer never counts as short.
bool AppendFile(FILE* out, const fs::path& path, std::vector<uint8_t>& buffer, uint64_t& copied) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  copied = 0;
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) {
      ok = false;
      break;
    }
    copied += got;
    // A short read means either the end of the file or a read error, and only ferror tells them
    // apart.
    if (got < buffer.size()) {
      ok = !std::ferror(in);
      break;
    }
  }
  std::fclose(in);
  return ok;
}

}  // namespace

bool BuildInstaller(const fs::path& installer, const fs::path& folder, const fs::path& output,
                    std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  PackArchive pack;
  if (!pack.BuildFromFolder(folder)) return fail(pack.Error());
  // The archive is written apart first: its header can only be completed
  // after the data, which needs a seekable file.
  const fs::path archivePath = output.parent_path() / (output.filename().string() + ".pck");
  if (!pack.Write(archivePath)) return fail(pack.Error());
  // Deletes the intermediate archive on every return from here on, success included. It is set up
  // only after Write has succeeded, so a failed Write deletes nothing at that path.
  struct RemoveLater {
    fs::path path;
    ~RemoveLater() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } removeArchive{archivePath};

  TempFile temp(output);
  if (!temp.Open()) return fail(temp.Error());
  std::vector<uint8_t> buffer(kPackCopyChunk);
  uint64_t programBytes = 0, archiveBytes = 0;
  if (!AppendFile(temp.Stream(), installer, buffer, programBytes)) {
    return fail("cannot copy the installer " + installer.string());
  }
  // The byte count must equal the length the archive was written with, because the trailer below
  // states that length and the reader demands an exact fit.
  if (!AppendFile(temp.Stream(), archivePath, buffer, archiveBytes) ||
      archiveBytes != pack.TotalLength()) {
    return fail("cannot copy the archive " + archivePath.string());
  }
  // The trailer tells the installer where its archive starts, and lets it
  // check the directory before it writes anything.
  std::vector<uint8_t> head(kPackHeaderSize + size_t{kPackEntrySize} * pack.EntryCount());
  // The header and directory are read back from the archive file, so the checksum covers the same
  // stored bytes that OpenAppended will later read.
  FILE* archive = std::fopen(archivePath.c_str(), "rb");
  const bool headRead = archive && std::fread(head.data(), 1, head.size(), archive) == head.size();
  if (archive) std::fclose(archive);
  if (!headRead) return fail("cannot read the archive " + archivePath.string());
  uint8_t trailer[kPackTrailerSize];
  // The program comes first in the output, so its size is also the offset of the archive. With a
  // program of 1000000 bytes and an archive of 624, the trailer holds 1000000 and 624 and the
  // installer is 1000644 bytes long.
  StoreU64(trailer, programBytes);
  StoreU32(trailer + 8, pack.TotalLength());
  StoreU32(trailer + 12, PackDirectoryChecksum(head.data(), head.data() + kPackHeaderSize,
                                               head.size() - kPackHeaderSize));
  StoreU32(trailer + 16, kPackTrailerTag);
  if (std::fwrite(trailer, 1, sizeof trailer, temp.Stream()) != sizeof trailer) {
    return fail("cannot write " + output.string());
  }
  // The flag marks the result as executable, as CopyEntryTo does for files that look like
  // programs.
  if (!temp.Commit(true)) return fail(temp.Error());
  return true;
}
