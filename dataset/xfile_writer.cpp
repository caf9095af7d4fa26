/*
 * Turns an XModelSpec into the bytes of a ".x" file, as text or as binary tokens. EmitXModel walks
 * the model from the top down and makes the same calls for both forms; the XEmitter behind it
 * decides how they are stored. The text emitter lets separators carry the structure, while the
 * binary one ignores them and gathers neighbouring numbers into counted lists. Open and Close must
 * be paired, and Finish comes last, once everything has been emitted.
 */
#include "dataset/xfile_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

enum : uint16_t {
  kTokName = 1,
  kTokString = 2,
  kTokIntegerList = 6,
  kTokFloatList = 7,
  kTokOpenBrace = 10,
  kTokCloseBrace = 11,
  kTokSemicolon = 20,
};

void EmitMaterial(const XMaterialSpec& m, XEmitter& out) {
  // A reference stands in for the whole object, so the other fields of the spec are ignored.
  if (!m.referenceTo.empty()) {
    out.Reference(m.referenceTo);
    return;
  }
  out.Open("Material", m.name);
  // Each component ends with its own semicolon and the group with one more, so the default face
  // colour gives "1;1;1;1;;". The single power value below takes just one.
  for (float c : m.faceColor) out.Float(c), out.Separator(';');
  out.Separator(';');
  out.Float(m.power);
  out.Separator(';');
  for (float c : m.specular) out.Float(c), out.Separator(';');
  out.Separator(';');
  for (float c : m.emissive) out.Float(c), out.Separator(';');
  out.Separator(';');
  if (!m.texture.empty()) {
    out.Open("TextureFilename", "");
    out.String(m.texture);
    out.Close();
  }
  out.Close();
}

// An array of fixed-size float groups: "a;b;c;," between groups, ";;" at the end.
template <size_t N>
void EmitVectors(const std::vector<std::array<float, N>>& v, XEmitter& out) {
  // The count goes first: the points (0,0,0) and (1,0,0) come out as "2;0;0;0;,1;0;0;;".
  out.Integer(static_cast<uint32_t>(v.size()));
  out.Separator(';');
  for (size_t i = 0; i < v.size(); ++i) {
    for (float f : v[i]) out.Float(f), out.Separator(';');
    out.Separator(i + 1 < v.size() ? ',' : ';');
  }
  // The loop wrote nothing for an empty array, so the closing semicolon is added here, giving
  // "0;;".
  if (v.empty()) out.Separator(';');
}

// Each face is a counted list of its own: the triangles 0 1 2 and 2 3 0 give
// "2;3;0,1,2;,3;2,3,0;;". In binary the same numbers form one run of nine integers, where only the
// counts show where a face ends.
void EmitFaces(const std::vector<std::vector<uint32_t>>& faces, XEmitter& out) {
  out.Integer(static_cast<uint32_t>(faces.size()));
  out.Separator(';');
  for (size_t i = 0; i < faces.size(); ++i) {
    out.Integer(static_cast<uint32_t>(faces[i].size()));
    out.Separator(';');
    for (size_t k = 0; k < faces[i].size(); ++k) {
      out.Integer(faces[i][k]);
      out.Separator(k + 1 < faces[i].size() ? ',' : ';');
    }
    out.Separator(i + 1 < faces.size() ? ',' : ';');
  }
  if (faces.empty()) out.Separator(';');
}

void EmitMesh(const XMeshSpec& m, XEmitter& out) {
  out.Open("Mesh", m.name);
  EmitVectors(m.positions, out);
  EmitFaces(m.faces, out);
  if (!m.materials.empty()) {
    out.Open("MeshMaterialList", "");
    // Two counts come before the indices: first the materials, whose objects follow the indices,
    // then the entries of faceMaterials.
    out.Integer(static_cast<uint32_t>(m.materials.size()));
    out.Separator(';');
    out.Integer(static_cast<uint32_t>(m.faceMaterials.size()));
    out.Separator(';');
    for (size_t i = 0; i < m.faceMaterials.size(); ++i) {
      out.Integer(m.faceMaterials[i]);
      out.Separator(i + 1 < m.faceMaterials.size() ? ',' : ';');
    }
    out.Separator(';');
    for (const XMaterialSpec& mat : m.materials) EmitMaterial(mat, out);
    out.Close();
  }
  if (!m.normals.empty()) {
    out.Open("MeshNormals", "");
    EmitVectors(m.normals, out);
    EmitFaces(m.faceNormals, out);
    out.Close();
  }
  if (!m.texCoords.empty()) {
    out.Open("MeshTextureCoords", "");
    EmitVectors(m.texCoords, out);
    out.Close();
  }
  out.Close();
}

void EmitFrame(const XFrameSpec& f, XEmitter& out) {
  out.Open("Frame", f.name);
  if (f.hasMatrix) {
    out.Open("FrameTransformMatrix", "");
    // Fifteen commas and a semicolon close the array of 16; the semicolon after the loop closes
    // the member.
    for (size_t i = 0; i < 16; ++i) out.Float(f.matrix[i]), out.Separator(i < 15 ? ',' : ';');
    out.Separator(';');
    out.Close();
  }
  for (const XFrameSpec& child : f.frames) EmitFrame(child, out);
  for (const XMeshSpec& mesh : f.meshes) EmitMesh(mesh, out);
  out.Close();
}

}  // namespace

XTextEmitter::XTextEmitter() : out_("xof 0302txt 0032\n") {}

