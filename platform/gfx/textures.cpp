// Textures on the device: the formats it offers, stage bindings, stage states
// and the samplers that carry addressing and filters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

// Unlisted address values, like plain wrapping, end up as GL_REPEAT.
GLint AddressOf(uint32_t a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// A key value in the texture's format as 0..1 channels, the way GL samples it.
void KeyChannels(PixelLayout layout, uint32_t v, float out[3]) {
  const PixelFormat f = PixelFormatOf(layout);
  const uint32_t masks[3] = {f.rMask, f.gMask, f.bMask};
  for (int i = 0; i < 3; ++i) {
    const Channel c = ChannelOf(masks[i]);
    // Dividing by the channel's maximum puts a full field at 1.0: 31 of 31 gives 1.0 and 0 gives
    // 0.0. A channel the format lacks reads as 0 and avoids a division by zero.
    out[i] = c.max ? static_cast<float>((v & c.mask) >> c.shift) / static_cast<float>(c.max) : 0.0f;
  }
}

}  // namespace

HResult Device3D::EnumTextureFormats(std::vector<PixelFormat>& out) const {
  out = {PixelFormatOf(PixelLayout::kRgb565), PixelFormatOf(PixelLayout::kArgb1555),
         PixelFormatOf(PixelLayout::kArgb4444), PixelFormatOf(PixelLayout::kArgb8888)};
  return kOk;
}

// Null unbinds the stage. The pointer is stored without ownership, so a texture that goes away has
// to be cleared through ForgetTexture first.
HResult Device3D::SetTexture(uint32_t stage, Surface* texture) {
  if (stage >= kMaxTextureStages) return DDERR_INVALIDPARAMS;
  if (texture) {
    if (!texture->IsTexture()) return DDERR_INVALIDPARAMS;
    // Binding a lower level binds its whole chain, and GetTexture then returns the top level
    // rather than the surface passed in.
    texture = texture->TopLevel();
    if (texture->backend && texture->backend != gl_) return DDERR_INVALIDPARAMS;
    // A texture made without the driver gets its GPU copy on first use.
    if (!texture->glName)
      if (HResult hr = gl_->AllocateTexture(*texture); Failed(hr)) return hr;
  }
  textures_[stage] = texture;
  return kOk;
}

// One texture may sit on several stages, so the search goes on after the first match.
void Device3D::ForgetTexture(const Surface* texture) {
  for (Surface*& t : textures_)
    if (t == texture) t = nullptr;
}

HResult Device3D::GetTexture(uint32_t stage, Surface** out) const {
  if (stage >= kMaxTextureStages || !out) return DDERR_INVALIDPARAMS;
  *out = textures_[stage];
  return kOk;
}

// Values are stored as given, with no range check; BindTextures interprets them at draw time.
// State 0 is refused.
HResult Device3D::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= kMaxTextureStages || state == 0 || state >= kStageStateCount)
    return DDERR_INVALIDPARAMS;
  auto& st = stageStates_[stage];
  st[state] = value;
  // The combined address state sets both directions.
  if (state == D3DTSS_ADDRESS) st[D3DTSS_ADDRESSU] = st[D3DTSS_ADDRESSV] = value;
  return kOk;
}

HResult Device3D::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const {
  if (stage >= kMaxTextureStages || state == 0 || state >= kStageStateCount || !value)
    return DDERR_INVALIDPARAMS;
  *value = stageStates_[stage][state];
  return kOk;
}

