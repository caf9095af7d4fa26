// The model-file reader: both encodings give the same objects, references
// resolve, declared templates lay out data, and bad files are refused with
// one line, never read past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/xfile_writer.h"
#include "platform/xfile/xfile.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Reads from an exact-size heap copy, so any read past the end is caught.
bool Read(const std::vector<uint8_t>& file, plat::XFileDocument* doc, std::string* error) {
  // An empty file still gets a one-byte block to point at, while the length passed on stays 0. The
  // copy is skipped then, as data() of an empty vector may be null.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() ? file.size() : 1]);
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  return plat::ReadXFileDocument(copy.get(), file.size(), doc, error);
}

// A small model that touches each feature the reader tests look at: a named top-level material
// with a texture, a frame with a matrix, and a mesh whose material list holds one material of its
// own and one reference.
XModelSpec SampleModel() {
  XModelSpec m;
  XMaterialSpec wood;
  wood.name = "Wood";
  wood.faceColor = {0.5f, 0.25f, 0.125f, 1};
  wood.power = 8;
  wood.specular = {0.1f, 0.2f, 0.3f};
  wood.texture = "wood.bmp";
  m.materials.push_back(wood);
  XMeshSpec mesh;
  mesh.name = "Quad";
  // The last z needs nine significant digits to survive as text, so a writer or reader that rounds
  // would show up.
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, -0.333333343f}};
  mesh.faces = {{0, 1, 2, 3}};
  mesh.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  XMaterialSpec red;
  red.faceColor = {1, 0, 0, 1};
  XMaterialSpec ref;
  ref.referenceTo = "Wood";
  mesh.materials = {red, ref};
  // The single face uses material 1 of the list, which is the reference to Wood.
  mesh.faceMaterials = {1};
  XFrameSpec frame;
  frame.name = "Top";
  frame.hasMatrix = true;
  // The translation 5, 6, 7 sits in elements 12 to 14, and the test below reads element 12 back.
  frame.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  frame.meshes.push_back(mesh);
  m.frames.push_back(frame);
  return m;
}

// Walks two object trees side by side. Data is compared byte for byte, so floats must match
// exactly. References are compared by name and not by target, because each document points into
// its own objects. A differing child count ends only this call, and the caller goes on.
void ExpectSame(const plat::XFileObject& a, const plat::XFileObject& b) {
  EXPECT_EQ(a.templateName, b.templateName);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.data, b.data) << a.templateName;
  EXPECT_EQ(a.strings, b.strings);
  ASSERT_EQ(a.children.size(), b.children.size());
  for (size_t i = 0; i < a.children.size(); ++i) {
    EXPECT_EQ(a.children[i].IsReference(), b.children[i].IsReference());
    EXPECT_EQ(a.children[i].referenceName, b.children[i].referenceName);
    // A reference carries no object of its own, so there is nothing to descend into.
    if (a.children[i].object && b.children[i].object)
      ExpectSame(*a.children[i].object, *b.children[i].object);
  }
}

TEST(XFileReader, TextAndBinaryGiveTheSameObjects) {
  plat::XFileDocument text, binary;
  std::string error;
  ASSERT_TRUE(Read(WriteXModel(SampleModel(), false), &text, &error)) << error;
  ASSERT_TRUE(Read(WriteXModel(SampleModel(), true), &binary, &error)) << error;
  ASSERT_EQ(text.objects.size(), 3u);  // header, material, frame
  ASSERT_EQ(binary.objects.size(), 3u);
  for (size_t i = 0; i < 3; ++i) ExpectSame(*text.objects[i], *binary.objects[i]);

  // The frame's matrix is 16 floats; the mesh's data is laid out by its template.
  const plat::XFileObject& frame = *text.objects[2];
  ASSERT_EQ(frame.children.size(), 2u);
  const plat::XFileObject& matrix = *frame.children[0].object;
  EXPECT_EQ(matrix.templateName, "FrameTransformMatrix");
  ASSERT_EQ(matrix.data.size(), 64u);
  // The data is a plain byte buffer, so values are copied out instead of read through a cast
  // pointer, which could be misaligned.
  float m12;
  std::memcpy(&m12, matrix.data.data() + 12 * 4, 4);
  EXPECT_EQ(m12, 5.0f);
  const plat::XFileObject& mesh = *frame.children[1].object;
  EXPECT_EQ(mesh.name, "Quad");
  // 4 vertices, 4 x 12 bytes, face count, one face of 4 corners.
  EXPECT_EQ(mesh.data.size(), 4u + 48 + 4 + 4 + 16);
  // The fourth vertex's z: 4 bytes of count, 3 x 12 for the vertices before it and 8 for its x and
  // y give offset 48.
  float z3;
  std::memcpy(&z3, mesh.data.data() + 4 + 3 * 12 + 8, 4);
  EXPECT_EQ(z3, -0.333333343f);  // exact through the text form too

  // The material list's second material is a reference to the top-level one.
  const plat::XFileObject& list = *mesh.children[0].object;
  ASSERT_EQ(list.children.size(), 2u);
  ASSERT_TRUE(list.children[1].IsReference());
  // The target is the very object in the document's list, not a copy, so it is valid only as long
  // as the document.
  EXPECT_EQ(list.children[1].target, text.objects[1].get());
  EXPECT_EQ(text.objects[1]->children[0].object->strings[0], "wood.bmp");
}

