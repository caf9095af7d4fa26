// The GLSL programs that stand in for the fixed-function pipeline, one per
// combination of the states that change the shader code: the vertex record,
// lighting, fog, the two texture stages, colour keys and the alpha test.
#include <string>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

// Light records in the uniform array, five vec4 each:
//   0: view-space position, type      1: view-space direction, range
//   2: colour, 1 when it adds specular 3: attenuation 0, 1, 2, falloff
//   4: cos(theta / 2), cos(phi / 2)
const char* kVertexSource = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTexCoord;
layout(location = 4) in vec3 aNormal;
layout(location = 5) in vec2 aTexCoord1;
uniform mat4 uMatrix;
uniform mat4 uModelView;
uniform mat3 uNormalMatrix;
uniform vec4 uScreenToClip;
uniform vec2 uPixelOffset;
uniform vec4 uMaterial[4];
uniform float uPower;
uniform vec4 uAmbient;
uniform int uLightCount;
uniform vec4 uLights[5 * 8];
uniform vec3 uFog;
SHADE out vec4 vDiffuse;
SHADE out vec4 vSpecular;
out vec2 vTexCoord;
out vec2 vTexCoord1;
out float vFog;
void main() {
#if VERTEX == 0
  // Screen records: x, y in pixels, z in 0..1, w holding 1/w.
  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
  vec2 ndc = aPosition.xy * uScreenToClip.xy + uScreenToClip.zw;
  gl_Position = vec4(ndc * w, aPosition.z * w, w);
  vec3 eye = vec3(0.0, 0.0, aPosition.z);
#else
  gl_Position = uMatrix * vec4(aPosition.xyz, 1.0);
  vec3 eye = (uModelView * vec4(aPosition.xyz, 1.0)).xyz;
#endif
  // Pixel centres sit on whole coordinates in the classic convention.
  gl_Position.xy += uPixelOffset * gl_Position.w;
#if VERTEX == 2
  vec3 n = normalize(uNormalMatrix * aNormal);
  vec3 toEye = -normalize(eye);
  vec3 diffuse = vec3(0.0), specular = vec3(0.0);
  for (int i = 0; i < uLightCount; ++i) {
    vec4 l0 = uLights[5 * i], l1 = uLights[5 * i + 1], l2 = uLights[5 * i + 2];
    vec4 l3 = uLights[5 * i + 3], l4 = uLights[5 * i + 4];
    int type = int(l0.w);
    vec3 toLight;
    float strength = 1.0;
    if (type == 3) {
      toLight = -l1.xyz;
    } else {
      vec3 v = l0.xyz - eye;
      float d = length(v);
      if (d > l1.w) continue;
      toLight = d > 0.0 ? v / d : n;
      if (type != 4) {
        float den = l3.x + l3.y * d + l3.z * d * d;
        strength = den > 0.0 ? 1.0 / den : 1.0;
      }
      if (type == 2) {
        float rho = dot(-toLight, l1.xyz);
        if (rho <= l4.y) continue;
        if (rho < l4.x) strength *= pow((rho - l4.y) / (l4.x - l4.y), l3.w);
      }
    }
    float nl = dot(n, toLight);
    if (nl <= 0.0) continue;
    diffuse += strength * nl * l2.rgb;
    if (l2.w != 0.0 && uPower > 0.0) {
      float nh = max(dot(n, normalize(toLight + toEye)), 0.0);
      specular += strength * pow(nh, uPower) * l2.rgb;
    }
  }
  // aDiffuse and aSpecular hold the record's colours or the material's.
  vDiffuse = vec4(clamp(uMaterial[3].rgb + uAmbient.rgb * uMaterial[1].rgb +
                        diffuse * aDiffuse.rgb, 0.0, 1.0), clamp(aDiffuse.a, 0.0, 1.0));
  vSpecular = vec4(clamp(specular * aSpecular.rgb, 0.0, 1.0), 1.0);
#else
  vDiffuse = aDiffuse;
  vSpecular = aSpecular;
#endif
  vTexCoord = aTexCoord;
  vTexCoord1 = aTexCoord1;
#if FOG == 1
  vFog = clamp((uFog.y - eye.z) * uFog.z, 0.0, 1.0);
#elif FOG == 2
  vFog = clamp((uFog.y - length(eye)) * uFog.z, 0.0, 1.0);
#elif FOG == 3
  vFog = eye.z;  // the fragment turns depth into fog
#elif FOG == 4
  vFog = aSpecular.a;
#else
  vFog = 1.0;
#endif
}
)";

