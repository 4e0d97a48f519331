#pragma once
// The scene camera and the mapping between the screen and the world (taps: engine/input.h).
//
// A camera looks along its object's local +Z, with local +X to the right of the screen and +Y up,
// as the phone engine's cameras do (its world is x right, y up, z forward). Only the object's world
// position and rotation count, not its scale. Screen points are pixels from the bottom-left corner
// of the screen that `Screen` (platform/application.h) describes.

#include <glm/glm.hpp>

#include "engine/scene.h"

namespace cc {

/// A half-line in the world.
struct Ray {
  glm::vec3 origin{0.0f};     ///< metres, world
  glm::vec3 direction{0.0f};  ///< unit length
};

/// A perspective view of the scene.
class Camera : public Component {
  CC_COMPONENT(Camera)
 public:
  float fieldOfView = 60;  ///< vertical, degrees [Limit: 0 < fieldOfView < 180]
  float nearClip = 0.01f;  ///< metres [Limit: > 0]
  float farClip = 100;     ///< metres [Limit: > nearClip]

  /// The earliest made camera that is active and enabled now, or null.
  static Camera* main();

  /// x and y in pixels from the bottom-left corner; z in metres in front of the camera along its
  /// forward axis. x and y mean something only for z > 0.
  glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
  /// From the near plane through the pixel, into the scene.
  Ray ScreenPointToRay(glm::vec2 pixel) const;
  /// World to camera space looking down -Z, as a renderer wants it (the phone engine's
  /// worldToCameraMatrix): draw with this and `projectionMatrix` to match the two calls above.
  glm::mat4 worldToCameraMatrix() const;
  /// Camera space to clip space for the screen's shape, depth from -1 (near) to 1 (far).
  glm::mat4 projectionMatrix() const;

  void Fields(FieldVisitor& f) override;
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace cc