// Fills the program key and sets the GL bindings to match, stage by stage. An error returns at
// once, leaving the earlier stages bound and the key partly filled.
HResult Device3D::BindTextures(ProgramKey& key) {
  for (uint32_t i = 0; i < kDrawnTextureStages; ++i) {
    const auto& st = stageStates_[i];
    StageKey& k = key.stages[i];
    k.colorOp = static_cast<uint8_t>(st[D3DTSS_COLOROP]);
    // The first disabled stage ends the chain. Entries of the key after it keep what the caller
    // put there.
    if (k.colorOp == D3DTOP_DISABLE) break;
    k.colorArg1 = static_cast<uint8_t>(st[D3DTSS_COLORARG1]);
    k.colorArg2 = static_cast<uint8_t>(st[D3DTSS_COLORARG2]);
    k.alphaOp = static_cast<uint8_t>(st[D3DTSS_ALPHAOP]);
    k.alphaArg1 = static_cast<uint8_t>(st[D3DTSS_ALPHAARG1]);
    k.alphaArg2 = static_cast<uint8_t>(st[D3DTSS_ALPHAARG2]);
    Surface* tex = textures_[i];
    // A stage without a texture still records its operations and arguments, but leaves the
    // textured mark as the caller set it.
    if (!tex) continue;
    if (tex->IsLost()) return DDERR_SURFACELOST;
    if (tex->IsLocked()) return DDERR_SURFACEBUSY;
    k.textured = 1;
    k.coordIndex = st[D3DTSS_TEXCOORDINDEX] == 1 ? 1 : 0;  // two pairs reach the shader
    k.colorKey = states_[D3DRENDERSTATE_COLORKEYENABLE] && tex->HasSourceKey() ? 1 : 0;
    GLuint name = tex->glName;
    // Filtered keyed textures without alpha draw from their keyed copy.
    const bool filtered = st[D3DTSS_MAGFILTER] != D3DTFG_POINT || st[D3DTSS_MINFILTER] != D3DTFN_POINT;
    // Filtering blends keyed texels with their neighbours, and the blend can fall outside the
    // key's range. The value 2 marks a stage bound to the keyed copy; point-sampled textures and
    // formats with alpha stay at 1.
    if (k.colorKey && filtered && PixelFormatOf(tex->Layout()).aMask == 0) {
      if (HResult hr = gl_->KeyedTexture(*tex, &name); Failed(hr)) return hr;
      k.colorKey = 2;
    }
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLuint sampler = samplers_[i];
    // A sampler object overrides the texture's own parameters, so one texture can be bound to two
    // stages with different filters.
    glBindSampler(i, sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressOf(st[D3DTSS_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressOf(st[D3DTSS_ADDRESSV]));
    const uint32_t b = st[D3DTSS_BORDERCOLOR];
    // The state packs alpha in the top byte while GL wants red first: 0x80FF0000 becomes 1, 0, 0
    // and about 0.5.
    const float border[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f,
                             (b & 0xFF) / 255.0f, ((b >> 24) & 0xFF) / 255.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    const bool magLinear = st[D3DTSS_MAGFILTER] != D3DTFG_POINT;
    const bool minLinear = st[D3DTSS_MINFILTER] != D3DTFN_POINT;
    // One level, or no mip filter: the top level only.
    const uint32_t mip = tex->MipLevelCount() > 1 ? st[D3DTSS_MIPFILTER] : D3DTFP_NONE;
    // GL folds two choices into one value: the first word filters within a level, the last between
    // levels. Linear minifying with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST.
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTFP_POINT) minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == D3DTFP_LINEAR) minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    float bias = 0;
    // The state holds the bits of a float, so they are copied rather than converted. NaN would
    // pass through the clamp, and infinities also become 0 instead of the nearest limit.
    std::memcpy(&bias, &st[D3DTSS_MIPMAPLODBIAS], 4);
    if (!std::isfinite(bias)) bias = 0;
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::clamp(bias, -16.0f, 16.0f));
    // The largest level allowed is a lower bound on GL's level of detail: with 2, levels 0 and 1
    // are not used.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(st[D3DTSS_MAXMIPLEVEL]));
  }
  return kOk;
}

// Must run with the program current, as glUniform calls act on the current one. Sampler i reads
// texture unit i, matching the units BindTextures fills.
void Device3D::SetKeyUniforms(const Program& program) const {
  for (uint32_t i = 0; i < kDrawnTextureStages; ++i) {
    glUniform1i(program.samplers[i], static_cast<GLint>(i));
    const Surface* tex = textures_[i];
    // Key uniforms of stages without a key keep their old values.
    if (!tex || !tex->HasSourceKey()) continue;
    float low[3], high[3];
    // Both limits are converted through the texture's own layout, so they are on the same scale as
    // the sampled colour.
    KeyChannels(tex->Layout(), tex->SourceKey().low, low);
    KeyChannels(tex->Layout(), tex->SourceKey().high, high);
    glUniform3fv(program.keyLow[i], 1, low);
    glUniform3fv(program.keyHigh[i], 1, high);
  }
}

}  // namespace plat
