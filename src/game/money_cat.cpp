/*
 * Steers the cat's agent toward a target that is read again every frame, so changing target is
 * enough to send it elsewhere, while animator triggers switch it between walking and sitting.
 * Entering the tagged volume seats it, and a tap or the trip home ends in its removal.
 */
#include "game/money_cat.h"

#include <string>

#include "game/cat_controller.h"
#include "game/prefs_keys.h"
#include "shell/velmora_manager.h"

namespace cc {

namespace {

void trigger(GameObject& cat, const char* name) {
  if (auto* animator = cat.GetComponentInChildren<Animator>()) animator->SetTrigger(name);
}

}  // namespace

void MoneyCat::Start() {
  agent = gameObject().GetComponent<NavMeshAgent>();
  // The cat turns itself, and only while it walks.
  if (agent) agent->updateRotation = false;
  trigger(gameObject(), "walk");
}

void MoneyCat::OnEnable() {
  if (value) value->text = std::to_string(keys::moneycatbonus.read());
}

void MoneyCat::Update() {
  GameObject* goal = target.get();
  if (!goal || !agent) return;
  agent->SetDestination(goal->transform.position());
  TurnWhileWalking(transform(), *agent, goal->transform.position(), 5);
}

void MoneyCat::OnTriggerEnter(Collider& other) {
  if (other.gameObject().tag() == "moneycattarget") trigger(gameObject(), "sit");
}

void MoneyCat::OnTap() {
  if (VelmoraManager::Instance) VelmoraManager::Instance->ShowRewardVideo(toInt(RewardItem::MoneyCatBonus));
  Destroy(&gameObject());
}

void MoneyCat::GoHome() {
  if (Moneybag) Moneybag->SetActive(false);
  // The first child marks where the puff appears; a cat without children uses its own position.
  GameObject& puffAt = transform().childCount() > 0 ? *transform().GetChild(0) : gameObject();
  Destroy(Instantiate(FX1, puffAt.transform.position(), puffAt.transform.rotation()), 2.0f);
  trigger(gameObject(), "walk");
  // Update follows the new target from its next run. With targetHome unset the cat stands still
  // until the timed removal.
  target = targetHome;
  Destroy(&gameObject(), 15.0f);
}

void MoneyCat::Fields(FieldVisitor& f) {
  f("target", target);
  f("targetHome", targetHome);
  f("Moneybag", Moneybag);
  f("FX1", FX1);
  f("value", value);
  f("agent", agent);
}

}  // namespace cc