TEST(XFileReader, DeclaredTemplatesCommentsAndLooseSeparators) {
  // Despite the stray separators the values read as n = 2, then the pairs 1, -1, 2 and 3, 4, 5.
  // Pairs declares no [...], yet the reference and the nested Pair must still be kept as its
  // children.
  const std::string file =
      "xof 0303txt 0064\n"
      "// a comment\n# another\n"
      "template Pair { <01234567-89AB-CDEF-0123-456789ABCDEF> WORD a; array SDWORD b[2]; [...] }\n"
      "template Pairs { DWORD n; array Pair p[n]; STRING label; }\n"
      "Pairs many { 2; 1; -1, 2;, 3; 4, 5;; \"two\"; { Missing } Pair { 9;;8;7 } }\n";
  plat::XFileDocument doc;
  std::string error;
  ASSERT_TRUE(Read(Bytes(file), &doc, &error)) << error;
  // Template declarations do not count as objects, so only "many" is left.
  ASSERT_EQ(doc.objects.size(), 1u);
  const plat::XFileObject& o = *doc.objects[0];
  // n, then (WORD, SDWORD, SDWORD) twice, then the string index.
  ASSERT_EQ(o.data.size(), 4u + 2 * 10 + 4);
  // The first b[0] is at offset 6: 4 bytes for n and 2 for the WORD. Members are packed without
  // padding, so a Pair takes 2 + 4 + 4 = 10 bytes.
  int32_t b;
  std::memcpy(&b, o.data.data() + 6, 4);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(o.strings, std::vector<std::string>{"two"});
  ASSERT_EQ(o.children.size(), 2u);
  EXPECT_TRUE(o.children[0].IsReference());
  EXPECT_EQ(o.children[0].target, nullptr);  // no object of that name
  EXPECT_EQ(o.children[1].object->data.size(), 10u);
}

// Objects of templates neither standard nor declared are passed over with
// everything inside them, in both encodings; the objects around them stay.
TEST(XFileReader, UndeclaredObjectsAreSkippedWithTheirChildren) {
  // Written once against the common emitter, so the text and binary files hold the same objects.
  auto build = [](XEmitter& e) {
    e.Open("RightHanded", "");
    e.Integer(1), e.Separator(';');
    e.Close();
    e.Open("Frame", "Kept");
    e.Open("VertexDuplicationIndices", "dups");
    e.Integer(2), e.Separator(';'), e.Integer(2), e.Separator(';');
    e.Integer(0), e.Separator(','), e.Integer(1), e.Separator(';');
    e.Open("Frame", "Inner");  // inside the skipped object: skipped too
    e.Close();
    // A reference inside the skipped object has to be passed over as well, or it would turn up
    // among the children of Kept.
    e.Reference("Kept");
    e.Close();
    e.Open("Frame", "Child");
    e.Close();
    e.Close();
  };
  XTextEmitter text;
  XBinaryEmitter binary;
  build(text);
  build(binary);
  for (const std::vector<uint8_t>& file : {text.Finish(), binary.Finish()}) {
    plat::XFileDocument doc;
    std::string error;
    ASSERT_TRUE(Read(file, &doc, &error)) << error;
    // RightHanded is gone from the top level, and below, Child is the only one left in Kept. Its
    // presence shows that skipping stopped at the right closing brace.
    ASSERT_EQ(doc.objects.size(), 1u);
    const plat::XFileObject& kept = *doc.objects[0];
    EXPECT_EQ(kept.name, "Kept");
    ASSERT_EQ(kept.children.size(), 1u);
    EXPECT_EQ(kept.children[0].object->name, "Child");
  }
}

struct BadFile {
  // Names the case in a failure, since all cases share one loop.
  const char* what;
  std::vector<uint8_t> bytes;
  const char* message;  // part of the error line
};

// Builds a file from single tokens, which allows ones the model writer would not produce: names
// with false lengths, lists with false counts, objects left open.
std::vector<uint8_t> Binary(const std::function<void(XBinaryEmitter&)>& build) {
  XBinaryEmitter e;
  build(e);
  return e.Finish();
}

// Drops bytes from the end. The vector is taken by value, so the caller's stays whole. The drop
// must not exceed the size, or the unsigned subtraction wraps round.
std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t drop) {
  v.resize(v.size() - drop);
  return v;
}

