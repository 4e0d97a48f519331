/*
 * Holds the GLSL sources as string constants, with a helper that turns one source into several
 * programs by adding a define. Vertex and fragment stages meet through their `out` and `in` names,
 * and the numbered attribute locations must match the vertex layouts bound for drawing. PICTURE
 * changes both mesh stages, so a textured mesh program needs it in both; UNSHADOWED matters to the
 * mesh fragment stage alone, GLYPHS and PICTURES to the canvas fragment stage alone. Mesh light is
 * computed per vertex, then shadowed and converted for display per pixel.
 */
#pragma once
// The renderer's GLSL 3.30 programs. Lighting runs in linear light and is written out as sRGB by
// the shader itself; the canvas is painted in sRGB as its pictures are.

#include <string>

namespace cc::gl {

/// `source` with `#define NAME` after its first line (the #version): the variant of a program
/// that takes the path under #ifdef NAME.
inline std::string withDefine(const char* source, const char* name) {
  // Works on a copy, so the constant stays unchanged and one source can give several variants.
  std::string s = source;
  // GLSL wants #version ahead of other directives, so the define goes just past the first newline.
  // "#version 330 core" is 17 characters, which puts the newline at index 17 and the insertion at
  // 18. The source must have that newline: without one, npos + 1 wraps to 0 and the define would
  // land in front.
  const size_t line = s.find('\n') + 1;
  // The define has no value, so it suits #ifdef but not a comparison. Applied twice, the later
  // define lands above the earlier one, which makes no difference to plain flags.
  return s.insert(line, std::string("#define ") + name + "\n");
}

// Instanced meshes. A cat's legs swing about their hips and its body bobs with the pose; a
// sitting cat drops its rear and folds its back legs.
inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aPart;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iPose;
uniform mat4 uViewProjection;
uniform mat4 uSun;
uniform vec3 uToSun;
// Soft vertex-normal shading: the light is worked out at the corners and blended across the
// face, the sun's share apart so the fragment shader can shade it where the shadow falls. With
// multisampling the software rasteriser runs the fragment shader for every sample, so what it
// does not have to do counts four times.
out vec3 vSunLit;
out vec3 vAmbient;
out float vAlpha;
// Where the point falls in the shadow map (0 to 1 across it, and its depth there). The sun's
// projection is parallel, so the divide is exact here and the value varies linearly across a face:
// three values to carry, not four, and no divide for every pixel.
out vec3 vShadow;
#ifdef PICTURE
// The mesh's picture, laid from above on the faces that look up (the ground's colours).
uniform vec4 uPictureArea;
out vec2 vPictureUv;
out float vPictured;
#endif
void main() {
  vec3 p = aPosition;
  vec3 n = aNormal;
  int part = int(aPart.x + 0.5);
  if (part >= 1 && part <= 4) {
    float front = part <= 2 ? 1.0 : -1.0;
    float diagonal = (part == 1 || part == 4) ? 1.0 : -1.0;
    float a = sin(iPose.x) * iPose.y * diagonal;
    vec2 pivot = vec2(aPart.y, 0.015 * front);
    vec2 q = vec2(p.y, p.z) - pivot;
    float c = cos(a), s = sin(a);
    q = vec2(c * q.x - s * q.y, s * q.x + c * q.y);
    p.y = q.x + pivot.x;
    p.z = q.y + pivot.y;
    n = vec3(n.x, c * n.y - s * n.z, s * n.y + c * n.z);
    if (front < 0.0) p.y = mix(p.y, aPart.y - (aPart.y - p.y) * 0.35, iPose.w);
  }
  if (part == 5) {
    float sway = sin(iPose.x * 0.5) * 0.25 + 0.1 * sin(iPose.x * 0.13 + 1.0);
    float dz = p.z + 0.024;
    p.x += sway * dz * -1.5;
  }
  if (part >= 1) {
    p.y += abs(sin(iPose.x)) * iPose.z;
    if (part >= 5) p.y -= iPose.w * 0.011 * clamp(-p.z / 0.03 + 0.3, 0.0, 1.0);
  }
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(p, 1.0);
  vec3 normal = normalize(mat3(model) * n);
  vec4 color = aColor * iColor;
  float wrap = clamp((dot(normal, uToSun) + 0.35) / 1.35, 0.0, 1.0);
  vec3 sun = vec3(1.0, 0.93, 0.8) * 1.05;
  vec3 sky = vec3(0.52, 0.68, 0.9);
  vec3 bounce = vec3(0.62, 0.5, 0.34);
  vSunLit = color.rgb * sun * wrap;
  vAmbient = color.rgb * mix(bounce, sky, normal.y * 0.5 + 0.5) * 0.55;
  vAlpha = color.a;
  vec4 sunClip = uSun * world;
  vShadow = sunClip.xyz / sunClip.w * 0.5 + 0.5;
#ifdef PICTURE
  vPictureUv = (aPosition.xz - uPictureArea.xy) / uPictureArea.zw;
  vPictured = step(0.5, aNormal.y);
#endif
  gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vSunLit;
in vec3 vAmbient;
in float vAlpha;
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
#ifdef PICTURE
uniform sampler2D uPicture;
in vec2 vPictureUv;
in float vPictured;
#endif
out vec4 fragColor;
// UNSHADOWED: the variant for frames without a shadow map and meshes no shadow reaches. The
// software rasteriser runs both sides of any branch, so leaving the map's reads out of the
// program is the only way to spare them.
float sunlight() {
#ifdef UNSHADOWED
  return 1.0;
#else
  vec3 s = vShadow;
  if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
  // Two bilinear compares a texel and a half apart across the diagonals' middle: together a
  // smooth 3 x 3 percentage-closer filter, about a pixel and a half wide at the high map's size.
  // The software rasteriser pays for every texel read on every sample, so no more taps than that.
  vec2 o = vec2(0.75, -0.75) * uShadowTexel;
  float z = s.z - 0.0015;
  return 0.5 * (texture(uShadowMap, vec3(s.xy + o, z)) + texture(uShadowMap, vec3(s.xy - o, z)));
#endif
}
// Linear light to the display's gamma 2.2: three square roots fitted to the power curve (within
// half a step of 8 bits), far cheaper than pow() on a software rasteriser.
vec3 toDisplay(vec3 c) {
  vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
  return 0.86218 * s1 + 0.22089 * s2 - 0.05761 * s3 - 0.02559 * c;
}
void main() {
  vec3 lit = vSunLit * mix(0.35, 1.0, sunlight()) + vAmbient;
#ifdef PICTURE
  lit *= mix(vec3(1.0), texture(uPicture, vPictureUv).rgb, vPictured);
#endif
  fragColor = vec4(clamp(toDisplay(max(lit, vec3(0.0))), 0.0, 1.0), vAlpha);
}
)";

// For depth-only drawing: it writes no colour, and the depth comes from the rasterised position.
// It reads no inputs, so a vertex stage with outputs of its own can still link with it.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// The sky behind everything: a full-screen triangle from top colour to horizon colour.
inline constexpr const char* kSkyVertex = R"(#version 330 core
out float vHeight;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vHeight = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";
// These colours are already display values, so they skip the conversion the meshes get. vHeight
// runs from 0 at the bottom of the screen to 1 at the top: up to 0.2 the sky is pure horizon
// colour, and at 0.6 it is an even mix of the two.
inline constexpr const char* kSkyFragment = R"(#version 330 core
in float vHeight;
out vec4 fragColor;
void main() {
  vec3 top = vec3(0.557, 0.816, 0.961), horizon = vec3(0.851, 0.949, 1.0);
  fragColor = vec4(mix(horizon, top, smoothstep(0.2, 1.0, vHeight)), 1.0);
}
)";

