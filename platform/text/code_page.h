#pragma once
// The 8-bit texts of the program's data (code page 936) and the UTF-8 that
// fonts, dialogs and file names take.
#include <string>
#include <string_view>

namespace plat {

// Code page 936 bytes as UTF-8; ASCII passes unchanged. Bytes that are no
// code page 936 text come back as they were.
std::string Cp936ToUtf8(std::string_view text);
// UTF-8 as code page 936 bytes; a text it cannot hold comes back unchanged.
std::string Utf8ToCp936(std::string_view text);

}  // namespace plat