TEST(XFileReader, MalformedFilesAreRefused) {
  const std::string t = "xof 0302txt 0032\n";
  std::string deep = t;
  // The braces balance, so the depth of 70 is the only thing to refuse.
  for (int i = 0; i < 70; ++i) deep += "Frame {";
  for (int i = 0; i < 70; ++i) deep += "}";
  // One valid file serves both cut cases: 8 bytes short it ends within a list, 1 byte short within
  // a token.
  const std::vector<uint8_t> goodBinary = WriteXModel(SampleModel(), true);
  // Counts are the delicate part. FloatKeys claims 4000000000 values but gives two, so reading
  // fails at the missing third. An array of empty elements uses up no input and would never run
  // out that way, so it needs a refusal of its own. The binary list claims 0x40000000 floats: at 4
  // bytes each that is 2^32, which becomes 0 in 32-bit arithmetic and would slip past a size check
  // done that way.
  const std::vector<BadFile> cases = {
      {"empty", {}, "not a .x model file"},
      {"short head", Bytes("xof 0302tx"), "not a .x model file"},
      {"other magic", Bytes("xyz 0302txt 0032 Header{1;0;1;}"), "not a .x model file"},
      {"old version", Bytes("xof 0201txt 0032"), "version"},
      {"text compressed", Bytes("xof 0302tzip0032xxxx"), "compressed"},
      {"binary compressed", Bytes("xof 0302bzip0032xxxx"), "compressed"},
      {"binary doubles", Bytes("xof 0302bin 0064"), "64-bit"},
      {"unknown format", Bytes("xof 0302abc 0032"), "unknown .x format"},
      {"undeclared object left open", Bytes(t + "Thing { 1; { Frame } "), "ends inside a 'Thing'"},
      {"number as a template", Bytes(t + "12 { 1; }"), "unknown template '12'"},
      {"float overflow", Bytes(t + "Vector v { 1; 1e39; 3; }"), "too large for a float"},
      {"negative float overflow", Bytes(t + "Coords2d { -4e38; 0; }"), "too large for a float"},
      {"unclosed object", Bytes(t + "Frame f { Frame g { }"), "ends inside"},
      {"unterminated string", Bytes(t + "TextureFilename { \"abc; }"), "unterminated string"},
      {"too few values", Bytes(t + "Mesh m { 3; 0;0;0;, 1;1;1;; }"), "expected a number"},
      {"word for a number", Bytes(t + "Vector v { 1; two; 3; }"), "expected a number"},
      {"float for an integer", Bytes(t + "Header { 1.5; 0; 1; }"), "expected an integer"},
      {"word out of range", Bytes(t + "Header { 70000; 0; 1; }"), "out of range"},
      {"not finite", Bytes(t + "Vector v { 1; inf; 3; }"), "not finite"},
      {"huge array", Bytes(t + "FloatKeys { 4000000000; 1; 2; }"), "expected a number"},
      {"nested too deep", Bytes(deep), "too deep"},
      {"bad guid", Bytes(t + "Frame f <12-zz> { }"), "guid"},
      {"stray character", Bytes(t + "Frame f { @ }"), "unexpected character '@'"},
      {"unknown member type", Bytes(t + "template T { Thing x; }"), "unknown member type"},
      {"array of empty elements",
       Bytes(t + "template E { array DWORD x[0]; } template L { DWORD n; array E e[n]; } L { 4000000000; }"),
       "empty elements"},
      {"binary cut in a list", Cut(goodBinary, 8), "longer than the file"},
      {"binary cut in a token", Cut(goodBinary, 1), "cut-off token"},
      {"binary name past the end",
       Binary([](XBinaryEmitter& e) { e.Token(1), e.Word(1000), e.Word(0); }), "bad name length"},
      {"binary list past the end",
       Binary([](XBinaryEmitter& e) { e.Name("Vector"), e.Token(10), e.Token(7), e.Word(0x40000000); }),
       "longer than the file"},
      {"binary string without separator",
       Binary([](XBinaryEmitter& e) {
         // A string of one character, 'a', after which the file ends where the separator token is
         // due.
         e.Name("TextureFilename"), e.Token(10), e.Token(2), e.Word(1), e.Word(0x61);
       }),
       "separator"},
      {"binary unknown token", Binary([](XBinaryEmitter& e) { e.Token(99); }), "unknown token 99"},
      {"binary no closing brace",
       Binary([](XBinaryEmitter& e) { e.Name("Frame"), e.Token(10); }), "ends inside"},
  };
  // Each case gets a fresh document and must fail for the expected reason, with an error of a
  // single line. The document must stay empty even where part of the file was readable, so a
  // caller never sees half a model.
  for (const BadFile& c : cases) {
    plat::XFileDocument doc;
    std::string error;
    EXPECT_FALSE(Read(c.bytes, &doc, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    EXPECT_TRUE(doc.objects.empty()) << c.what;
  }
}

TEST(XFileReader, FilesAreFoundThroughThePathResolver) {
  plat::XFileDocument doc;
  std::string error;
  EXPECT_FALSE(plat::LoadXFileDocument("no/such/model.x", &doc, &error));
  // The whole text is compared here, so the message must not include the path.
  EXPECT_EQ(error, "file not found");
}

}  // namespace
