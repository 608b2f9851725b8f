#pragma once

// OpenGL 3.3 core entry points. Mesa's libGL (through glvnd) exports every core
// function, so linking it is enough and no loader is needed. Include this header, and
// never <GL/gl.h>, in the window front end so the two sets of declarations never meet.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
