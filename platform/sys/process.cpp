#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/sys/paths.h"
#include "platform/sys/process.h"

extern char** environ;

namespace plat {

namespace {

bool IsProgramFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file to run for a program name; empty when there is none.
std::string FindProgram(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find_first_of("\\/") != std::string::npos) {
    const std::string path = ResolvePath(name).string();
    return IsProgramFile(path) ? path : std::string();
  }
  for (const std::string& folder : {ModuleFolder(), GetCurrentFolder()}) {
    if (folder.empty()) continue;
    const std::string path = ResolvePath(folder + "/" + name).string();
    if (IsProgramFile(path)) return path;
  }
  const char* searchPath = std::getenv("PATH");
  std::string_view rest = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    // Empty and relative entries would depend on the process's own folder,
    // which this program never uses.
    if (!folder.empty() && folder[0] == '/') {
      const std::string path = folder + "/" + name;
      if (IsProgramFile(path)) return path;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::string();
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

}  // namespace

bool StartProgram(const std::vector<std::string>& arguments, std::string_view workingFolder,
                  bool wait, int* exitStatus) {
  if (arguments.empty()) {
    errno = EINVAL;
    return false;
  }
  const std::string program = FindProgram(arguments[0]);
  if (program.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string folder =
      workingFolder.empty() ? GetCurrentFolder() : ResolvePath(workingFolder).string();
  if (!FolderExists(folder)) {
    errno = ENOENT;
    return false;
  }

  // The child sees the file it runs as its name; the rest goes as given.
  std::vector<std::string> args = arguments;
  args[0] = program;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Like a child started without inherited handles: it gets the standard three only.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return false;
  }

  if (!wait) {
    // Nobody waits for it, so reap it when it ends rather than leave a zombie.
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
  int status = 0;
  pid_t done;
  while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (done != pid) return false;
  if (exitStatus) *exitStatus = StatusOf(status);
  return true;
}

bool StartProcess(std::string_view commandLine, std::string_view workingFolder, bool wait,
                  int* exitStatus) {
  return StartProgram(SplitCommandLine(commandLine), workingFolder, wait, exitStatus);
}

namespace {
int gArgumentCount = 0;
char** gArgumentVector = nullptr;
}  // namespace

void SetProcessArguments(int argc, char** argv) {
  gArgumentCount = argv ? argc : 0;
  gArgumentVector = argv;
}
int ProcessArgumentCount() { return gArgumentCount; }
char** ProcessArgumentVector() { return gArgumentVector; }

}  // namespace plat
