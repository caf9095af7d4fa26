// The store file: a small line-based text, so that a person can read it and a
// damaged one is told apart from a good one.
//
//   skyrondo-registry 1
//   K HKCU
//   K HKCU\Software\Maker\Product
//   V 1 :installdir :C:\Games\Product%00
//   V 4 :version :%28%02%00%00
//   END <keys> <values>
//
// Every key is listed, parents first; its values follow its K line. Names and
// data are written as bytes with '%', blanks and anything outside printable
// ASCII as %XX; name and data carry a ':' in front so that empty ones still
// make a field. The END line counts what came before it, so a cut file is
// never taken for a complete one.
#include <set>

#include "platform/sys/paths_local.h"
#include "platform/sys/registry_local.h"

namespace plat::registry {

// Indexed in the same order as RegistryTree::roots, so the position KeyLine finds here picks the
// tree. The match is exact, case included, unlike the key names below the root.
const char* const kRootNames[kRootCount] = {"HKCU", "HKLM"};

namespace {

// Run compares the whole first line with this, so a file that gives any other number here is
// refused.
constexpr std::string_view kHeader = "skyrondo-registry 1";

// The cast to unsigned keeps bytes from 0x80 up from turning into negative indexes into kHex. A
// blank becomes "%20" and '%' itself "%25", so the result never holds a blank or newline that
// would break up a line.
void AppendEscaped(std::string& out, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Writes the node's own line, then its values, then recurses, so V lines directly follow the key
// they belong to. `path` is shared by the whole recursion and holds the current node's path,
// already escaped; `keys` and `values` gather the counts for the END line.
void WriteKey(std::string& out, const Node& node, std::string& path, size_t& keys, size_t& values) {
  out += "K ";
  out += path;
  out += '\n';
  ++keys;
  for (const auto& [name, value] : node.values) {
    out += "V ";
    out += std::to_string(value.type);
    out += " :";
    AppendEscaped(out, name);
    out += " :";
    AppendEscaped(out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
    out += '\n';
    ++values;
  }
  for (const auto& [name, child] : node.children) {
    // The path is cut back to this length after the child, so the next sibling starts from the
    // same parent path.
    const size_t mark = path.size();
    path += '\\';
    AppendEscaped(path, name);
    WriteKey(out, *child, path, keys, values);
    path.resize(mark);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes AppendEscaped. `limit` counts decoded bytes, so "%41%42" counts as 2. On failure `out`
// may hold the part decoded so far.
bool Unescape(std::string_view in, std::string& out, size_t limit) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '%') {
      // The '%' and its two digits need three characters from i on; a trailing "%4" has only two.
      if (in.size() - i < 3) return false;
      const int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c > 0x20 && c < 0x7F) {
      out += in[i];
    } else {
      return false;
    }
    if (out.size() > limit) return false;
  }
  return true;
}

bool ParseNumber(std::string_view text, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying so that n never wraps. With max 4294967295 and n 429496729, digit
    // 5 passes because (max - 5) / 10 is 429496729, while digit 6 gives 429496728 and is refused.
    if (n > (max - digit) / 10) return false;
    n = n * 10 + digit;
  }
  out = n;
  return true;
}

// Splits a line into exactly `count` fields separated by single blanks.
bool SplitFields(std::string_view line, std::string_view* fields, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const size_t blank = i + 1 < count ? line.find(' ') : std::string_view::npos;
    if (i + 1 < count && blank == std::string_view::npos) return false;
    fields[i] = line.substr(0, blank);
    // Two blanks in a row give an empty field and are refused, as is a blank left over in the last
    // field. ValueLine relies on this when it looks at a field's first character.
    if (fields[i].empty() || fields[i].find(' ') != std::string_view::npos) return false;
    if (i + 1 < count) line.remove_prefix(blank + 1);
  }
  return true;
}

// Builds straight into the given tree in one pass. `current_` carries the key of the last K line
// to the V lines after it. Nothing is reset between runs, so each Parser serves one Run.
class Parser {
 public:
  explicit Parser(RegistryTree& tree) : tree_(tree) {}

  bool Run(std::string_view text, std::string& error) {
    size_t lineNumber = 0;
    bool ended = false;
    while (!text.empty()) {
      const size_t end = text.find('\n');
      // The newline is required because "END 2 1" without one could be what is left of "END 2 15".
      if (end == std::string_view::npos) return Fail(error, lineNumber + 1, "the last line is cut off");
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(end + 1);
      ++lineNumber;
      if (ended) return Fail(error, lineNumber, "text after the end mark");
      if (lineNumber == 1) {
        if (line != kHeader) return Fail(error, lineNumber, "not a registry store file");
        continue;
      }
      const char* problem = nullptr;
      if (line.starts_with("K ")) problem = KeyLine(line.substr(2));
      else if (line.starts_with("V ")) problem = ValueLine(line.substr(2));
      else if (line.starts_with("END ")) { problem = EndLine(line.substr(4)); ended = true; }
      else problem = "unknown line";
      if (problem) return Fail(error, lineNumber, problem);
    }
    if (!ended) return Fail(error, lineNumber, "no end mark (the file is cut short)");
    return true;
  }

