#pragma once

#include "front/window/GlApi.h"
#include "front/window/GlProgram.h"
#include "front/window/Letterbox.h"

namespace front::window {

// Blurs what has been drawn so far inside the viewport of a multisampled frame: the
// scene behind a popup. The picture is resolved, halved twice by linear blits (each an
// average of 2 x 2 pixels), blurred at that quarter size by a separable Gaussian and
// drawn back stretched. Filtering a sixteenth of the pixels is what keeps it cheap on
// the software renderer, and a blurred picture loses nothing by being stretched. The
// quarter-size images are made on first use and kept for the viewport's size.
class BackdropBlur {
public:
    BackdropBlur();
    ~BackdropBlur();
    BackdropBlur(const BackdropBlur&) = delete;
    BackdropBlur& operator=(const BackdropBlur&) = delete;

    // `frame` is the framebuffer drawn into, `resolved` a single-sampled one of the same
    // size used as scratch. Leaves `frame` bound with the viewport on `viewport`, the
    // scissor test off and blending off.
    void Apply(GLuint frame, GLuint resolved, const Viewport& viewport);

private:
    struct Level {
        GLuint framebuffer = 0, texture = 0;
        int width = 0, height = 0;
    };
    static void Fit(Level& level, int width, int height);
    static void Release(Level& level);
    void Pass(const Level& from, const Level& to, float stepU, float stepV);

    GlProgram program_;
    GLuint vao_ = 0;  // empty: the triangle comes from the vertex index
    GLint uImage_, uStep_, uCopy_;
    Level half_, quarter_, spare_;
};

}  // namespace front::window
