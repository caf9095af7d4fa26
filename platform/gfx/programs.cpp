// The GLSL programs that stand in for the fixed-function pipeline, one per
// combination of the states that change the shader code.
#include <string>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

const char* kVertexSource = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTexCoord;
uniform mat4 uMatrix;
uniform vec4 uScreenToClip;
uniform vec2 uPixelOffset;
SHADE out vec4 vDiffuse;
SHADE out vec4 vSpecular;
out vec2 vTexCoord;
void main() {
#if TRANSFORMED
  // Screen records: x, y in pixels, z in 0..1, w holding 1/w.
  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
  vec2 ndc = aPosition.xy * uScreenToClip.xy + uScreenToClip.zw;
  gl_Position = vec4(ndc * w, aPosition.z * w, w);
#else
  gl_Position = uMatrix * vec4(aPosition.xyz, 1.0);
#endif
  // Pixel centres sit on whole coordinates in the classic convention.
  gl_Position.xy += uPixelOffset * gl_Position.w;
  vDiffuse = aDiffuse;
  vSpecular = aSpecular;
  vTexCoord = aTexCoord;
}
)";

const char* kFragmentSource = R"(
SHADE in vec4 vDiffuse;
SHADE in vec4 vSpecular;
in vec2 vTexCoord;
out vec4 fragColor;
void main() {
  vec4 color = vDiffuse;
#if SPECULAR
  color.rgb = min(color.rgb + vSpecular.rgb, vec3(1.0));
#endif
  fragColor = color;
}
)";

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

ProgramCache::~ProgramCache() {
  for (auto& [bits, program] : programs_) glDeleteProgram(program.name);
}

const Program* ProgramCache::Get(const ProgramKey& key, std::string* error) {
  auto found = programs_.find(key.Bits());
  if (found != programs_.end()) return &found->second;

  std::string header = "#version 450 core\n";
  header += std::string("#define TRANSFORMED ") + (key.transformed ? "1\n" : "0\n");
  header += std::string("#define SPECULAR ") + (key.specular ? "1\n" : "0\n");
  header += std::string("#define SHADE ") + (key.flat ? "flat\n" : "\n");
  GLuint vs = Compile(GL_VERTEX_SHADER, header + kVertexSource, error);
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, header + kFragmentSource, error) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return nullptr;
  }
  Program p;
  p.name = glCreateProgram();
  glAttachShader(p.name, vs);
  glAttachShader(p.name, fs);
  glLinkProgram(p.name);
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
  p.matrix = glGetUniformLocation(p.name, "uMatrix");
  p.screenToClip = glGetUniformLocation(p.name, "uScreenToClip");
  p.pixelOffset = glGetUniformLocation(p.name, "uPixelOffset");
  return &programs_.emplace(key.Bits(), p).first->second;
}

}  // namespace plat
