/*
 * Softens the part of a multisampled frame inside a viewport, in place. Apply sizes three images
 * through Fit, shrinks the viewport's picture into them by blits, has Pass bounce it between two
 * quarter-size images, one axis at a time, and draws the result back over the frame. A single
 * shader program does both the blurring and the final stretch, switched by a uniform. The OpenGL
 * context has to be current from construction to destruction.
 */
#include "front/window/BackdropBlur.h"

#include <algorithm>

#include "front/window/RenderStyle.h"

namespace front::window {

namespace {

// One triangle that covers the viewport, texture coordinates 0..1 across it.
constexpr const char* kVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A 9-texel Gaussian in 5 fetches: each off-centre fetch lands between two texels at
// the point where linear filtering weighs them as the kernel does.
constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uImage;
uniform vec2 uStep;  // one texel along the pass's axis, in texture coordinates
uniform bool uCopy;  // the last pass only stretches the blurred picture back
out vec4 fragColor;
void main() {
    if (uCopy) {
        fragColor = vec4(texture(uImage, vUv).rgb, 1.0);
        return;
    }
    vec2 near = uStep * 1.3846153846;
    vec2 far = uStep * 3.2307692308;
    vec3 c = texture(uImage, vUv).rgb * 0.2270270270;
    c += (texture(uImage, vUv + near).rgb + texture(uImage, vUv - near).rgb) * 0.3162162162;
    c += (texture(uImage, vUv + far).rgb + texture(uImage, vUv - far).rgb) * 0.0702702703;
    fragColor = vec4(c, 1.0);
}
)";

}  // namespace

BackdropBlur::BackdropBlur() : program_(kVertex, kFragment, "backdrop blur") {
    uImage_ = program_.Uniform("uImage");
    uStep_ = program_.Uniform("uStep");
    uCopy_ = program_.Uniform("uCopy");
    // The core profile draws nothing without a bound vertex array, even when the shader reads no
    // attributes.
    glGenVertexArrays(1, &vao_);
}

BackdropBlur::~BackdropBlur() {
    Release(half_);
    Release(quarter_);
    Release(spare_);
    glDeleteVertexArrays(1, &vao_);
}

// Resetting the level to zeros makes it count as never made, so a second release does nothing.
void BackdropBlur::Release(Level& level) {
    if (level.framebuffer != 0) glDeleteFramebuffers(1, &level.framebuffer);
    if (level.texture != 0) glDeleteTextures(1, &level.texture);
    level = {};
}

// A new size gives the existing texture new storage and keeps its name. The texture and
// framebuffer stay bound on return, so callers bind their own targets afterwards.
void BackdropBlur::Fit(Level& level, int width, int height) {
    if (level.framebuffer != 0 && level.width == width && level.height == height) return;
    if (level.framebuffer == 0) {
        glGenFramebuffers(1, &level.framebuffer);
        glGenTextures(1, &level.texture);
    }
    glBindTexture(GL_TEXTURE_2D, level.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, which this texture lacks; the blur's
    // off-centre fetches also depend on linear filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamped, so nothing from beyond the screen's edge (the bars) bleeds in.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, level.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, level.texture, 0);
    level.width = width;
    level.height = height;
}

// The two levels must differ, as sampling a texture while drawing into it is undefined. The
// program, vertex array, texture unit and uCopy are set beforehand by Apply.
void BackdropBlur::Pass(const Level& from, const Level& to, float stepU, float stepV) {
    glBindFramebuffer(GL_FRAMEBUFFER, to.framebuffer);
    glViewport(0, 0, to.width, to.height);
    glBindTexture(GL_TEXTURE_2D, from.texture);
    glUniform2f(uStep_, stepU, stepV);
    // Vertex indices 0, 1 and 2 give the clip positions (-1,-1), (3,-1) and (-1,3); clipping cuts
    // that down to the viewport.
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void BackdropBlur::Apply(GLuint frame, GLuint resolved, const Viewport& vp) {
    // Halves round up and stay at least 1, so no image is empty: a width of 5 gives 3, then 2.
    const int halfWidth = std::max(1, (vp.width + 1) / 2), halfHeight = std::max(1, (vp.height + 1) / 2);
    const int quarterWidth = std::max(1, (halfWidth + 1) / 2), quarterHeight = std::max(1, (halfHeight + 1) / 2);
    Fit(half_, halfWidth, halfHeight);
    Fit(quarter_, quarterWidth, quarterHeight);
    Fit(spare_, quarterWidth, quarterHeight);

    // Blits obey the scissor; these copy whole images.
    glDisable(GL_SCISSOR_TEST);
    const int x1 = vp.x + vp.width, y1 = vp.y + vp.height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
    // Resolving samples cannot scale at the same time, so the viewport is first copied at its own
    // size.
    glBlitFramebuffer(vp.x, vp.y, x1, y1, vp.x, vp.y, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, half_.framebuffer);
    // From here on the picture starts at 0,0, without the viewport's offset.
    glBlitFramebuffer(vp.x, vp.y, x1, y1, 0, 0, halfWidth, halfHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, half_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, quarter_.framebuffer);
    glBlitFramebuffer(0, 0, halfWidth, halfHeight, 0, 0, quarterWidth, quarterHeight, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);

    program_.Use();
    glBindVertexArray(vao_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(uImage_, 0);
    glUniform1i(uCopy_, 0);
    const float du = 1.0f / static_cast<float>(quarterWidth), dv = 1.0f / static_cast<float>(quarterHeight);
    for (int i = 0; i < RenderStyle::kBackdropBlurPasses; ++i) {
        // Across into spare_, then down back into quarter_: each round ends in the image the final
        // draw reads.
        Pass(quarter_, spare_, du, 0);
        Pass(spare_, quarter_, 0, dv);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glBindTexture(GL_TEXTURE_2D, quarter_.texture);
    glUniform1i(uCopy_, 1);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
}

}  // namespace front::window
