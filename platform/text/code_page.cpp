/*
 * Converts text through iconv in one call, all or nothing: pure ASCII skips iconv, and any failure
 * returns the whole input rather than a partial result.
 */
#include "platform/text/code_page.h"

#include <iconv.h>

namespace plat {

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Convert(std::string_view text, const char* to, const char* from) {
  if (IsAscii(text)) return std::string(text);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  // UTF-8 needs at most 4 bytes for a character and CP936 2, so 4 per input byte leave room
  // without a retry loop.
  std::string in(text), out(text.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0) return std::string(text);
  out.resize(out.size() - ol);
  return out;
}

}  // namespace

std::string Cp936ToUtf8(std::string_view text) { return Convert(text, "UTF-8", "CP936"); }
std::string Utf8ToCp936(std::string_view text) { return Convert(text, "CP936", "UTF-8"); }

}  // namespace plat
