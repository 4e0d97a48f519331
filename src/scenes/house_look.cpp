#include "scenes/house_look.h"

#include "game/game_manager.h"
#include "scenes/art.h"

namespace cc {

namespace {

constexpr float kConfettiSeconds = 2.5f;

}  // namespace

void HouseLook::Awake() {
  mesh_ = std::make_shared<Mesh>();
  mesh_->name = "house";
  rebuild(0, 1);
  if (auto* look = gameObject().GetComponent<MeshRenderer>()) look->mesh = mesh_;
}

void HouseLook::Update() {
  const GameManager* gm = manager.get();
  if (!gm) return;
  // The level's end empties the stored house for the next one at once; the finished house stays
  // standing under its confetti until the next level loads.
  if (gm->housecompleted) return;
  if (gm->house_units == units_ && gm->house_full == full_) return;
  const bool finished = units_ >= 0 && units_ < full_ && gm->house_units >= gm->house_full && gm->house_full > 0;
  rebuild(gm->house_units, gm->house_full);
  if (finished) {
    GameObject* confetti = GameObject::Create("HouseConfetti");
    confetti->transform.localPosition = transform().position() + glm::vec3(0, 0.28f, 0);
    ParticleBurst* burst = confetti->AddComponent<ParticleBurst>();
    burst->count = 90;
    burst->speed = 0.7f;
    burst->upward = 0.7f;
    burst->gravity = 0.9f;
    burst->lifetime = kConfettiSeconds;
    burst->size = 0.014f;
    burst->colors[0] = {0.91f, 0.27f, 0.2f, 1};
    burst->colors[1] = {1.0f, 0.78f, 0.24f, 1};
    burst->colors[2] = {0.27f, 0.6f, 0.85f, 1};
    Destroy(confetti, kConfettiSeconds);
  }
}

void HouseLook::rebuild(int units, int full) {
  units_ = units;
  full_ = full;
  // Most deliveries add less than a wall piece: the mesh stays as it is.
  const long stage = art::houseStage(units, std::max(full, 1));
  if (stage == stage_) return;
  stage_ = stage;
  // Made when drawn: a headless run would build every stage for nobody.
  mesh_->buildWhenDrawn([units, full](Mesh& mesh) { art::buildHouse(mesh, units, std::max(full, 1)); });
}

}  // namespace cc