 private:
  static bool Fail(std::string& error, size_t line, const char* what) {
    error = std::string(what) + " at line " + std::to_string(line);
    return false;
  }

  const char* KeyLine(std::string_view path) {
    if (path.empty() || path.find(' ') != std::string_view::npos) return "bad key line";
    const size_t slash = path.find('\\');
    const std::string_view rootName = path.substr(0, slash);
    int root = -1;
    for (int r = 0; r < kRootCount; ++r)
      if (rootName == kRootNames[r]) root = r;
    if (root < 0) return "unknown root key";
    Node* node = &tree_.roots[root];
    size_t depth = 0;
    std::string name;
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (slash != std::string_view::npos && rest.empty()) return "empty key name";
    while (!rest.empty()) {
      const size_t next = rest.find('\\');
      const std::string_view part = rest.substr(0, next);
      if (part.empty()) return "empty key name";
      // 512 levels below the root pass and the 513th is refused, which also bounds how deep
      // WriteKey recurses on a parsed tree.
      if (++depth > kMaxDepth) return "keys nested too deep";
      if (!Unescape(part, name, kMaxKeyNameLength)) return "bad key name";
      // The path was split before decoding, so a '\' found here came from "%5C". Accepting it
      // would make WriteKey write one key as two levels.
      if (name.empty() || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return "bad key name";
      // Parents come first in our own files; a missing one is made rather
      // than refused, as nothing is lost by it.
      auto& child = node->children[name];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
      if (rest.empty()) return "empty key name";
    }
    // Compares nodes, not text: spellings that differ only in case reach the same node and count
    // as a repeat. A parent made on the way down is not entered, so its own K line may still
    // follow.
    if (!listed_.insert(node).second) return "key listed twice";
    current_ = node;
    ++keys_;
    return nullptr;
  }

  const char* ValueLine(std::string_view line) {
    if (!current_) return "value before any key";
    std::string_view fields[3];
    if (!SplitFields(line, fields, 3)) return "bad value line";
    uint64_t type;
    if (!ParseNumber(fields[0], 0xFFFFFFFFu, type)) return "bad value type";
    if (fields[1][0] != ':' || fields[2][0] != ':') return "bad value line";
    std::string name, data;
    if (!Unescape(fields[1].substr(1), name, kMaxValueNameLength) || name.find('\0') != std::string::npos)
      return "bad value name";
    if (!Unescape(fields[2].substr(1), data, kMaxValueSize)) return "bad value data";
    // The map ignores case, so "Version" after "version" under the same key is a repeat.
    if (current_->values.count(name)) return "value listed twice";
    Value& value = current_->values[name];
    value.type = static_cast<uint32_t>(type);
    value.data.assign(data.begin(), data.end());
    ++values_;
    return nullptr;
  }

  const char* EndLine(std::string_view line) {
    std::string_view fields[2];
    uint64_t keys, values;
    if (!SplitFields(line, fields, 2) || !ParseNumber(fields[0], UINT64_MAX, keys) ||
        !ParseNumber(fields[1], UINT64_MAX, values))
      return "bad end mark";
    // `keys_` counts K lines, not nodes, so parents made without a line of their own are not in
    // it.
    if (keys != keys_ || values != values_) return "the counts at the end do not match the contents";
    return nullptr;
  }

  RegistryTree& tree_;
  Node* current_ = nullptr;
  // The addresses stay valid while the tree grows, because the maps hold child nodes through
  // unique_ptr.
  std::set<const Node*> listed_;
  uint64_t keys_ = 0, values_ = 0;
};

}  // namespace

// When one name is the start of the other, the shorter sorts first. Names that differ only in case
// are neither less nor greater, so the maps treat them as one entry.
bool FoldLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(detail::FoldCase(a[i]));
    const unsigned char cb = static_cast<unsigned char>(detail::FoldCase(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

std::string WriteRegistryFile(const RegistryTree& tree) {
  std::string out(kHeader);
  out += '\n';
  size_t keys = 0, values = 0;
  // Both roots get a K line even when empty, so an empty tree ends with "END 2 0".
  for (int r = 0; r < kRootCount; ++r) {
    std::string path = kRootNames[r];
    WriteKey(out, tree.roots[r], path, keys, values);
  }
  out += "END " + std::to_string(keys) + " " + std::to_string(values) + "\n";
  return out;
}

bool ParseRegistryFile(std::string_view text, RegistryTree& out, std::string& error) {
  // Parsing fills a local tree that is moved out only once the whole text has passed, so the
  // caller never sees half a store.
  RegistryTree parsed;
  Parser parser(parsed);
  if (text.size() > kMaxFileSize) {
    error = "the file is too large";
  } else if (parser.Run(text, error)) {
    for (int r = 0; r < kRootCount; ++r) out.roots[r] = std::move(parsed.roots[r]);
    return true;
  }
  for (int r = 0; r < kRootCount; ++r) out.roots[r] = Node();
  return false;
}

}  // namespace plat::registry
