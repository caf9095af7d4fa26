// skydata FOLDER: writes the default data set into FOLDER.
#include <cstdio>

#include "dataset/generate.h"
#include "roomview/model_cache.h"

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
  // The demo house's model cache, compiled from its .x files by the viewer's
  // own loader: the house loader reads only the cache.
  for (const char* folder : {"/house1", "/house2"}) {
    const std::string house = std::string(argv[1]) + folder;
    if (CompileHouseModels(house.c_str()) != 0) {
      fprintf(stderr, "skydata: cannot compile the models of %s\n", house.c_str());
      return 1;
    }
  }
  printf("skydata: %zu files written to %s\n", files.size(), argv[1]);
  return 0;
}
