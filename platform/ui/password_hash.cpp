// Salted password hashes through libcrypt's yescrypt.
#include <crypt.h>
#include <strings.h>

#include <cstring>
#include <memory>

#include "platform/ui/password.h"

namespace plat {
namespace {

constexpr char kPrefix[] = "$y$";

// crypt_data is large (tens of KiB): on the heap, zeroed before use as
// crypt_r requires, and wiped afterwards since it held the password.
struct CryptScratch {
  CryptScratch() : data(new crypt_data) { std::memset(data.get(), 0, sizeof(crypt_data)); }
  ~CryptScratch() { explicit_bzero(data.get(), sizeof(crypt_data)); }
  std::unique_ptr<crypt_data> data;
};

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Compares without stopping at the first difference.
bool SameText(const char* a, const std::string& b) {
  size_t n = std::strlen(a);
  if (n != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  if (HasNul(password)) return {};
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // Null random bytes: libcrypt draws the salt from the system's own source.
  if (!crypt_gensalt_rn(kPrefix, 0, nullptr, 0, setting, sizeof setting)) return {};
  CryptScratch scratch;
  const char* out = crypt_r(password.c_str(), setting, scratch.data.get());
  if (!out || std::strncmp(out, kPrefix, sizeof kPrefix - 1) != 0) return {};
  return out;
}

bool PasswordMatchesHash(const std::string& password, const std::string& hash) {
  if (HasNul(password) || HasNul(hash)) return false;
  if (hash.size() <= sizeof kPrefix - 1 || hash.compare(0, sizeof kPrefix - 1, kPrefix) != 0) {
    return false;
  }
  CryptScratch scratch;
  const char* out = crypt_r(password.c_str(), hash.c_str(), scratch.data.get());
  // Failures come back as null or as a text starting with '*', never equal
  // to a stored "$y$" hash.
  return out && out[0] == '$' && SameText(out, hash);
}

}  // namespace plat
