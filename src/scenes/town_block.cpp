#include "scenes/town_block.h"

#include <string>

#include "engine/runtime.h"
#include "game/cat_controller.h"
#include "game/cube_controller.h"
#include "game/level_progress.h"
#include "game/money_cat.h"
#include "game/status_bar.h"
#include "scenes/art.h"
#include "scenes/effect_motion.h"
#include "scenes/layout.h"
#include "scenes/scene_parts.h"

namespace cc {

namespace {

GameObject* box(const char* name, GameObject* parent, glm::vec3 at, glm::vec3 size) {
  GameObject* object = GameObject::Create(name, parent);
  object->transform.localPosition = at;
  BoxCollider* collider = object->AddComponent<BoxCollider>();
  collider->size = size;
  return object;
}

/// A wall of the house: solid, and cut out of the walkable ground. The house's look draws it,
/// course by course as it is built, so the wall itself has none.
void wall(GameObject* house, glm::vec3 at, glm::vec3 size) {
  GameObject* w = box("HouseWall", house, at, size);
  w->AddComponent<NavMeshObstacle>()->size = size;
}

/// A burst of particles an effect throws when it appears; none when `count` is 0.
struct Burst {
  int count = 0;
  glm::vec4 colors[3] = {glm::vec4(1.0f), glm::vec4(1.0f), glm::vec4(1.0f)};
};

Burst sparkles(int count, glm::vec4 a, glm::vec4 b, glm::vec4 c) { return Burst{count, {a, b, c}}; }

/// A short-lived effect: one mesh that moves as `motion` says, and its burst.
Template effect(const char* name, const char* mesh, EffectMotion::Params motion, glm::vec3 localPosition = {0, 0, 0},
                Burst burst = {}) {
  return Template{name, [mesh, motion, localPosition, burst](GameObject& root) {
                    root.transform.localPosition = localPosition;
                    root.AddComponent<MeshRenderer>()->mesh = art::mesh(mesh);
                    root.AddComponent<EffectMotion>()->params = motion;
                    if (burst.count > 0) {
                      ParticleBurst* b = root.AddComponent<ParticleBurst>();
                      b->count = burst.count;
                      for (int i = 0; i < 3; ++i) b->colors[i] = burst.colors[i];
                    }
                  }};
}

/// A trigger volume of `size` standing on the object's ground point.
void standingVolume(GameObject& object, glm::vec3 size) {
  BoxCollider* volume = object.AddComponent<BoxCollider>();
  volume->size = size;
  volume->center = {0, size.y / 2, 0};
  volume->isTrigger = true;
}

/// What makes a cat walk and notice where it stands: its agent, and a kinematic body with a
/// trigger box, so that it is told every physics step which volumes it stands in.
NavMeshAgent* walker(GameObject& root) {
  NavMeshAgent* agent = root.AddComponent<NavMeshAgent>();
  agent->radius = layout::kCatRadius;
  agent->height = layout::kCatHeight;
  root.AddComponent<Rigidbody>()->isKinematic = true;
  standingVolume(root, layout::kCatBody);
  return agent;
}

/// A worker cat: child 0 the carry point, child 1 the body wearing the look. The looks are made
/// with the scene, so the first cat hired costs no more than the next.
Template cat(const char* name, bool team) {
  return Template{name, [looks = art::catLooks(team)](GameObject& root) {
                    walker(root);
                    Animator* animator = root.AddComponent<Animator>();
                    animator->states = {"idle", "walk", "run", "sit"};
                    animator->transitions = {{"walk", "walk"}, {"run", "run"}, {"sitnew", "sit"}};
                    GameObject* carry = GameObject::Create("CarryPoint", &root);
                    carry->transform.localPosition = layout::kCarryPoint;
                    GameObject* look = GameObject::Create("Body", &root);
                    MeshRenderer* renderer = look->AddComponent<MeshRenderer>();
                    renderer->mesh = looks.front();
                    renderer->color = glm::vec4(1.0f);
                    CatController* controller = root.AddComponent<CatController>();
                    controller->meshes = looks;
                    // The coin pops up from the house door, wherever the cat stands: the template's own place.
                    controller->coinFX = effect("CoinFX", "coin", {.rise = 0.12f, .spin = 9, .grow = 0, .lifetime = 2},
                                                layout::kHouse + glm::vec3(-0.2f, 0.08f, 0),
                                                sparkles(8, glm::vec4(1, 0.78f, 0.24f, 1), glm::vec4(1, 0.9f, 0.5f, 1),
                                                         glm::vec4(1, 1, 1, 1)));
                    controller->heartFX = effect("HeartFX", "heart", {.rise = 0.06f, .spin = 0, .grow = 0.5f, .lifetime = 2});
                  }};
}

/// The money cat: child 0 the point its going-home puff starts from, a bag with the bonus on it.
GameObject* moneyCat(GameObject* world) {
  GameObject* home = GameObject::Create("MoneyCatHome", world);
  home->transform.localPosition = layout::kMoneyCatHome;
  GameObject* spot = GameObject::Create("MoneyCatTarget", world);
  spot->transform.localPosition = layout::kMoneyCatTarget;
  spot->SetTag("moneycattarget");
  standingVolume(*spot, layout::kMoneyCatTargetVolume);

  GameObject* cat = GameObject::Create("MoneyCat", world);
  cat->transform.localPosition = layout::kMoneyCatHome;
  GameObject* puff = GameObject::Create("PuffPoint", cat);
  puff->transform.localPosition = layout::kCarryPoint;
  walker(*cat)->speed = layout::kMoneyCatSpeed;
  Animator* animator = cat->AddComponent<Animator>();
  animator->states = {"idle", "walk", "sit"};
  animator->transitions = {{"walk", "walk"}, {"sit", "sit"}};
  GameObject* look = GameObject::Create("Body", cat);
  look->AddComponent<MeshRenderer>()->mesh = art::mesh("money_cat");
  GameObject* bag = GameObject::Create("Moneybag", cat);
  bag->transform.localPosition = layout::kMoneyBag;
  bag->AddComponent<MeshRenderer>()->mesh = art::mesh("money_bag");
  GameObject* label = GameObject::Create("Value", bag);
  Text* value = label->AddComponent<Text>();
  value->worldSpace = true;
  value->fontSize = 0.04f;
  label->AddComponent<WholeLabelOnScreen>();

  MoneyCat* controller = cat->AddComponent<MoneyCat>();
  controller->target = spot;
  controller->targetHome = home;
  controller->Moneybag = bag;
  controller->FX1 = effect("MoneyCatPuff", "puff", {.rise = 0.03f, .spin = 0, .grow = 1.5f, .lifetime = 1});
  controller->value = value;
  cat->AddComponent<MoneyCatPatience>()->seconds = layout::kMoneyCatPatience;
  cat->SetActive(false);
  return cat;
}

}  // namespace

void MoneyCatPatience::OnEnable() { StartCoroutine(Wait()); }

Routine MoneyCatPatience::Wait() {
  co_await WaitSeconds{seconds};
  if (auto* cat = gameObject().GetComponent<MoneyCat>()) cat->GoHome();
}

void MoneyCatPatience::Fields(FieldVisitor& f) { f("seconds", seconds); }

void NavMeshBaker::Start() {
  // The crowd walks every slot it has each frame, so it starts with room for the cats a level
  // usually holds, not the engine's thousand, and grows when stacked cat teams fill it.
  NavMeshBuildSettings settings;
  settings.maxAgents = layout::kMaxCats;
  settings.cellSize = layout::kNavCellSize;
  Runtime::current().system<NavigationWorld>().Build(settings);
}

TownBlock buildTownBlock() {
  TownBlock block{};
  block.world = GameObject::Create("World");

  GameObject* camera = GameObject::Create("Main Camera", block.world);
  camera->transform.localPosition = layout::kCamera;
  camera->transform.localRotation =
      glm::quatLookAtLH(glm::normalize(layout::kCameraTarget - layout::kCamera), glm::vec3(0, 1, 0));
  camera->AddComponent<Camera>()->fieldOfView = layout::kCameraFieldOfView;
  CameraLens* lens = camera->AddComponent<CameraLens>();
  lens->portraitFieldOfView = layout::kCameraFieldOfView;
  lens->wideFieldOfView = layout::kCameraWideFieldOfView;
  lens->target = layout::kCameraTarget;
  lens->wideTarget = layout::kCameraWideTarget;

  GameObject* ground = box("Ground", block.world, layout::kGroundCenter - glm::vec3(0, layout::kGroundThickness / 2, 0),
                           {layout::kGroundSize.x, layout::kGroundThickness, layout::kGroundSize.y});
  MeshRenderer* groundLook = ground->AddComponent<MeshRenderer>();
  groundLook->mesh = art::mesh("ground");
  groundLook->castShadows = false;
  ground->SetTag("ground");
  ground->AddComponent<NavMeshSurface>()->size = {layout::kGroundSize.x, layout::kGroundThickness,
                                                  layout::kGroundSize.y};

  // The house: three walls and a front with an opening toward the pile, a trigger volume inside.
  GameObject* house = GameObject::Create("House", block.world);
  house->transform.localPosition = layout::kHouse;
  house->SetTag("house");
  standingVolume(*house, layout::kHouseInside);
  house->AddComponent<MeshRenderer>();  // the house's look fills it in as it grows
  const float half = layout::kHouseSide / 2, t = layout::kWallThickness, h = layout::kWallHeight;
  const float frontPiece = (layout::kHouseSide - layout::kDoorWidth) / 2;
  wall(house, {half, h / 2, 0}, {t, h, layout::kHouseSide + t});
  wall(house, {0, h / 2, -half}, {layout::kHouseSide + t, h, t});
  wall(house, {0, h / 2, half}, {layout::kHouseSide + t, h, t});
  wall(house, {-half, h / 2, -half + frontPiece / 2}, {t, h, frontPiece});
  wall(house, {-half, h / 2, half - frontPiece / 2}, {t, h, frontPiece});
  block.house = house;

  GameObject* counter = GameObject::Create("UI_houseCounter", block.world);
  counter->transform.localPosition = layout::kHouseCounter;
  block.houseCounter = counter->AddComponent<Text>();
  block.houseCounter->worldSpace = true;
  block.houseCounter->fontSize = 0.085f;

  // The level's progress under the counter, fed by LevelProgress from the house it stands over. It
  // stands in the world with the counter, so its parts are placed in metres, not on a canvas.
  auto part = [](const char* name, GameObject* parent, glm::vec3 at) {
    GameObject* object = GameObject::Create(name, parent);
    object->transform.localPosition = at;
    return object;
  };
  auto label = [&](const char* name, GameObject* parent, glm::vec3 at, float size) {
    Text* text = part(name, parent, at)->AddComponent<Text>();
    text->worldSpace = true;
    text->fontSize = size;
    return text;
  };
  GameObject* progress = part("LevelProgress", counter, layout::kLevelBar);
  Image* back = progress->AddComponent<Image>();
  back->sprite = art::sprite("loading_track");
  back->worldSize = layout::kLevelBarSize;
  Image* fill = part("BarProgress", progress, {0, 0, 0})->AddComponent<Image>();
  fill->sprite = art::sprite("loading_bar");
  fill->worldSize = layout::kLevelBarSize;
  fill->fillAmount = 0;
  GameObject* icon = part("Icon", progress, layout::kLevelBarIcon);
  Image* iconImage = icon->AddComponent<Image>();
  iconImage->sprite = art::sprite("button_map");
  iconImage->worldSize = layout::kLevelBarIconSize;
  StatusBar* bar = progress->AddComponent<StatusBar>();
  bar->barProgress = &fill->gameObject();
  bar->icon = icon;
  bar->text = label("Text", progress, {0, 0, 0}, layout::kLevelBarTextSize);
  bar->LevelText = label("LevelText", progress, layout::kLevelCaption, layout::kLevelCaptionSize);
  progress->AddComponent<LevelProgress>();

  auto point = [&](const char* name, glm::vec3 at) {
    GameObject* p = GameObject::Create(name, block.world);
    p->transform.localPosition = at;
    return p;
  };
  block.cubeSpawn = point("cube_spawn_point", layout::kCubeSpawnPoint);
  block.catSpawn = point("catSpawnPoint", layout::kCatSpawnPoint);
  block.catSpawnButton = point("catSpawnPointButton", layout::kCatSpawnPointButton);
  block.teamSpawn = point("TeamSpawn", layout::kTeamSpawn);
  block.moneyCat = moneyCat(block.world);

  // Wooden blocks in a few tints, taken in turn: a look only, so it uses no game randomness.
  auto tintTurn = std::make_shared<int>(0);
  block.cube = Template{"cube", [tintTurn](GameObject& root) {
                          root.SetTag("cube");
                          root.AddComponent<Rigidbody>()->mass = layout::kCubeMass;
                          root.AddComponent<BoxCollider>()->size = glm::vec3(layout::kCubeSide);
                          MeshRenderer* look = root.AddComponent<MeshRenderer>();
                          look->mesh = art::mesh("cube");
                          look->color = art::cubeTint((*tintTurn)++);
                          root.AddComponent<CubeController>();
                        }};
  block.catPrefab = cat("catPrefab", false);
  block.catTeamPrefab = cat("CatTeamPrefab", true);
  const glm::vec4 gold(1, 0.78f, 0.24f, 1), cream(1, 0.95f, 0.7f, 1), white(1.0f);
  block.catFX1 = effect("catFX1", "hire_ring", {.rise = 0, .spin = 2, .grow = 1.2f, .lifetime = 1});
  block.catFX2 = effect("catFX2", "hire_sparkle", {.rise = 0.05f, .spin = 3, .grow = 0.5f, .lifetime = 1}, {},
                        sparkles(14, gold, cream, white));
  block.catFXSpeed = effect("catFXSpeed", "speed_lines", {.rise = 0, .spin = 0, .grow = 0, .lifetime = 1});
  block.btFXFeedback = effect("BTFXFeedback", "button_sparkle", {.rise = 0.05f, .spin = 2, .grow = 0.3f, .lifetime = 1},
                              {}, sparkles(10, gold, cream, white));

  block.world->AddComponent<NavMeshBaker>();
  return block;
}

}  // namespace cc
