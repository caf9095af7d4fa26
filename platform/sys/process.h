#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Splits a command line into arguments by the classic C runtime rules:
// blanks separate outside quotes; 2n backslashes before a '"' give n
// backslashes and the quote opens or closes a quoted part, 2n+1 give n and a
// literal '"'; other backslashes are literal; "" inside quotes is a literal
// '"'. The program name (the first argument) ends at the closing quote or the
// first blank and takes backslashes as they stand.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts a program, never through a shell. The first argument names the
// program: a path (either separator, resolved like every program path) or a
// bare name looked for in the program's own folder, the current folder, then
// $PATH. The working folder is a program path too; empty means the current
// folder. With wait, waits for the end and stores the exit code (128 + the
// signal number when a signal ended it); without, the child runs on its own.
// Returns false, with errno set, when the program could not be started.
bool StartProgram(const std::vector<std::string>& arguments, std::string_view workingFolder,
                  bool wait = false, int* exitStatus = nullptr);
// The same for a whole command line, split as above.
bool StartProcess(std::string_view commandLine, std::string_view workingFolder, bool wait = false,
                  int* exitStatus = nullptr);

// The program's own argument vector as main received it, kept for the parts
// that read the process's arguments later (the music engine's options). Until
// it is set the count is 0 and the vector null.
void SetProcessArguments(int argc, char** argv);
int ProcessArgumentCount();
char** ProcessArgumentVector();

}  // namespace plat
