#include "engine/mesh_renderer.h"

#include "engine/fields.h"

namespace cc {

void MeshRenderer::Fields(FieldVisitor& f) {
  // Shown by name only: an asset is not set from a dump or a setting.
  std::string name = mesh ? mesh->name : "";
  f("mesh", name);
}

}  // namespace cc
