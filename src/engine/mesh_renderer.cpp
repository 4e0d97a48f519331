#include "engine/mesh_renderer.h"

#include "engine/fields.h"

namespace cc {

void MeshRenderer::Fields(FieldVisitor& f) { f("mesh", mesh); }

}  // namespace cc