// Round billboards facing the camera.
inline constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPlace;
layout(location = 2) in vec4 iColor;
uniform mat4 uView;
uniform mat4 uProjection;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec4 view = uView * vec4(iPlace.xyz, 1.0);
  view.xy += aCorner * iPlace.w * 0.5;
  vCorner = aCorner;
  vColor = iColor;
  gl_Position = uProjection * view;
}
)";
// The discard cuts the square billboard to a disc: a corner at (1, 1) has r = 1.41 and is dropped.
// Brightness falls from 1.05 at the centre to 0.75 at the rim, giving a rounded look. The colour
// is taken as linear and gets its gamma here; alpha is not converted.
inline constexpr const char* kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  if (r > 1.0) discard;
  vec3 c = vColor.rgb * (1.05 - 0.3 * r);
  fragColor = vec4(pow(c, vec3(1.0 / 2.2)), vColor.a * smoothstep(1.0, 0.8, r));
}
)";

// The canvas: pictures (with fill, dissolve and a grey look) and distance-field glyphs.
inline constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aLocal;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aParams;
uniform vec2 uViewport;
// The picture's texture coordinates to its upload's (a halved upload may pad an odd side).
uniform vec2 uUvScale;
out vec2 vUv;
out vec2 vLocal;
out vec4 vColor;
out vec4 vParams;
void main() {
  vUv = int(aParams.x + 0.5) == 1 ? aUv : aUv * uUvScale;
  vLocal = aLocal;
  vColor = aColor;
  vParams = aParams;
  gl_Position = vec4(aPosition / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";
inline constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec2 vLocal;
in vec4 vColor;
in vec4 vParams;
uniform sampler2D uPicture;
uniform sampler2D uGlyphs;
uniform int uHasPicture;
// 1 for runs holding a radial fill or a dissolve. A condition the same for every pixel is a real
// jump on the software rasteriser, where one that varies runs both ways for every pixel.
uniform int uSpecial;
out vec4 fragColor;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), f.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), f.x), f.y);
}
// GLYPHS and PICTURES: the variants for runs of only glyphs or only pictures, each without the
// other's texture reads (the software rasteriser would run both for every pixel).
void main() {
  int mode = int(vParams.x + 0.5);
#ifndef PICTURES
#ifndef GLYPHS
  if (mode == 1)
#endif
  {
    // Texels hold 180 on the outline and fall 30 per atlas pixel outward.
    float d = (texture(uGlyphs, vUv).a * 255.0 - 180.0) / 30.0;
    float aa = max(fwidth(d), 1e-3);
    float fill = clamp(d / aa + 0.5, 0.0, 1.0);
    float edge = clamp((d + vParams.z) / aa + 0.5, 0.0, 1.0);
    vec3 ink = vec3(0.176, 0.192, 0.259);
    fragColor = vec4(mix(ink, vColor.rgb, fill), edge * vColor.a);
    return;
  }
#endif
#ifndef GLYPHS
  vec4 c = vColor;
  if (uHasPicture != 0 && vUv.x >= 0.0) c *= texture(uPicture, vUv);
  float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  c.rgb = mix(vec3(grey * 0.55 + 0.36), c.rgb, vParams.w);
  if (uSpecial == 0) {
    fragColor = c;
    return;
  }
  if (mode == 2) {
    vec2 v = vLocal - 0.5;
    float turn = fract(atan(v.x, v.y) / 6.2831853 + 1.0);
    if (turn > vParams.z) discard;
  }
  if (vParams.y > 0.0) {
    // The dissolve: a noise threshold eats the picture as the fade amount rises, with a warm rim.
    float n = noise(vLocal * 14.0) * 0.7 + noise(vLocal * 41.0) * 0.3;
    float cut = vParams.y * 1.1 - 0.05;
    if (n < cut) discard;
    c.rgb = mix(vec3(1.0, 0.86, 0.45), c.rgb, smoothstep(cut, cut + 0.06, n));
  }
  fragColor = c;
#endif
}
)";

}  // namespace cc::gl
