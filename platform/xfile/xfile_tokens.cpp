// The two encodings of model files as one stream of tokens.
#include <cctype>
#include <cstring>

#include "platform/xfile/xfile_local.h"

namespace plat::xfile {

namespace {

// Signs and the dot count as word characters, so a number such as -1.5e+3 comes out as one word,
// and telling numbers from names is left to whoever reads the tokens.
bool IsWordChar(uint8_t c) {
  return std::isalnum(c) || c == '_' || c == '-' || c == '+' || c == '.';
}

// Binary token numbers.
enum : uint16_t {
  kTokName = 1,
  kTokString = 2,
  kTokInteger = 3,
  kTokGuid = 5,
  kTokIntegerList = 6,
  kTokFloatList = 7,
  kTokOpenBrace = 10,
  kTokCloseBrace = 11,
  kTokOpenParen = 12,
  kTokCloseParen = 13,
  kTokOpenBracket = 14,
  kTokCloseBracket = 15,
  kTokOpenAngle = 16,
  kTokCloseAngle = 17,
  kTokDot = 18,
  kTokComma = 19,
  kTokSemicolon = 20,
  kTokTemplate = 31,
  kTokWord = 40,
  kTokArray = 52,
};

// Indexed by token number minus kTokWord, so the order is fixed: 40 gives "WORD", 42 gives "FLOAT"
// and 52, the thirteenth entry, gives "array".
const char* const kTypeKeywords[] = {"WORD",  "DWORD", "FLOAT", "DOUBLE",  "CHAR",    "UCHAR", "SWORD",
                                     "SDWORD", "VOID", "LPSTR", "UNICODE", "CSTRING", "array"};

// Put in a kOther token's integer to mark a list of no elements. NextToken zeroes integer at its
// start, so a parenthesis or dot, also kOther, is not mistaken for one.
constexpr uint32_t kEmptyList = 0xFFFFFFFFu;

}  // namespace

TextTokenSource::TextTokenSource(const uint8_t* data, size_t size, size_t offset)
    : data_(data), size_(size), pos_(offset) {}

std::string TextTokenSource::Where() const { return "line " + std::to_string(line_); }

// Returns false only with *error set; the end of the data is a kEnd token and true, on repeated
// calls too. The text is cleared first, so punctuation does not carry the previous word.
bool TextTokenSource::Next(Token* out, std::string* error) {
  out->text.clear();
  for (;;) {
    if (pos_ >= size_) {
      out->kind = TokenKind::kEnd;
      return true;
    }
    const uint8_t c = data_[pos_];
    // Lines are counted here alone. The comment skip stops on the line feed and strings may not
    // cross one, so neither loses a count.
    if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (std::isspace(c) || c == 0x1A) {
      ++pos_;
    } else if (c == '#' || (c == '/' && pos_ + 1 < size_ && data_[pos_ + 1] == '/')) {
      while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
    } else {
      break;
    }
  }
  const uint8_t c = data_[pos_];
  switch (c) {
    case '{': out->kind = TokenKind::kOpenBrace; ++pos_; return true;
    case '}': out->kind = TokenKind::kCloseBrace; ++pos_; return true;
    case '[': out->kind = TokenKind::kOpenBracket; ++pos_; return true;
    case ']': out->kind = TokenKind::kCloseBracket; ++pos_; return true;
    case ',': out->kind = TokenKind::kComma; ++pos_; return true;
    case ';': out->kind = TokenKind::kSemicolon; ++pos_; return true;
    case '(': case ')': out->kind = TokenKind::kOther; ++pos_; return true;
    default: break;
  }
  if (c == '<') {
    // The 40 is tested before each step, so up to 41 digits, dashes and spaces pass. The grouping
    // is not checked and the digits are dropped: the token says only that a guid stood here.
    const size_t start = ++pos_;
    while (pos_ < size_ && pos_ - start <= 40 &&
           (std::isxdigit(data_[pos_]) || data_[pos_] == '-' || data_[pos_] == ' '))
      ++pos_;
    if (pos_ >= size_ || data_[pos_] != '>') {
      *error = "unclosed or malformed <guid>";
      return false;
    }
    ++pos_;
    out->kind = TokenKind::kGuid;
    return true;
  }
  // There are no escapes: the next quote ends the string, and a line feed before it is an error.
  if (c == '"') {
    const size_t start = ++pos_;
    while (pos_ < size_ && data_[pos_] != '"' && data_[pos_] != '\n') ++pos_;
    if (pos_ >= size_ || data_[pos_] != '"') {
      *error = "unterminated string";
      return false;
    }
    if (pos_ - start > kMaxTokenText) {
      *error = "string too long";
      return false;
    }
    out->text.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    ++pos_;
    out->kind = TokenKind::kString;
    return true;
  }
  if (IsWordChar(c)) {
    const size_t start = pos_;
    while (pos_ < size_ && IsWordChar(data_[pos_])) ++pos_;
    if (pos_ - start > kMaxTokenText) {
      *error = "name too long";
      return false;
    }
    out->text.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    out->kind = TokenKind::kWord;
    return true;
  }
  *error = "unexpected character";
  if (std::isprint(c)) *error += std::string(" '") + static_cast<char>(c) + "'";
  return false;
}

BinaryTokenSource::BinaryTokenSource(const uint8_t* data, size_t size, size_t offset)
    : data_(data), size_(size), pos_(offset) {}

std::string BinaryTokenSource::Where() const { return "byte " + std::to_string(pos_); }

// Comparing with what is left, rather than adding count to pos_, cannot overflow for a huge count.
// It relies on pos_ not passing size_, which each successful Take preserves. On failure neither
// pos_ nor *at changes.
bool BinaryTokenSource::Take(size_t count, const uint8_t** at) {
  if (count > size_ - pos_) return false;
  *at = data_ + pos_;
  pos_ += count;
  return true;
}

bool BinaryTokenSource::ReadU16(uint16_t* out) {
  const uint8_t* p;
  if (!Take(2, &p)) return false;
  *out = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return true;
}

// Low byte first whatever the host's order. Each byte is widened before its shift, because a top
// byte of 0x80 or more shifted as int would reach the sign bit.
bool BinaryTokenSource::ReadU32(uint32_t* out) {
  const uint8_t* p;
  if (!Take(4, &p)) return false;
  *out = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return true;
}

bool BinaryTokenSource::Next(Token* out, std::string* error) {
  out->text.clear();
  // Empty number lists are passed over without a token of their own.
  do {
    if (!NextToken(out, error)) return false;
  } while (out->kind == TokenKind::kOther && out->integer == kEmptyList);
  return true;
}

// Lists are handed out one element per call: listLeft_ and floatList_ carry the open list from
// call to call, and while elements remain no token number is read. A list of three floats thus
// reaches the caller as three kFloat tokens.
bool BinaryTokenSource::NextToken(Token* out, std::string* error) {
  out->integer = 0;
  if (listLeft_ > 0) {
    uint32_t v;
    if (!ReadU32(&v)) {
      *error = "number list runs past the end of the file";
      return false;
    }
    --listLeft_;
    if (floatList_) {
      out->kind = TokenKind::kFloat;
      // v already holds the value in host order, so copying its bits gives the float: 0x3F800000
      // becomes 1.0.
      std::memcpy(&out->number, &v, 4);
    } else {
      out->kind = TokenKind::kInteger;
      out->integer = v;
    }
    return true;
  }
  // The data may end only between tokens; a single byte left over fails in ReadU16 below.
  if (pos_ >= size_) {
    out->kind = TokenKind::kEnd;
    return true;
  }
  uint16_t token;
  if (!ReadU16(&token)) {
    *error = "cut-off token at the end of the file";
    return false;
  }
  const uint8_t* p;
  uint32_t n;
  switch (token) {
    case kTokName:
    case kTokString:
      if (!ReadU32(&n) || n > kMaxTokenText || !Take(n, &p)) {
        *error = token == kTokName ? "bad name length" : "bad string length";
        return false;
      }
      out->text.assign(reinterpret_cast<const char*>(p), n);
      // A string carries NULs only as padding at its end.
      if (const size_t nul = out->text.find('\0'); nul != std::string::npos) out->text.resize(nul);
      if (token == kTokString) {
        uint16_t end;
        if (!ReadU16(&end) || (end != kTokComma && end != kTokSemicolon)) {
          *error = "string without its separator";
          return false;
        }
        out->kind = TokenKind::kString;
      } else {
        out->kind = TokenKind::kName;
      }
      return true;
    case kTokInteger:
      if (!ReadU32(&out->integer)) {
        *error = "cut-off integer";
        return false;
      }
      out->kind = TokenKind::kInteger;
      return true;
    case kTokGuid:
      if (!Take(16, &p)) {
        *error = "cut-off guid";
        return false;
      }
      out->kind = TokenKind::kGuid;
      return true;
    case kTokIntegerList:
    case kTokFloatList:
      // Checked before any element is read. Dividing what is left avoids the overflow of n * 4:
      // with 10 bytes left, at most 2 elements pass.
      if (!ReadU32(&n) || n > (size_ - pos_) / 4) {
        *error = "number list longer than the file";
        return false;
      }
      listLeft_ = n;
      floatList_ = token == kTokFloatList;
      if (n == 0) {
        out->kind = TokenKind::kOther;
        out->integer = kEmptyList;
        return true;
      }
      // listLeft_ is above zero here, so this call takes the list branch and goes no deeper.
      return NextToken(out, error);
    case kTokOpenBrace: out->kind = TokenKind::kOpenBrace; return true;
    case kTokCloseBrace: out->kind = TokenKind::kCloseBrace; return true;
    case kTokOpenBracket: out->kind = TokenKind::kOpenBracket; return true;
    case kTokCloseBracket: out->kind = TokenKind::kCloseBracket; return true;
    case kTokComma: out->kind = TokenKind::kComma; return true;
    case kTokSemicolon: out->kind = TokenKind::kSemicolon; return true;
    case kTokOpenParen:
    case kTokCloseParen:
    case kTokOpenAngle:
    case kTokCloseAngle:
    case kTokDot:
      out->kind = TokenKind::kOther;
      return true;
    case kTokTemplate:
      out->kind = TokenKind::kName;
      out->text = "template";
      return true;
    default:
      if (token >= kTokWord && token <= kTokArray) {
        out->kind = TokenKind::kName;
        out->text = kTypeKeywords[token - kTokWord];
        return true;
      }
      *error = "unknown token " + std::to_string(token);
      return false;
  }
}

}  // namespace plat::xfile
