#include "engine/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/fields.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "platform/application.h"

namespace cc {

namespace {

/// The cameras and the pointer of one runtime, so tests and runs never share them.
struct ScreenInput : System {
  explicit ScreenInput(Runtime&) {}
  std::vector<Camera*> cameras;     // in the order they woke; each leaves in its OnDestroy
  uint64_t downFrame = UINT64_MAX;  // the frame during which the pointer counts as just pressed
  bool held = false;
  glm::vec2 position{0.0f};
};

ScreenInput& screenInput() { return Runtime::current().system<ScreenInput>(); }

float aspect() { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

void tap(GameObject& object) {
  for (size_t i = 0; i < object.components().size(); ++i) {
    if (object.destroying() || !object.activeInHierarchy()) return;
    Component& c = *object.components()[i];
    if (c.isActiveAndEnabled()) c.OnTap();
  }
}

}  // namespace

// --- Camera

Camera* Camera::main() {
  for (Camera* camera : screenInput().cameras)
    if (camera->isActiveAndEnabled()) return camera;
  return nullptr;
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
  const glm::vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  const float x = local.x / (local.z * tanHalf * aspect());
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
  return {transform().position() + rotation * (local * nearClip), glm::normalize(rotation * local)};
}

glm::mat4 Camera::worldToCameraMatrix() const {
  const glm::mat4 toLocal = glm::mat4_cast(glm::inverse(transform().rotation())) *
                            glm::translate(glm::mat4(1.0f), -transform().position());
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

void Camera::Awake() { screenInput().cameras.push_back(this); }

void Camera::OnDestroy() { std::erase(screenInput().cameras, this); }

// --- Input

bool Input::Tap(glm::vec2 screenPixel) {
  Camera* camera = Camera::main();
  if (!camera) return false;
  const Ray ray = camera->ScreenPointToRay(screenPixel);
  PhysicsWorld& physics = Runtime::current().system<PhysicsWorld>();
  // The player taps what was drawn, which is where the transforms are, not where the last step was.
  physics.SyncTransforms();
  const std::optional<RaycastHit> hit = physics.Raycast(ray.origin, ray.direction, camera->farClip);
  if (!hit) return false;
  GameObject* object = hit->object.get();
  Rigidbody* mover = hit->rigidbody.get();
  tap(*object);
  if (mover && &mover->gameObject() != object) tap(mover->gameObject());
  return true;
}

void Input::PointerDown(glm::vec2 screenPixel) {
  ScreenInput& input = screenInput();
  input.downFrame = Runtime::current().frameCount() + 1;
  input.held = true;
  input.position = screenPixel;
}

void Input::PointerMove(glm::vec2 screenPixel) { screenInput().position = screenPixel; }

void Input::PointerUp() { screenInput().held = false; }

bool Input::GetMouseButtonDown(int button) {
  return button == 0 && screenInput().downFrame == Runtime::current().frameCount();
}

bool Input::GetMouseButton(int button) { return button == 0 && screenInput().held; }

glm::vec2 Input::mousePosition() { return screenInput().position; }

}  // namespace cc
