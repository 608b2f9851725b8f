#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/MeshRenderer.h"

namespace front::window {

struct MeshVertex {
    engine::Vector3 position;
    engine::Vector3 normal;
};

// Triangle lists of the shapes a MeshRenderer can show, each fitting the unit cube
// around the origin (a MeshRenderer's center and size then place and stretch it): a
// box, a sphere of diameter 1, a cylinder of diameter 1 and height 1 along y.
//
// Every triangle is wound so that the cross product of its first two edges points out
// of the shape. In our left-handed world, seen through the camera's matrices, that is
// clockwise on screen, hence glFrontFace(GL_CW) with back faces culled.
class ShapeMesh {
public:
    static std::vector<MeshVertex> Build(engine::MeshRenderer::Shape shape);
    static std::vector<MeshVertex> Box();
    static std::vector<MeshVertex> Sphere(int slices = 24, int stacks = 12);
    static std::vector<MeshVertex> Cylinder(int slices = 24);
};

}  // namespace front::window
