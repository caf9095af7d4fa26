// skydata FOLDER: writes the default data set into FOLDER.
#include <cstdio>

#include "dataset/generate.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: skydata FOLDER\n");
    return 2;
  }
  std::string error;
  auto files = dataset::GenerateDataSet(argv[1], &error);
  if (files.empty()) {
    fprintf(stderr, "skydata: %s\n", error.empty() ? "nothing written" : error.c_str());
    return 1;
  }
  printf("skydata: %zu files written to %s\n", files.size(), argv[1]);
  return 0;
}
