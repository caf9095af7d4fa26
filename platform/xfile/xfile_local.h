#pragma once
// Inside the model-file reader: the token sources of the two encodings and
// the parser that builds data objects from either.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::xfile {

enum class TokenKind {
  kEnd,
  kWord,      // text: a name or a number, told apart by where it stands
  kName,      // binary: a name (keywords arrive as names too)
  kString,
  kInteger,   // binary integer, alone or from an integer list
  kFloat,     // binary float from a float list
  kGuid,
  kOpenBrace,
  kCloseBrace,
  kOpenBracket,
  kCloseBracket,
  kComma,
  kSemicolon,
  kOther,     // punctuation the grammar has no use for: ( ) < > .
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;    // kWord, kName, kString
  uint32_t integer = 0;
  float number = 0;
};

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // The next token; false with *error set when the bytes are not a token.
  // After the end every call gives kEnd.
  virtual bool Next(Token* out, std::string* error) = 0;
  // Where the source stands, for messages ("line 12", "byte 340").
  virtual std::string Where() const = 0;
};

// Sources over the bytes after the 16-byte file head; the bytes must outlive them.
class TextTokenSource final : public TokenSource {
 public:
  TextTokenSource(const uint8_t* data, size_t size, size_t offset);
  bool Next(Token* out, std::string* error) override;
  std::string Where() const override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  int line_ = 1;
};

class BinaryTokenSource final : public TokenSource {
 public:
  BinaryTokenSource(const uint8_t* data, size_t size, size_t offset);
  bool Next(Token* out, std::string* error) override;
  std::string Where() const override;

 private:
  bool NextToken(Token* out, std::string* error);
  bool Take(size_t count, const uint8_t** at);
  bool ReadU16(uint16_t* out);
  bool ReadU32(uint32_t* out);
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  uint32_t listLeft_ = 0;  // elements left in the current list
  bool floatList_ = false;
};

// Names and strings longer than this are refused.
constexpr size_t kMaxTokenText = 4096;

}  // namespace plat::xfile
