/*
 * Maps points between the world and the screen, and builds the matrices that make a renderer agree
 * with that mapping. A camera enters its runtime's list on waking and leaves it on destruction,
 * and main() picks from that list. The projections share the field of view and the screen's
 * aspect, so a change to one formula has to be made in the others too.
 */
#include "engine/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

#include "engine/fields.h"
#include "engine/runtime.h"
#include "platform/application.h"

namespace cc {

namespace {

/// The cameras of one runtime, so tests and runs never share them.
struct CameraList : System {
  explicit CameraList(Runtime&) {}
  std::vector<Camera*> cameras;  // in the order they woke; each leaves in its OnDestroy
};

CameraList& cameraList() { return Runtime::current().system<CameraList>(); }

// Cast before dividing: in whole numbers 1080 / 1920 would be 0.
float aspect() { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

}  // namespace

// --- Camera

Camera* Camera::main() {
  for (Camera* camera : cameraList().cameras)
    if (camera->isActiveAndEnabled()) return camera;
  return nullptr;
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
  const glm::vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  const float x = local.x / (local.z * tanHalf * aspect());
  // At 60 degrees tanHalf is 0.577, so a point 1 m up and 2 m ahead gets y = 0.866 and lands at
  // pixel 1791 of 1920.
  const float y = local.y / (local.z * tanHalf);
  return {(x + 1.0f) * 0.5f * static_cast<float>(Screen::width()),
          (y + 1.0f) * 0.5f * static_cast<float>(Screen::height()), local.z};
}

Ray Camera::ScreenPointToRay(glm::vec2 pixel) const {
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  const float x = pixel.x / static_cast<float>(Screen::width()) * 2.0f - 1.0f;
  const float y = pixel.y / static_cast<float>(Screen::height()) * 2.0f - 1.0f;
  const glm::vec3 local(x * tanHalf * aspect(), y * tanHalf, 1.0f);  // a point at depth 1
  const glm::quat rotation = transform().rotation();
  // Since local has depth 1, scaling it by nearClip puts the origin on the near plane.
  return {transform().position() + rotation * (local * nearClip), glm::normalize(rotation * local)};
}

glm::mat4 Camera::worldToCameraMatrix() const {
  const glm::mat4 toLocal = glm::mat4_cast(glm::inverse(transform().rotation())) *
                            glm::translate(glm::mat4(1.0f), -transform().position());
  // glm::perspective looks down -Z, so z is flipped last: a point 2 m ahead ends at z = -2.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * toLocal;
}

glm::mat4 Camera::projectionMatrix() const {
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClip, farClip);
}

void Camera::Fields(FieldVisitor& f) {
  f("fieldOfView", fieldOfView);
  f("nearClip", nearClip);
  f("farClip", farClip);
}

void Camera::Awake() { cameraList().cameras.push_back(this); }

// The list holds bare pointers, so main() would read a dead camera if this entry stayed.
void Camera::OnDestroy() { std::erase(cameraList().cameras, this); }

}  // namespace cc
