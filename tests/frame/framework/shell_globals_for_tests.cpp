// The shell's settings globals that the framework reads; the program's shell
// owns them, these stand in for it in the framework's own tests.
int gFullScreen = 0;
int gDisplayWidth = 0, gDisplayHeight = 0, gDisplayBpp = 0;
float gWideFactor = 1.0f;
int gBackBufferWidth = 0, gBackBufferHeight = 0;  // written by the device objects
unsigned gVideoMemoryTotal = 0;  // unknown: textures are not capped
