// The saver program: the command line as one text, handed to the entry.
#include <string>

#include "frame/shell.h"
#include "platform/sys/process.h"

int main(int argc, char** argv) {
  plat::SetProcessArguments(argc, argv);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  static const char kInstance = 0;
  return WinMain(&kInstance, nullptr, commandLine.c_str(), 1);
}