// Starts a new line, two spaces per level. The head already ends in a newline, so the first call
// adds none.
void XTextEmitter::Indent() {
  if (!lineStart_) out_ += '\n';
  out_.append(static_cast<size_t>(depth_) * 2, ' ');
  lineStart_ = false;
}

void XTextEmitter::Open(const std::string& templateName, const std::string& name) {
  Indent();
  out_ += templateName;
  if (!name.empty()) out_ += " " + name;
  out_ += " {";
  ++depth_;
  lineStart_ = false;
  Indent();
}

void XTextEmitter::Close() {
  // The depth drops first so that the brace lines up with the line that opened the block. Without
  // a matching Open, depth_ would go negative and the cast in Indent would ask for a huge run of
  // spaces.
  --depth_;
  Indent();
  out_ += "}";
}

void XTextEmitter::Reference(const std::string& name) {
  Indent();
  out_ += "{ " + name + " }";
}

void XTextEmitter::Integer(uint32_t value) { out_ += std::to_string(value); }

void XTextEmitter::Float(float value) {
  char buffer[32];
  // Nine significant digits are enough for a finite float to be read back as exactly the same
  // value.
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  out_ += buffer;
}

void XTextEmitter::String(const std::string& value) { out_ += "\"" + value + "\";"; }

void XTextEmitter::Separator(char c) {
  out_ += c;
  // A second semicolon in a row ends a group, so the line breaks there; "a;b;c;," stays on one
  // line.
  if (c == ';' && out_.size() >= 2 && out_[out_.size() - 2] == ';') Indent();
}

std::vector<uint8_t> XTextEmitter::Finish() {
  out_ += '\n';
  return std::vector<uint8_t>(out_.begin(), out_.end());
}

XBinaryEmitter::XBinaryEmitter() {
  const char head[] = "xof 0302bin 0032";
  // The array also holds a terminating zero, which the copy of 16 bytes leaves out.
  out_.assign(head, head + 16);
}

void XBinaryEmitter::Token(uint16_t token) {
  // Numbers still being gathered must land ahead of the token that follows them.
  Flush();
  out_.push_back(static_cast<uint8_t>(token));
  out_.push_back(static_cast<uint8_t>(token >> 8));
}

void XBinaryEmitter::Word(uint32_t value) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void XBinaryEmitter::Name(const std::string& name) {
  Token(kTokName);
  Word(static_cast<uint32_t>(name.size()));
  out_.insert(out_.end(), name.begin(), name.end());
}

void XBinaryEmitter::Flush() {
  if (pending_.empty()) return;
  const uint16_t token = pendingFloats_ ? kTokFloatList : kTokIntegerList;
  // The list token is written by hand: Token would call Flush again while pending_ is still full,
  // without end.
  out_.push_back(static_cast<uint8_t>(token));
  out_.push_back(static_cast<uint8_t>(token >> 8));
  Word(static_cast<uint32_t>(pending_.size()));
  for (uint32_t v : pending_) Word(v);
  pending_.clear();
}

void XBinaryEmitter::Open(const std::string& templateName, const std::string& name) {
  Name(templateName);
  if (!name.empty()) Name(name);
  Token(kTokOpenBrace);
}

void XBinaryEmitter::Close() { Token(kTokCloseBrace); }

void XBinaryEmitter::Reference(const std::string& name) {
  Token(kTokOpenBrace);
  Name(name);
  Token(kTokCloseBrace);
}

void XBinaryEmitter::Integer(uint32_t value) {
  // A list holds one kind of number, so a change of kind closes the current one. The header's 1,
  // 0, 1 thus become a single list of three.
  if (!pending_.empty() && pendingFloats_) Flush();
  pendingFloats_ = false;
  pending_.push_back(value);
}

void XBinaryEmitter::Float(float value) {
  if (!pending_.empty() && !pendingFloats_) Flush();
  pendingFloats_ = true;
  uint32_t bits;
  // pending_ keeps both kinds as 32-bit words, so the float's bit pattern is stored;
  // pendingFloats_ tells Flush which token to use.
  std::memcpy(&bits, &value, 4);
  pending_.push_back(bits);
}

void XBinaryEmitter::String(const std::string& value) {
  Token(kTokString);
  Word(static_cast<uint32_t>(value.size()));
  out_.insert(out_.end(), value.begin(), value.end());
  // The semicolon belongs to the string here, as in the text form, so callers add no Separator
  // after String.
  Token(kTokSemicolon);
}

std::vector<uint8_t> XBinaryEmitter::Finish() {
  // Trailing numbers with no token after them would otherwise be lost.
  Flush();
  return out_;
}

void EmitXModel(const XModelSpec& model, XEmitter& out) {
  out.Open("Header", "");
  out.Integer(1), out.Separator(';');
  out.Integer(0), out.Separator(';');
  out.Integer(1), out.Separator(';');
  out.Close();
  // Named materials precede the meshes and frames, whose material lists may refer to them.
  for (const XMaterialSpec& m : model.materials) EmitMaterial(m, out);
  for (const XMeshSpec& m : model.meshes) EmitMesh(m, out);
  for (const XFrameSpec& f : model.frames) EmitFrame(f, out);
}

std::vector<uint8_t> WriteXModel(const XModelSpec& model, bool binary) {
  if (binary) {
    XBinaryEmitter out;
    EmitXModel(model, out);
    return out.Finish();
  }
  XTextEmitter out;
  EmitXModel(model, out);
  return out.Finish();
}

bool SaveXModel(const std::string& path, const XModelSpec& model, bool binary) {
  const std::vector<uint8_t> bytes = WriteXModel(model, binary);
  // Binary mode serves the text form too, so that its newlines are stored as written.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}
