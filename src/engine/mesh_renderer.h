#pragma once
// What a 3D object looks like: a mesh asset the scene made (a cube, a cat look) and a tint. The
// window's renderer draws it; headless runs only keep it. Dumps show the mesh by its name.

#include <string>

#include "engine/assets.h"

#include <glm/glm.hpp>

#include "engine/scene.h"

namespace cc {

class MeshRenderer : public Component {
  CC_COMPONENT(MeshRenderer)
 public:
  MeshHandle mesh;        ///< shared with every object of the same look; null draws nothing
  glm::vec4 color{1.0f};  ///< red, green, blue, alpha; 0 to 1; multiplies the mesh's colours
  /// Drawn into the sun's shadow map. Off for what only receives shadows (the ground, the field
  /// round the yard), which keeps the shadow pass to the things that stand in the yard.
  bool castShadows = true;
  /// Shaded with the sun's shadow map. Off for what no shadow can reach (the scenery past the
  /// yard): its pixels skip reading the map, the dearest part of shading them.
  bool receiveShadows = true;
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
