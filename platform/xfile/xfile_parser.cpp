// Templates and data objects of model files, read from either token source.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/sys/paths.h"
#include "platform/xfile/xfile.h"
#include "platform/xfile/xfile_local.h"

namespace plat {

namespace xfile {
namespace {

// The standard templates every file may use without declaring them.
const char kStandardTemplates[] = R"(
template Header { WORD major; WORD minor; DWORD flags; }
template Vector { FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { FLOAT u; FLOAT v; }
template Matrix4x4 { array FLOAT matrix[16]; }
template ColorRGBA { FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { DWORD index; ColorRGBA indexColor; }
template Boolean { WORD truefalse; }
template Boolean2d { Boolean u; Boolean v; }
template MaterialWrap { Boolean u; Boolean v; }
template TextureFilename { STRING filename; }
template Material { ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { DWORD nFaceWrapValues; Boolean2d faceWrapValues; }
template MeshTextureCoords { DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material] }
template MeshNormals { DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors]; }
template Mesh { DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { Matrix4x4 frameMatrix; }
template Frame { [...] }
template FloatKeys { DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { DWORD time; FloatKeys tfkeys; }
template AnimationKey { DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { DWORD openclosed; DWORD positionquality; }
template Animation { [...] }
template AnimationSet { [Animation] }
)";

// Several spellings share one kind: CHAR, UCHAR and BYTE are all kChar. kTemplate never reaches
// ReadValue; ParseInstance recurses for it instead.
enum class Type { kWord, kDword, kFloat, kDouble, kChar, kSword, kSdword, kString, kTemplate };

// One bracket pair of an array member. [16] sets constant to 16; [nFaces] sets member, and the
// size is then looked up separately in each instance that is read.
struct Dimension {
  uint32_t constant = 0;
  std::string member;  // empty: the constant
};

struct Member {
  Type type = Type::kDword;
  std::string typeName;  // kTemplate
  std::string name;
  std::vector<Dimension> dims;  // empty: a single value
};

// Member order matters: ParseInstance reads and stores values in this order, and an array size
// must come from an earlier member.
struct Template {
  std::vector<Member> members;
};

using TemplateMap = std::map<std::string, Template>;

// Matches the exact upper-case spelling. False leaves *out alone and tells ParseMember to try the
// word as a template name instead.
bool TypeOf(const std::string& word, Type* out) {
  static const std::unordered_map<std::string, Type> kTypes = {
      {"WORD", Type::kWord},     {"DWORD", Type::kDword},   {"FLOAT", Type::kFloat},
      {"DOUBLE", Type::kDouble}, {"CHAR", Type::kChar},     {"UCHAR", Type::kChar},
      {"BYTE", Type::kChar},     {"SWORD", Type::kSword},   {"SDWORD", Type::kSdword},
      {"STRING", Type::kString}, {"LPSTR", Type::kString},  {"CSTRING", Type::kString},
      {"UNICODE", Type::kString}};
  const auto it = kTypes.find(word);
  if (it == kTypes.end()) return false;
  *out = it->second;
  return true;
}

// Deep enough for every real file; deeper nesting is refused, not recursed into.
constexpr int kMaxDepth = 64;

// A recursive-descent parser with one token of lookahead. Each parse step returns false once an
// error is recorded, and callers pass that straight up without trying to recover.
class Parser {
 public:
  Parser(TokenSource& source, TemplateMap templates)
      : source_(source), templates_(std::move(templates)) {}

  bool ParseFile(XFileDocument* out);
  const std::string& Error() const { return error_; }
  TemplateMap TakeTemplates() { return std::move(templates_); }

 private:
  // The pointer refers to token_, so it is good only until the next token is read; copy what you
  // need before calling Consume and Peek again.
  bool Peek(const Token** out);
  bool Take(Token* out);
  void Consume() {
    peeked_ = false;
    ++taken_;
  }
  bool Fail(const std::string& what);
  bool Expect(TokenKind kind, const char* what);
  static bool IsName(const Token& t) {
    return t.kind == TokenKind::kWord || t.kind == TokenKind::kName;
  }

  bool ParseTemplate();
  bool ParseMember(Template* t);
  bool ParseObject(int depth, std::unique_ptr<XFileObject>* out);
  bool ParseReference(XFileChild* out);
  bool SkipObject(const std::string& type);
  bool ParseInstance(const Template& t, int depth, XFileObject* object);
  bool ReadValue(Type type, XFileObject* object, int64_t* value);

  // Held by reference: the source must outlive the parser.
  TokenSource& source_;
  TemplateMap templates_;
  Token token_;
  bool peeked_ = false;
  // ParseInstance compares this before and after an array element to see whether the element used
  // any input.
  uint64_t taken_ = 0;  // tokens consumed so far
  std::string error_;
};

// Repeated calls return the same token until Consume drops it, so a caller can test the kind and
// then hand over to a function that takes the token itself.
bool Parser::Peek(const Token** out) {
  if (!peeked_) {
    std::string why;
    if (!source_.Next(&token_, &why)) return Fail(why);
    peeked_ = true;
  }
  *out = &token_;
  return true;
}

// The swap hands the text over without copying it. token_ is left with the caller's old value,
// which nobody sees because peeked_ is already false.
bool Parser::Take(Token* out) {
  const Token* t;
  if (!Peek(&t)) return false;
  Consume();
  std::swap(*out, token_);
  return true;
}

// Keeps the first message, which has the most exact cause, if a later step fails too. The position
// is where the source stands, so it can lie just past the token at fault. Returning false lets
// callers write "return Fail(...)".
bool Parser::Fail(const std::string& what) {
  if (error_.empty()) error_ = source_.Where() + ": " + what;
  return false;
}

// The token is consumed even when it is the wrong kind, which is harmless because a mismatch ends
// the parse.
bool Parser::Expect(TokenKind kind, const char* what) {
  Token t;
  if (!Take(&t)) return false;
  if (t.kind != kind) return Fail(std::string("expected ") + what);
  return true;
}

// Objects go into *out as they are completed, so a failure halfway leaves the earlier ones there;
// ReadXFileDocument clears them.
bool Parser::ParseFile(XFileDocument* out) {
  for (;;) {
    const Token* t;
    if (!Peek(&t)) return false;
    if (t->kind == TokenKind::kEnd) return true;
    if (t->kind == TokenKind::kComma || t->kind == TokenKind::kSemicolon) {
      Consume();
      continue;
    }
    if (!IsName(*t)) return Fail("expected a template or a data object");
    if (t->text == "template") {
      if (!ParseTemplate()) return false;
      continue;
    }
    std::unique_ptr<XFileObject> object;
    if (!ParseObject(0, &object)) return false;
    // Null with a true result means the object was of an unknown template and was skipped.
    if (object) out->objects.push_back(std::move(object));
  }
}

bool Parser::ParseTemplate() {
  Token t;
  if (!Take(&t)) return false;  // "template"
  Token name;
  if (!Take(&name)) return false;
  if (!IsName(name)) return Fail("expected a template name");
  if (!Expect(TokenKind::kOpenBrace, "'{' after the template name")) return false;
  Template declared;
  for (;;) {
    const Token* p;
    if (!Peek(&p)) return false;
    if (p->kind == TokenKind::kCloseBrace) {
      Consume();
      break;
    }
    // The template's GUID is dropped: templates are looked up by name alone.
    if (p->kind == TokenKind::kGuid || p->kind == TokenKind::kSemicolon ||
        p->kind == TokenKind::kComma) {
      Consume();
      continue;
    }
    if (p->kind == TokenKind::kOpenBracket) {  // which children it takes: all are taken
      Consume();
      // The kEnd test is what stops this loop on a truncated file, since a source keeps giving
      // kEnd after its end.
      for (;;) {
        if (!Take(&t)) return false;
        if (t.kind == TokenKind::kCloseBracket) break;
        if (t.kind == TokenKind::kEnd) return Fail("unclosed '[' in a template");
      }
      continue;
    }
    if (!ParseMember(&declared)) return false;
  }
  // The first declaration of a name stays; files repeat the standard ones.
  templates_.emplace(name.text, std::move(declared));
  return true;
}

// For "array DWORD faceVertexIndices[nFaceVertexIndices];" the first word sets the array flag, the
// second gives kDword, and the brackets add one dimension that names a member. Without "array" the
// first word is the type itself.
bool Parser::ParseMember(Template* t) {
  Token word;
  if (!Take(&word)) return false;
  if (!IsName(word)) return Fail("expected a member type");
  const bool array = word.text == "array";
  if (array && !Take(&word)) return false;
  if (!IsName(word)) return Fail("expected a member type");
  Member m;
  if (!TypeOf(word.text, &m.type)) {
    // Only templates declared before this one: no template can contain itself.
    if (!templates_.count(word.text)) return Fail("unknown member type '" + word.text + "'");
    m.type = Type::kTemplate;
    m.typeName = word.text;
  }
  Token name;
  if (!Take(&name)) return false;
  if (!IsName(name)) return Fail("expected a member name");
  m.name = name.text;
  // Each bracket pair adds a dimension, and ParseInstance multiplies them: [3][4] means 12
  // elements stored in a row.
  for (;;) {
    const Token* p;
    if (!Peek(&p)) return false;
    if (p->kind != TokenKind::kOpenBracket) break;
    Consume();
    Token d;
    if (!Take(&d)) return false;
    Dimension dim;
    // Binary files give the size as an integer token, text files as a word that starts with a
    // digit; any other word is taken as a member name.
    if (d.kind == TokenKind::kInteger) {
      dim.constant = d.integer;
    } else if (d.kind == TokenKind::kWord && std::isdigit(static_cast<uint8_t>(d.text[0]))) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(d.text.c_str(), &end, 10);
      // *end is non-zero when something follows the digits, so "16x" is refused rather than read
      // as 16.
      if (*end || v > 0xFFFFFFFFul) return Fail("bad array size");
      dim.constant = static_cast<uint32_t>(v);
    } else if (IsName(d)) {
      // The name is not checked here. An unknown one fails in ParseInstance, when an object of
      // this template is read.
      dim.member = d.text;
    } else {
      return Fail("bad array size");
    }
    if (!Expect(TokenKind::kCloseBracket, "']'")) return false;
    m.dims.push_back(dim);
  }
  // The two must agree: "DWORD n;" and "array DWORD a[3];" pass, "array DWORD a;" and "DWORD
  // a[3];" fail.
  if (array != !m.dims.empty()) return Fail("array member without sizes, or sizes without array");
  if (!Expect(TokenKind::kSemicolon, "';' after a member")) return false;
  t->members.push_back(std::move(m));
  return true;
}

// Expects the type name as the next token. Top-level objects have depth 0, so 64 levels are
// allowed. True with *out still null means the object was skipped.
bool Parser::ParseObject(int depth, std::unique_ptr<XFileObject>* out) {
  if (depth >= kMaxDepth) return Fail("data objects nested too deep");
  Token type;
  if (!Take(&type)) return false;
  const auto it = templates_.find(type.text);
  if (it == templates_.end()) return SkipObject(type.text);
  auto object = std::make_unique<XFileObject>();
  object->templateName = type.text;
  const Token* p;
  if (!Peek(&p)) return false;
  if (IsName(*p)) {
    // Copied before the next Peek, which overwrites the token p points to.
    object->name = p->text;
    Consume();
    if (!Peek(&p)) return false;
  }
  if (p->kind == TokenKind::kGuid) Consume();
  if (!Expect(TokenKind::kOpenBrace, "'{' to open a data object")) return false;
  // Members must be read before children, because nothing in the file marks where they end; the
  // template alone tells how many values to take. Passing depth on makes nested objects and nested
  // templates share one limit.
  if (!ParseInstance(it->second, depth, object.get())) return false;
  for (;;) {
    if (!Peek(&p)) return false;
    if (p->kind == TokenKind::kCloseBrace) {
      Consume();
      break;
    }
    if (p->kind == TokenKind::kComma || p->kind == TokenKind::kSemicolon) {
      Consume();
      continue;
    }
    XFileChild child;
    // A brace with no type name before it opens a reference such as "{ Wood }", not a new object.
    if (p->kind == TokenKind::kOpenBrace) {
      Consume();
      if (!ParseReference(&child)) return false;
    } else if (IsName(*p)) {
      if (!ParseObject(depth + 1, &child.object)) return false;
      if (!child.object) continue;  // of an unknown template: skipped
    } else if (p->kind == TokenKind::kEnd) {
      return Fail("the file ends inside a data object");
    } else {
      return Fail("unexpected data after the members of a '" + type.text + "'");
    }
    object->children.push_back(std::move(child));
  }
  *out = std::move(object);
  return true;
}

// A data object of a template neither standard nor declared in the file
// (exporters write their own, such as handedness flags or duplicate-vertex
// tables) cannot be laid out, but its braces still delimit it: it is passed
// over with everything inside, and *out stays null.
bool Parser::SkipObject(const std::string& type) {
  const uint8_t first = static_cast<uint8_t>(type.empty() ? 0 : type[0]);
  // Text numbers are kWord tokens too, so a leftover value after the members arrives here as if it
  // were a type. If an array count is one too small, the extra "12.5" fails on its first character
  // instead of being skipped as an object.
  if (!(std::isalpha(first) || first == '_')) return Fail("unknown template '" + type + "'");
  const Token* p;
  if (!Peek(&p)) return false;
  if (IsName(*p)) {
    Consume();
    if (!Peek(&p)) return false;
  }
  if (p->kind == TokenKind::kGuid) Consume();
  if (!Expect(TokenKind::kOpenBrace, "'{' to open a data object")) return false;
  // Starts at 1 for the brace just taken. Contents "1; { a } }" move the count 1, 2, 1, 0. The
  // kEnd case is needed because the end token repeats for ever.
  for (uint64_t open = 1; open > 0;) {
    Token t;
    if (!Take(&t)) return false;
    if (t.kind == TokenKind::kOpenBrace) ++open;
    else if (t.kind == TokenKind::kCloseBrace) --open;
    else if (t.kind == TokenKind::kEnd) return Fail("the file ends inside a '" + type + "'");
  }
  return true;
}

// The opening brace is already consumed. A name, a GUID or both may follow. Only the name is kept,
// so a reference by GUID alone never gets a target: CollectNames records no empty names.
bool Parser::ParseReference(XFileChild* out) {
  Token t;
  if (!Take(&t)) return false;
  if (IsName(t)) {
    out->referenceName = t.text;
    if (!Take(&t)) return false;
  }
  if (t.kind == TokenKind::kGuid && !Take(&t)) return false;
  if (t.kind != TokenKind::kCloseBrace) return Fail("expected '}' to close a reference");
  return true;
}

// Appends the values of one template instance to object->data. For MeshFace, "3;0,1,2;" stores the
// count 3, then sizes the array from it and stores three more DWORDs, 16 bytes in all. Nested
// templates recurse into the same object, so their bytes land inline.
bool Parser::ParseInstance(const Template& t, int depth, XFileObject* object) {
  if (depth >= kMaxDepth) return Fail("templates nested too deep");
  // Local to this call, so each MeshFace inside a Mesh uses its own count and cannot see the
  // members of the Mesh around it.
  std::map<std::string, int64_t> values;  // the instance's single integer members so far
  for (const Member& m : t.members) {
    // No dimensions leaves one value to read. A size of 0 makes the product 0, and the array then
    // takes no input at all.
    uint64_t count = 1;
    for (const Dimension& d : m.dims) {
      uint64_t n = d.constant;
      if (!d.member.empty()) {
        const auto v = values.find(d.member);
        // The sizing member must stand earlier in the same template. A negative value is refused
        // because the cast below would turn it into a huge count.
        if (v == values.end() || v->second < 0)
          return Fail("array '" + m.name + "' sized by an unknown or negative member");
        n = static_cast<uint64_t>(v->second);
      }
      count *= n;
      // Checked after each factor: both factors are below 2^32 at the multiplication, so the
      // 64-bit product cannot wrap before this test sees it.
      if (count > 0xFFFFFFFFull) return Fail("array '" + m.name + "' too large");
    }
    const Template* nested = nullptr;
    // at() finds the name because ParseMember accepted it only when the template existed, and
    // templates are not removed during a parse.
    if (m.type == Type::kTemplate) nested = &templates_.at(m.typeName);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t before = taken_;
      if (nested) {
        if (!ParseInstance(*nested, depth + 1, object)) return false;
      } else {
        int64_t value = 0;
        if (!ReadValue(m.type, object, &value)) return false;
        // Array elements are not recorded, so they cannot serve as a size.
        if (m.dims.empty()) values[m.name] = value;
      }
      // An element that takes no input would let a size word spin for ever.
      if (i == 0 && count > 1 && taken_ == before)
        return Fail("array '" + m.name + "' of empty elements");
    }
  }
  return true;
}

// Callers name T outright, so the stored width follows the member type rather than the type of the
// expression. Bytes are copied in the machine's own order, which matches the documented layout on
// a little-endian machine.
template <typename T>
void Append(std::vector<uint8_t>& data, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  data.insert(data.end(), bytes, bytes + sizeof(T));
}

// Reads one primitive value, checks its range and appends it to object->data. *value receives the
// integer, which ParseInstance may need as an array size.
bool Parser::ReadValue(Type type, XFileObject* object, int64_t* value) {
  Token t;
  // Separators carry no meaning here: "1;2;3;" and "1,2,3;;" read alike, since the template
  // decides how many values are taken.
  do {
    if (!Take(&t)) return false;
  } while (t.kind == TokenKind::kComma || t.kind == TokenKind::kSemicolon);
  if (type == Type::kString) {
    if (t.kind != TokenKind::kString) return Fail("expected a string");
    // The size before push_back is the index the new string will get: 0 for the first.
    Append<uint32_t>(object->data, static_cast<uint32_t>(object->strings.size()));
    object->strings.push_back(std::move(t.text));
    return true;
  }
  const bool isFloat = type == Type::kFloat || type == Type::kDouble;
  double real = 0;
  int64_t whole = 0;
  if (t.kind == TokenKind::kWord) {
    const char* s = t.text.c_str();
    char* end = nullptr;
    if (isFloat) {
      real = std::strtod(s, &end);
    } else {
      // Base 10 is fixed, so "010" is ten and not octal. A number too long for 64 bits saturates
      // and then fails the range checks below.
      whole = std::strtoll(s, &end, 10);
      if (end == s || *end) return Fail("expected an integer, found '" + t.text + "'");
    }
    if (end == s || *end) return Fail("expected a number, found '" + t.text + "'");
  } else if (t.kind == TokenKind::kInteger) {
    // Both are set because a binary file may give an integer token for a float member. The
    // reverse, a float token for an integer member, is refused.
    whole = t.integer;
    real = t.integer;
  } else if (t.kind == TokenKind::kFloat && isFloat) {
    real = t.number;
  } else {
    return Fail(isFloat ? "expected a number" : "expected an integer");
  }
  // A number past the float range would become infinity: as damaged as "inf" itself.
  if (isFloat && !std::isfinite(real)) return Fail("number is not finite");
  // 1e39 is finite as a double and passes the test above, but does not fit a float, so it has to
  // be caught before the cast.
  if (type == Type::kFloat && std::fabs(real) > FLT_MAX) return Fail("number too large for a float");
  switch (type) {
    case Type::kFloat: Append<float>(object->data, static_cast<float>(real)); break;
    case Type::kDouble: Append<double>(object->data, real); break;
    case Type::kWord:
    case Type::kSword:
      // The range joins signed and unsigned: -1 and 65535 both store the bytes FF FF. *value still
      // keeps -1, so using it as an array size is refused.
      if (whole < -32768 || whole > 65535) return Fail("value out of range for a WORD");
      Append<uint16_t>(object->data, static_cast<uint16_t>(whole));
      break;
    case Type::kChar:
      if (whole < -128 || whole > 255) return Fail("value out of range for a CHAR");
      Append<uint8_t>(object->data, static_cast<uint8_t>(whole));
      break;
    default:
      // kDword and kSdword share this branch, again over both ranges: -1 and 4294967295 store the
      // same four bytes.
      if (whole < INT32_MIN || whole > UINT32_MAX) return Fail("value out of range for a DWORD");
      Append<uint32_t>(object->data, static_cast<uint32_t>(whole));
      break;
  }
  *value = whole;
  return true;
}

// Built on first use by running the parser over kStandardTemplates, starting from an empty map. A
// template in that text must therefore come after those it uses, as Mesh comes after Vector and
// MeshFace.
const TemplateMap& StandardTemplates() {
  static const TemplateMap kMap = [] {
    const auto* bytes = reinterpret_cast<const uint8_t*>(kStandardTemplates);
    // The minus 1 leaves out the terminating zero; the offset is 0 because this text has no
    // 16-byte file head.
    TextTokenSource source(bytes, sizeof(kStandardTemplates) - 1, 0);
    Parser parser(source, {});
    XFileDocument none;
    parser.ParseFile(&none);
    return parser.TakeTemplates();
  }();
  return kMap;
}

// emplace keeps the first entry, so among objects with the same name the earliest wins, a parent
// before its children. The stored pointers stay good because each object is owned through a
// unique_ptr and does not move.
void CollectNames(XFileObject* o, std::unordered_map<std::string, const XFileObject*>& names) {
  if (!o->name.empty()) names.emplace(o->name, o);
  for (XFileChild& c : o->children)
    if (c.object) CollectNames(c.object.get(), names);
}

// Fills in the targets of references at any depth. Targets are plain pointers into the same
// document and must not be used after its objects are gone.
void Resolve(XFileObject* o, const std::unordered_map<std::string, const XFileObject*>& names) {
  for (XFileChild& c : o->children) {
    if (c.object) {
      Resolve(c.object.get(), names);
    } else if (const auto it = names.find(c.referenceName); it != names.end()) {
      c.target = it->second;
    }
  }
}

}  // namespace
}  // namespace xfile

// The head is 16 characters, for example "xof 0303txt 0032": mark, version, format and float size.
// All of it is checked before any token is read.
bool ReadXFileDocument(const uint8_t* data, size_t size, XFileDocument* out, std::string* error) {
  out->objects.clear();
  auto refuse = [&](const std::string& why) {
    *error = why;
    // Needed because ParseFile may already have added objects before it failed.
    out->objects.clear();
    return false;
  };
  // The size test comes first and covers all the fixed head reads below, up to byte 15.
  if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0)
    return refuse("not a .x model file (no \"xof \" head)");
  // Major version 03 is required; any two digits are accepted as the minor version.
  if (data[4] != '0' || data[5] != '3' || !std::isdigit(data[6]) || !std::isdigit(data[7]))
    return refuse("unsupported .x version");
  const std::string format(reinterpret_cast<const char*>(data + 8), 4);
  const std::string floatSize(reinterpret_cast<const char*>(data + 12), 4);
  if (format == "tzip" || format == "bzip")
    return refuse("compressed .x files are not supported; save the model uncompressed");
  if (format != "txt " && format != "bin ") return refuse("unknown .x format '" + format + "'");
  // Text files may say 0064, since their numbers are parsed from characters and stored by member
  // type whatever the head says.
  if (floatSize != "0032" && floatSize != "0064")
    return refuse("unknown .x float size '" + floatSize + "'");
  if (format == "bin " && floatSize != "0032")
    return refuse("binary .x files with 64-bit floats are not supported");