// The start of each fragment shader, with main left open for FragmentSource to finish. cur carries
// the running colour from stage to stage and begins as the diffuse colour.
const char* kFragmentHead = R"(
SHADE in vec4 vDiffuse;
SHADE in vec4 vSpecular;
in vec2 vTexCoord;
in vec2 vTexCoord1;
in float vFog;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform vec3 uKeyLow[2];
uniform vec3 uKeyHigh[2];
uniform vec4 uFactor;
uniform float uAlphaRef;
uniform vec3 uFog;
uniform vec4 uFogColor;
out vec4 fragColor;
bool Keyed(vec4 t, int stage) {
  // Half a step of a 6-bit channel: nearest samples match their key exactly.
  const float e = 0.5 / 63.0;
  return all(greaterThanEqual(t.rgb, uKeyLow[stage] - e)) &&
         all(lessThanEqual(t.rgb, uKeyHigh[stage] + e));
}
void main() {
  vec4 diffuse = vDiffuse;
  vec4 spec = vSpecular;
  vec4 cur = diffuse;
)";

// Turns a stage argument into a GLSL vec4 expression. The complement is applied before the alpha
// replicate, so a texture argument of stage 0 with both flags becomes (vec4(1.0) - t0).aaaa. The
// result is a name, a parenthesised term or a swizzle, so Op can join it to others without adding
// parentheses.
std::string Arg(uint8_t a, int stage) {
  std::string base;
  switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    case D3DTA_TEXTURE: base = "t" + std::to_string(stage); break;
    case D3DTA_TFACTOR: base = "uFactor"; break;
    case D3DTA_SPECULAR: base = "spec"; break;
    // Any other selector reads the running colour, which in stage 0 is still the diffuse colour.
    default: base = "cur"; break;
  }
  if (a & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  if (a & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
  return base;
}

// Builds the text of one operation on whole vec4 values; the caller takes .rgb or .a of the
// result, so one table serves both colour and alpha. Operations whose sums or factors can leave
// the range 0 to 1 are clamped.
std::string Op(uint8_t op, const std::string& a1, const std::string& a2, int stage) {
  const std::string t = "t" + std::to_string(stage);
  auto sat = [](const std::string& e) { return "clamp(" + e + ", 0.0, 1.0)"; };
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE2X: return sat(a1 + " * " + a2 + " * 2.0");
    case D3DTOP_MODULATE4X: return sat(a1 + " * " + a2 + " * 4.0");
    case D3DTOP_ADD: return sat(a1 + " + " + a2);
    // An argument of 0.5 is neutral here: 0.7 and 0.5 give 0.7, while 0.7 and 0.2 give 0.4.
    case D3DTOP_ADDSIGNED: return sat(a1 + " + " + a2 + " - 0.5");
    case D3DTOP_ADDSIGNED2X: return sat("(" + a1 + " + " + a2 + " - 0.5) * 2.0");
    case D3DTOP_SUBTRACT: return sat(a1 + " - " + a2);
    // Adds without a hard limit: 0.5 and 0.5 give 0.75.
    case D3DTOP_ADDSMOOTH: return sat(a1 + " + " + a2 + " - " + a1 + " * " + a2);
    // mix returns its first operand at weight 0, so a2 is written first: an alpha of 1 shows a1
    // alone and an alpha of 0 shows a2 alone.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uFactor.a)";
    // The first argument is added at full weight because its colour is taken as already multiplied
    // by alpha; only the second is scaled.
    case D3DTOP_BLENDTEXTUREALPHAPM: return sat(a1 + " + " + a2 + " * (1.0 - " + t + ".a)");
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    default: return a1 + " * " + a2;  // modulate, and what this device does not know
  }
}

