#pragma once

#include <string>

#include "front/window/GlApi.h"

struct SDL_Surface;

namespace front::window {

// A linear-filtered, edge-clamped texture of an RGBA32 surface (rows may be padded).
GLuint UploadRgbaTexture(const SDL_Surface* rgba);

// A linked vertex + fragment shader pair. Construction throws std::runtime_error with
// the driver's log when a stage does not compile or the pair does not link: shaders are
// part of this program, so a failure is a bug to report loudly, not a state to run in.
class GlProgram {
public:
    GlProgram(const char* vertexSource, const char* fragmentSource, const std::string& name);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    GLuint id() const { return id_; }
    void Use() const { glUseProgram(id_); }
    // -1 for a uniform the compiler optimised away, which glUniform* ignores.
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }

private:
    GLuint id_ = 0;
};

}  // namespace front::window
