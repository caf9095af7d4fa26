#pragma once
// The engine's part of the program's command line. The saver is started with
// switches of its own ("/s", "/p 1234", "/c:1234", ...) and whatever else the
// user typed; the engine takes options and track names from the same line.
// What the engine is given leaves out the saver's switch with its window
// handle and the requests that would end the engine before it played
// anything (a help request, a user-interface option without its name).
#include <vector>

// The program name and the arguments the engine may act on, in their order.
// The pointers are those of argv.
std::vector<char*> FilterEngineArguments(int argc, char** argv);

// FilterEngineArguments over the process's own arguments, made once; the
// vector lives as long as the process (the engine keeps the pointers).
const std::vector<char*>& ProcessEngineArguments();