// Writes one block per active stage, then the alpha test, specular and fog. The order counts: the
// test sees the alpha the stages produced, specular is added on top of the textured colour, and
// fog covers both. Each block has its own braces so that c and a can be declared anew.
std::string FragmentSource(const ProgramKey& key) {
  std::string s = kFragmentHead;
  for (int i = 0; i < static_cast<int>(kDrawnTextureStages); ++i) {
    const StageKey& st = key.stages[i];
    if (st.colorOp == D3DTOP_DISABLE) break;  // the cascade ends at the first disabled stage
    const std::string n = std::to_string(i);
    s += "  {\n";
    // A select operation uses just one argument, so a texture named in the other does not count.
    // The two texture-alpha blends read the texture even when neither argument names it.
    auto reads = [](uint8_t op, uint8_t a1, uint8_t a2) {
      auto tex = [](uint8_t a) { return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
      if (op == D3DTOP_SELECTARG1) return tex(a1);
      if (op == D3DTOP_SELECTARG2) return tex(a2);
      return tex(a1) || tex(a2) || op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM;
    };
    // A stage without a texture passes its input on wherever it would have
    // read the texture, so untextured drawing keeps the vertex colours.
    const bool colorPass = !st.textured && reads(st.colorOp, st.colorArg1, st.colorArg2);
    // Colour and alpha are judged separately, so an untextured stage can pass its colour on and
    // still compute a new alpha.
    const bool alphaPass = !st.textured && reads(st.alphaOp, st.alphaArg1, st.alphaArg2);
    if (st.textured) {
      s += "    vec4 t" + n + " = texture(uTexture" + n + ", " +
           (st.coordIndex ? "vTexCoord1" : "vTexCoord") + ");\n";
      // Kind 1 tests the sampled colour against the key range in the uniforms; a discarded pixel
      // writes neither colour nor depth.
      if (st.colorKey == 1) s += "    if (Keyed(t" + n + ", " + n + ")) discard;\n";
      // The keyed copy marks keyed texels by alpha; the picture itself has none.
      if (st.colorKey == 2) s += "    if (t" + n + ".a < 0.5) discard;\n    t" + n + ".a = 1.0;\n";
    } else {
      s += "    vec4 t" + n + " = vec4(1.0);\n";
    }
    if (colorPass)
      s += "    vec3 c = cur.rgb;\n";
    else
      s += "    vec3 c = (" + Op(st.colorOp, Arg(st.colorArg1, i), Arg(st.colorArg2, i), i) + ").rgb;\n";
    // A disabled alpha operation keeps the running alpha while the stage's colour operation still
    // applies.
    if (st.alphaOp != D3DTOP_DISABLE && !alphaPass)
      s += "    float a = (" + Op(st.alphaOp, Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), i) + ").a;\n";
    else
      s += "    float a = cur.a;\n";
    // cur is replaced only after both parts are computed, so the alpha expression still reads the
    // previous stage's result.
    s += "    cur = vec4(c, a);\n  }\n";
  }
  static const char* kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
  // Alpha is rounded to a whole step of 255 before the comparison, so uAlphaRef is on the scale 0
  // to 255: an alpha of 0.5 becomes 128. Function 1 passes nothing and needs no comparison, and
  // values outside 1 to 7 add no test.
  if (key.alphaFunc >= 1 && key.alphaFunc <= 7) {
    if (key.alphaFunc == 1)
      s += "  discard;\n";
    else
      s += std::string("  if (!(floor(cur.a * 255.0 + 0.5) ") + kCompare[key.alphaFunc] +
           " uAlphaRef)) discard;\n";
  }
  // The sum is limited to 1 and alpha is left alone, so blending still uses the alpha that was
  // tested.
  if (key.specular) s += "  cur.rgb = min(cur.rgb + spec.rgb, vec3(1.0));\n";
  // Table fog works out its factor per pixel from the depth in vFog; the other kinds receive a
  // finished factor from the vertex shader. A factor of 1 keeps the colour and 0 gives pure fog:
  // with uFog.y = 100 and uFog.z = 0.0125, a depth of 60 gives 0.5.
  if (key.fog == FogKind::kTable)
    s += "  cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp((uFog.y - vFog) * uFog.z, 0.0, 1.0));\n";
  else if (key.fog != FogKind::kNone)
    s += "  cur.rgb = mix(uFogColor.rgb, cur.rgb, vFog);\n";
  s += "  fragColor = cur;\n}\n";
  return s;
}

// Returns 0 on failure after deleting the shader object, so the caller has to free only a non-zero
// result. The driver's log goes to error if one was given, cut to what the buffer holds.
GLuint Compile(GLenum type, const std::string& source, std::string* error) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) *error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

std::string ProgramKey::Bytes() const {
  std::string b;
  BytesInto(b);
  return b;
}

