// The shell's settings globals that the framework reads; the program's shell
// owns them, these stand in for it in the framework's own tests. They yield
// to the shell's own when a test's other parts bring the shell in.
#define SKY_STAND_IN __attribute__((weak))
SKY_STAND_IN int gFullScreen = 0;
SKY_STAND_IN int gDisplayWidth = 0, gDisplayHeight = 0, gDisplayBpp = 0;
SKY_STAND_IN float gWideFactor = 1.0f;
SKY_STAND_IN int gBackBufferWidth = 0, gBackBufferHeight = 0;  // written by the device objects
SKY_STAND_IN unsigned gVideoMemoryTotal = 0;  // unknown: textures are not capped
