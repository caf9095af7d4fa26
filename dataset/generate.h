#pragma once
#include <string>
#include <vector>

namespace dataset {

// Writes the whole default data set into folder (made when missing). Returns
// the files written, relative to folder; on a write failure it stops and
// sets error.
std::vector<std::string> GenerateDataSet(const std::string& folder, std::string* error);

}  // namespace dataset
