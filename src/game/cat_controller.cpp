#include "game/cat_controller.h"

#include <algorithm>

#include "game/cube_controller.h"
#include "game/game_manager.h"
#include "sound/audio_manager.h"

namespace cc {

namespace {

void trigger(GameObject& cat, const char* name) {
  if (auto* animator = cat.GetComponentInChildren<Animator>()) animator->SetTrigger(name);
}

// A quarter turn about the cat's own x axis: Euler (90°, 90°, 90°) applied z, x, y.
const glm::quat kCarried{0.70710678f, 0.70710678f, 0.0f, 0.0f};

}  // namespace

void CatController::Start() {
  agent = gameObject().GetComponent<NavMeshAgent>();
  // The cat turns itself toward its target; the agent only moves it.
  if (agent) agent->updateRotation = false;
  if (!target) StartCoroutine(GetTargets());
  if (auto* look = gameObject().GetComponentInChildren<MeshRenderer>(true); look && !meshes.empty()) {
    int index = PlayerPrefs::GetInt("currentcat", 0);
    // The look list is the scene's; a damaged save must not pick past its end.
    if (index < 0 || index >= static_cast<int>(meshes.size())) index = 0;
    look->mesh = meshes[static_cast<size_t>(index)];
  }
}

void TurnWhileWalking(Transform& walker, const NavMeshAgent& agent, glm::vec3 goal, float rate) {
  // Vectors this short count as zero, as the phone engine's vector equality has it.
  auto isZero = [](glm::vec3 v) { return glm::dot(v, v) < 9.99999944e-11f; };
  if (isZero(agent.velocity())) return;
  glm::vec3 d = goal - walker.position();
  d.y = 0;
  if (isZero(d)) return;
  glm::quat from = walker.rotation();
  glm::quat to = glm::quatLookAtLH(glm::normalize(d), glm::vec3(0, 1, 0));
  if (glm::dot(from, to) < 0) to = -to;  // the short way round
  float t = std::clamp(rate * Time::deltaTime(), 0.0f, 1.0f);
  walker.SetRotation(glm::normalize(from * (1 - t) + to * t));
}

void CatController::Update() {
  NavMeshAgent* walker = agent.get();  // a weak handle: looked up once a frame
  if (!walker) return;
  if (GameObject* goal = target.get()) {
    const glm::vec3 at = goal->transform.position();  // walks up the goal's parents: once a frame
    walker->SetDestination(at);
    TurnWhileWalking(transform(), *walker, at, rotspeed);
  }
  walker->speed = catSpeed;
}

Routine CatController::GetTargets() {
  if (buttonCat) {
    co_await WaitSeconds{1.5f};
    trigger(gameObject(), "walk");
  }
  std::vector<GameObject*> houses = GameObject::FindGameObjectsWithTag("house");
  house = houses.empty() ? nullptr : houses.front();
  co_await WaitSeconds{0.1f};
  targets.clear();
  for (GameObject* cube : GameObject::FindGameObjectsWithTag("cube")) targets.push_back(cube);
  for (Ref<GameObject>& ref : targets) {
    GameObject* cube = ref.get();
    auto* controller = cube ? cube->GetComponent<CubeController>() : nullptr;
    if (!controller || controller->targeted) continue;
    controller->targeted = true;
    target = cube;
    trigger(gameObject(), "walk");
    co_return;
  }
  target = house;
  if (!(cat3 && bag)) {
    catSpeed = 1;
    trigger(gameObject(), "run");
    Destroy(&gameObject(), 1.0f);
  }
}

void CatController::Attach(GameObject& cube, glm::vec3 at) {
  cube.transform.SetParent(&gameObject());
  cube.transform.SetRotation(transform().rotation() * kCarried);
  cube.transform.SetPosition(at);
}

void CatController::PayOut() {
  PlayEffect("coin2");
  Destroy(Instantiate(coinFX), 2.0f);
  if (GameManager::Instance && GameManager::Instance->doubleProfit) StartCoroutine(DoubleProfit());
  Destroy(bag);
  bag = nullptr;
}

void CatController::OnTriggerStay(Collider& other) {
  GameObject& touched = other.gameObject();
  // A cat is told of every cube it stands on at every step, tens of thousands a step in a crowd:
  // a pick-up needs the other to be the target and a delivery needs cargo, so with neither nothing
  // can happen. Told apart here, in a call that keeps nothing in registers.
  if (cargo || target.get() == &touched) Meet(touched);
}

void CatController::Meet(GameObject& touched) {
  const bool isCube = touched.CompareTag("cube"), isHouse = touched.CompareTag("house");
  // Looked up only for a pick-up: a cat is told of every cube it stands on at every step.
  auto carryPoint = [this] { return transform().childCount() > 0 ? transform().GetChild(0) : &gameObject(); };
  if (!cat3) {
    if (isCube && !bag && target == &touched) {
      Attach(touched, carryPoint()->transform.position());
      bag = &touched;
      target = house;
      cargo = true;
    }
    if (isHouse && cargo) {
      PayOut();
      target = nullptr;
      StartCoroutine(GetTargets());
      if (GameManager::Instance) GameManager::Instance->AddHouseUnit();
      cargo = false;
    }
    return;
  }
  if (isCube && !bag && target == &touched) {
    Attach(touched, carryPoint()->transform.position());
    bag = &touched;
    cargo = true;
    target = nullptr;  // the carrier stops here for a moment
    StartCoroutine(Brick2Timer());
  }
  if (first && isCube && !bag2 && target == &touched && bag) {
    Attach(touched, bag->transform.position() + glm::vec3(0, -0.035f, 0));
    bag2 = &touched;
    target = house;
    cargo = true;
  }
  if (isHouse && cargo) {
    PayOut();
    target = nullptr;
    if (bag2) {
      Destroy(bag2);
      bag2 = nullptr;
      if (GameManager::Instance) GameManager::Instance->AddHouseUnit();
    }
    StartCoroutine(GetTargets());
    if (GameManager::Instance) GameManager::Instance->AddHouseUnit();
    cargo = false;
    first = false;
  }
}

Routine CatController::Brick2Timer() {
  co_await WaitSeconds{0.2f};
  first = true;
  StartCoroutine(GetTargets());
}

Routine CatController::DoubleProfit() {
  co_await WaitSeconds{0.2f};
  PlayEffect("coin2");
  if (GameManager* gm = GameManager::Instance.get()) {
    gm->money = keys::SaturatingAdd(gm->money, 5);
    gm->UpdateUI();
    gm->Save();  // the boost's coin is saved like the delivery's
  }
  Destroy(Instantiate(coinFX), 2.0f);
}

void CatController::OnTap() {
  if (!cooldown) return;
  cooldown = false;
  glm::vec3 forward = transform().rotation() * glm::vec3(0, 0, 1);
  Destroy(Instantiate(heartFX, transform().position() + forward * 0.3f, transform().rotation()), 2.0f);
  PlayEffect("cat");
  StartCoroutine(TempSpeed());
}

Routine CatController::TempSpeed() {
  catSpeed *= 2;
  inBurst_ = true;
  boostedInBurst_ = false;
  co_await WaitSeconds{1.0f};
  inBurst_ = false;
  // Halving undoes the doubling (an upgrade bought meanwhile is halved with it). Once double
  // speed has rewritten the speed there is no doubling left to undo: the cat walks at double
  // speed's 1 while it runs, or at the player's upgraded speed once it is over.
  const GameManager* gm = GameManager::Instance.get();
  if (boostedInBurst_ && gm)
    catSpeed = gm->doubleSpeed ? 1.0f : gm->catSpeed;
  else
    catSpeed *= 0.5f;
  co_await WaitSeconds{1.0f};
  cooldown = true;
}

void CatController::SetBoostSpeed(float speed) {
  catSpeed = speed;
  if (inBurst_) boostedInBurst_ = true;
}

std::string CatController::targetKind() const {
  GameObject* goal = target.get();
  if (!goal) return "none";
  if (goal->tag() == "house") return "house";
  return goal->tag() == "cube" ? "cube" : goal->name;
}

void CatController::Fields(FieldVisitor& f) {
  std::string kind = targetKind();
  f("target", target);
  f("targetKind", kind);
  f("house", house);
  f("bag", bag);
  f("bag2", bag2);
  f("coinFX", coinFX);
  f("heartFX", heartFX);
  f("rotspeed", rotspeed);
  f("catSpeed", catSpeed);
  f("cargo", cargo);
  f("buttonCat", buttonCat);
  f("cat3", cat3);
  f("first", first);
  f("cooldown", cooldown);
}

}  // namespace cc
