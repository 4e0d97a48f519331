#pragma once
// What a 3D object looks like: the name of a mesh the scene's procedural mesh set makes (a cube,
// a cat look) and its colour. The window's renderer draws it; headless runs only keep it.

#include <string>

#include <glm/glm.hpp>

#include "engine/scene.h"

namespace cc {

class MeshRenderer : public Component {
  CC_COMPONENT(MeshRenderer)
 public:
  std::string mesh;
  glm::vec4 color{1.0f};  ///< red, green, blue, alpha; 0 to 1
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