// Writes one byte per field in a fixed order, so equal keys give equal strings and struct padding
// plays no part. A new field that changes the shader text must be added here, or two different
// shaders would share one cache entry.
void ProgramKey::BytesInto(std::string& b) const {
  b.clear();
  b += static_cast<char>(vertex);
  b += static_cast<char>(specular);
  b += static_cast<char>(flat);
  b += static_cast<char>(fog);
  b += static_cast<char>(alphaFunc);
  for (const StageKey& s : stages) {
    // Each stage adds nine bytes after the five shared ones. Stages behind a disabled one count
    // too, so keys that differ only there get separate programs with the same text.
    for (uint8_t v : {s.colorOp, s.colorArg1, s.colorArg2, s.alphaOp, s.alphaArg1, s.alphaArg2,
                      s.coordIndex, s.textured, s.colorKey})
      b += static_cast<char>(v);
  }
}

// Deleting programs needs their GL context to be current, so the cache has to be destroyed before
// that context is.
ProgramCache::~ProgramCache() {
  for (auto& [bits, program] : programs_) glDeleteProgram(program.name);
}

// Returns the cached program for the key, or compiles and links it on first use. The cache owns
// the result. Null means that compiling or linking failed; failures are not remembered, so the
// next call with the same key tries again.
const Program* ProgramCache::Get(const ProgramKey& key, std::string* error) {
  // Every draw looks its program up: the key is built in a kept buffer so
  // that a lookup allocates nothing.
  key.BytesInto(lookup_);
  auto found = programs_.find(lookup_);
  if (found != programs_.end()) return &found->second;
  const std::string bytes = lookup_;

  // GLSL wants the version line ahead of all other code, so this header goes in front of both
  // sources. VERTEX and FOG carry the numeric values of the enums, which the #if lines in the
  // vertex source compare with; renumbering an enum means changing that text too.
  std::string header = "#version 450 core\n";
  header += "#define VERTEX " + std::to_string(static_cast<int>(key.vertex)) + "\n";
  header += "#define FOG " + std::to_string(static_cast<int>(key.fog)) + "\n";
  // SHADE becomes the word flat or nothing. Flat colours are taken from a single vertex of the
  // triangle instead of being interpolated.
  header += std::string("#define SHADE ") + (key.flat ? "flat\n" : "\n");
  GLuint vs = Compile(GL_VERTEX_SHADER, header + kVertexSource, error);
  // The fragment shader is not compiled once the vertex shader has failed, so error keeps the log
  // of the first failure.
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, header + FragmentSource(key), error) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return nullptr;
  }
  Program p;
  p.name = glCreateProgram();
  glAttachShader(p.name, vs);
  glAttachShader(p.name, fs);
  glLinkProgram(p.name);
  // Attached shaders are only marked for deletion and go away with the program, so the paths below
  // need not free them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p.name, sizeof log, nullptr, log);
    if (error) *error = log;
    glDeleteProgram(p.name);
    return nullptr;
  }
  // A uniform the shader does not use has location -1, which glUniform calls silently ignore.
  // Draws can therefore set uniforms without knowing which of them this key's shader kept.
  auto at = [&](const char* name) { return glGetUniformLocation(p.name, name); };
  p.matrix = at("uMatrix");
  p.screenToClip = at("uScreenToClip");
  p.pixelOffset = at("uPixelOffset");
  p.modelView = at("uModelView");
  p.normalMatrix = at("uNormalMatrix");
  p.material = at("uMaterial");
  p.power = at("uPower");
  p.ambient = at("uAmbient");
  p.lightCount = at("uLightCount");
  p.lights = at("uLights");
  p.fog = at("uFog");
  p.fogColor = at("uFogColor");
  p.alphaRef = at("uAlphaRef");
  p.factor = at("uFactor");
  p.samplers[0] = at("uTexture0");
  p.samplers[1] = at("uTexture1");
  // Each array element has its own location, so the key range of one stage can be set without
  // touching the other.
  p.keyLow[0] = at("uKeyLow[0]");
  p.keyLow[1] = at("uKeyLow[1]");
  p.keyHigh[0] = at("uKeyHigh[0]");
  p.keyHigh[1] = at("uKeyHigh[1]");
  // The program is stored only once it has linked, so each cache entry holds a usable name for the
  // destructor to delete.
  return &programs_.emplace(bytes, p).first->second;
}

}  // namespace plat