  std::unique_ptr<xfile::TokenSource> source;
  if (format == "txt ")
    source = std::make_unique<xfile::TextTokenSource>(data, size, 16);
  else
    source = std::make_unique<xfile::BinaryTokenSource>(data, size, 16);
  // The parser gets its own copy of the standard templates, so what one file declares does not
  // reach the next.
  xfile::Parser parser(*source, xfile::StandardTemplates());
  if (!parser.ParseFile(out)) return refuse(parser.Error());
  std::unordered_map<std::string, const XFileObject*> names;
  // All names are collected before any reference is resolved, so a reference may point to an
  // object that comes later in the file.
  for (auto& o : out->objects) xfile::CollectNames(o.get(), names);
  for (auto& o : out->objects) xfile::Resolve(o.get(), names);
  return true;
}

bool LoadXFileDocument(std::string_view path, XFileDocument* out, std::string* error) {
  std::vector<uint8_t> bytes;
  // Tested separately so that a missing file gets its own message.
  if (!FileExists(path)) {
    *error = "file not found";
    out->objects.clear();
    return false;
  }
  if (!ReadWholeFile(path, bytes, kMaxXFileBytes)) {
    *error = "cannot be read, or larger than " + std::to_string(kMaxXFileBytes >> 20) + " MB";
    out->objects.clear();
    return false;
  }
  // bytes can be freed on return because the document holds its own copies of all values and
  // strings.
  return ReadXFileDocument(bytes.data(), bytes.size(), out, error);
}

}  // namespace plat
