/*
 * Drives the engine's scene layer frame by frame and checks which component calls arrive, in what
 * order, and what the object tree looks like afterwards. Probe components append their calls to
 * the fixture's journal; a test changes the scene, runs frames(), and compares take(), which
 * yields just the entries gathered since the previous take(). Because of that, a bare take() after
 * setup drops the setup noise, and leaving it out would shift the next expectation. Destroy and
 * requestLoad take effect through a later frame, so the checks before and after frames(1)
 * deliberately differ. The later groups use the same runtime for builds, weak references,
 * transforms, tags and buttons.
 */
#include "engine/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "engine_fixture.h"

namespace cc {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Writes every engine call it gets into the journal as "label.Call".
class Probe : public Component {
  CC_COMPONENT(Probe)
 public:
  // The journal is held by reference, so it has to outlive the probe: OnDisable and OnDestroy
  // still write to it while the object is being torn down.
  Probe(Journal& journal, std::string label) : journal_(journal), label_(std::move(label)) {}
  // Optional hook for acting from inside the Update pass; left empty, the probe just records.
  std::function<void(Probe&)> onUpdate;

  void Awake() override { note("Awake"); }
  void OnEnable() override { note("OnEnable"); }
  void Start() override { note("Start"); }
  void Update() override {
    note("Update");
    // Runs after the entry is written, so whatever the hook triggers is journalled behind this
    // probe's own "Update", as in "spawner.Update", "child.Awake".
    if (onUpdate) onUpdate(*this);
  }
  void OnDisable() override { note("OnDisable"); }
  void OnDestroy() override { note("OnDestroy"); }

 private:
  void note(const char* call) { journal_.push_back(label_ + "." + call); }
  Journal& journal_;
  std::string label_;
};

class SceneTest : public EngineFixture {
 protected:
  // Adds a probe writing to the fixture's journal. On an active object outside a build, Awake and
  // OnEnable are already in the journal when this returns.
  Probe* probe(GameObject* object, std::string label) {
    return object->AddComponent<Probe>(journal, std::move(label));
  }
};

// ---- Lifecycle ---------------------------------------------------------------------------------

using Lifecycle = SceneTest;

TEST_F(Lifecycle, CallsArriveInTheirOrderOverAWholeLife) {
  GameObject* object = GameObject::Create("cat");
  Probe* p = probe(object, "p");
  EXPECT_THAT(take(), ElementsAre("p.Awake", "p.OnEnable")) << "awake before AddComponent returns";

  // Start is held back until the first frame, where it comes directly before the first Update; the
  // second frame below shows Update alone.
  frames(1);
  EXPECT_THAT(take(), ElementsAre("p.Start", "p.Update"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("p.Update"));

  object->SetActive(false);
  frames(2);
  object->SetActive(true);
  EXPECT_THAT(take(), ElementsAre("p.OnDisable", "p.OnEnable")) << "no Update while hidden";

  p->SetEnabled(false);
  frames(1);
  p->SetEnabled(true);
  frames(1);
  EXPECT_THAT(take(), ElementsAre("p.OnDisable", "p.OnEnable", "p.Update")) << "Start runs only once";

  // Taken while the object is alive, so that the last Destroy below can be made through a
  // reference that has gone stale instead of through a dangling raw pointer.
  Ref<GameObject> ref = object;
  Destroy(object);
  // A second request in the same frame must not double the teardown: the expected list holds one
  // OnDisable and one OnDestroy.
  Destroy(object);
  EXPECT_THAT(take(), IsEmpty()) << "destruction waits for the end of the frame";
  frames(1);
  // The doomed object still gets its Update in this frame; teardown follows the update pass, with
  // OnDisable ahead of OnDestroy.
  EXPECT_THAT(take(), ElementsAre("p.Update", "p.OnDisable", "p.OnDestroy"));
  // The reference reads as null by now, so this checks that Destroy accepts an empty reference and
  // that three more frames stay silent.
  Destroy(ref);
  frames(3);
  EXPECT_THAT(take(), IsEmpty());
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsOnTheNextFrameBeforeItsFirstUpdate) {
  GameObject* object = GameObject::Create("spawner");
  bool spawned = false;
  probe(object, "spawner")->onUpdate = [&](Probe&) {
    // exchange returns the old value and sets the flag, so the child is made on the first Update
    // only; otherwise each frame would add another and the second expectation would not hold.
    if (!std::exchange(spawned, true)) probe(GameObject::Create("child"), "child");
  };
  frames(1);
  // The child wakes at once, in the middle of the pass, but gets neither Start nor Update until
  // the next frame.
  EXPECT_THAT(take(), ElementsAre("spawner.Awake", "spawner.OnEnable", "spawner.Start", "spawner.Update",
                                  "child.Awake", "child.OnEnable"));
  frames(1);
  // Start calls run ahead of the whole Update pass: the new child's Start precedes even the older
  // spawner's Update.
  EXPECT_THAT(take(), ElementsAre("child.Start", "spawner.Update", "child.Update"));
}

TEST_F(Lifecycle, ComponentDisabledBeforeItsFirstFrameStartsWhenEnabled) {
  // The open build holds Awake back, which leaves time to disable the component first. Without it
  // AddComponent would journal OnEnable before SetEnabled(false) could run.
  rt.beginBuild();
  Probe* p = probe(GameObject::Create("cat"), "p");
  p->SetEnabled(false);
  rt.endBuild();
  frames(3);
  // A disabled component on an active object is still awakened; OnEnable, Start and Update wait
  // until it is enabled.
  EXPECT_THAT(take(), ElementsAre("p.Awake"));
  p->SetEnabled(true);
  frames(1);
  EXPECT_THAT(take(), ElementsAre("p.OnEnable", "p.Start", "p.Update"));
}

TEST_F(Lifecycle, HidingAParentDisablesTheSubtreeAndShowingItEnablesItAgain) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child", parent);
  GameObject* hiddenChild = GameObject::Create("hidden", parent);
  probe(parent, "parent");
  probe(child, "child");
  // Hidden before its probe is added, so that probe has not been awakened and must add nothing
  // when the parent is hidden or shown.
  hiddenChild->SetActive(false);
  probe(hiddenChild, "hidden");
  take();

  parent->SetActive(false);
  // activeSelf is the object's own switch, while activeInHierarchy also needs the ancestors to be
  // on. Hiding the parent changes the second and leaves the first alone.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  // The parent is told before its child, both when hiding and when showing.
  EXPECT_THAT(take(), ElementsAre("parent.OnDisable", "child.OnDisable"));

  parent->SetActive(true);
  EXPECT_TRUE(child->activeInHierarchy());
  EXPECT_FALSE(hiddenChild->activeInHierarchy()) << "a child hidden itself stays hidden";
  EXPECT_THAT(take(), ElementsAre("parent.OnEnable", "child.OnEnable"));
}

TEST_F(Lifecycle, MovingUnderAHiddenParentDisables) {
  GameObject* hidden = GameObject::Create("hidden");
  hidden->SetActive(false);
  GameObject* object = GameObject::Create("cat");
  probe(object, "p");
  take();
  // Reparenting has to re-evaluate the active state just as SetActive does: under a hidden parent
  // the object goes off, and back at the root it comes on again, without a SetActive on the object
  // itself.
  object->transform.SetParent(hidden);
  EXPECT_FALSE(object->activeInHierarchy());
  object->transform.SetParent(nullptr);
  EXPECT_THAT(take(), ElementsAre("p.OnDisable", "p.OnEnable"));
}

// Components switched off leave the per-frame list and come back to their place in creation
// order, also after the list was swept of destroyed neighbours; one switched back on during the
// Update pass is called in that pass when it stands after the caller, in the next when before.
class SwitchedBackOn : public SceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SwitchedBackOn, KeepsItsPlaceInTheUpdateOrder) {
  const bool swept = GetParam();
  // Enough components made and destroyed between and after the three that the list is swept at
  // the end of the frame.
  auto sweep = [&] {
    if (!swept) return;
    // Destroys the filler's whole object, not just the probe. The objects really go in the frame
    // the caller runs next, so each sweep() is followed by frames(1).
    for (int i = 0; i < 200; ++i) Destroy(&probe(GameObject::Create("filler"), "filler")->gameObject());
  };
  GameObject* a = GameObject::Create("a");
  probe(a, "a");
  GameObject* b = GameObject::Create("b");
  Probe* pb = probe(b, "b");
  GameObject* c = GameObject::Create("c");
  probe(c, "c");
  frames(1);
  a->SetActive(false);
  b->SetActive(false);
  c->SetActive(false);
  frames(1);  // the pass finds them off and takes them out
  sweep();
  frames(1);
  take();

  // Switched on in the order b, c, a on purpose: OnEnable follows the order of these calls,
  // whereas Update must return to creation order a, b, c.
  b->SetActive(true);
  c->SetActive(true);
  a->SetActive(true);
  frames(1);
  EXPECT_THAT(take(), ElementsAre("b.OnEnable", "c.OnEnable", "a.OnEnable", "a.Update", "b.Update", "c.Update"));

  // This time b stays on and keeps its place in the list while its neighbours on both sides leave,
  // so its hook can bring them back during a running pass.
  c->SetActive(false);
  a->SetActive(false);
  frames(1);
  sweep();
  frames(1);
  take();
  // From b's Update: c stands after b and is called in this pass, a waits for the next.
  bool once = false;
  pb->onUpdate = [&](Probe&) {
    // Acts on the first Update only; the later frame then checks the plain order with nothing
    // switched during the pass.
    if (std::exchange(once, true)) return;
    c->SetActive(true);
    a->SetActive(true);
  };
  frames(1);
  // Both OnEnable entries come immediately, from within b's hook. The pass then goes on to c, but
  // a's place is already behind it, so a.Update is missing until the next frame.
  EXPECT_THAT(take(), ElementsAre("b.Update", "c.OnEnable", "a.OnEnable", "c.Update"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("a.Update", "b.Update", "c.Update"));
}

// Bool() supplies false and true, so the same expectations are held against a list that was left
// as it is and one that was swept.
INSTANTIATE_TEST_SUITE_P(Engine, SwitchedBackOn, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AfterASweep" : "InItsOwnPlace"; });

// Created inactive, a component sleeps through frames and wakes only when first shown.
struct InactiveCase {
  const char* name;
  bool hideParent;  // hide the parent rather than the object itself
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const InactiveCase& c, std::ostream* os) { *os << c.name; }

class CreatedInactive : public SceneTest, public ::testing::WithParamInterface<InactiveCase> {};

TEST_P(CreatedInactive, AwakesOnFirstActivation) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* object = GameObject::Create("cat", parent);
  // Either switch leaves the probed object inactive in the hierarchy; the expectations are
  // identical because waking depends on that combined state.
  GameObject* hidden = GetParam().hideParent ? parent : object;
  hidden->SetActive(false);
  probe(object, "p");
  frames(3);
  EXPECT_THAT(take(), IsEmpty());

  hidden->SetActive(true);
  // Awake catches up at the moment of first activation, not at the next frame; Start still waits
  // for the frame.
  EXPECT_THAT(take(), ElementsAre("p.Awake", "p.OnEnable"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("p.Start", "p.Update"));
}

TEST_P(CreatedInactive, IsDestroyedWithoutEverBeingCalled) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* object = GameObject::Create("cat", parent);
  (GetParam().hideParent ? parent : object)->SetActive(false);
  probe(object, "p");
  // Destroying the parent covers both cases, since the probed object goes with it; the object
  // count of 0 below shows that neither was left behind.
  Destroy(parent);
  frames(1);
  EXPECT_THAT(take(), IsEmpty()) << "OnDestroy belongs to components that were awake";
  EXPECT_EQ(rt.objectCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engine, CreatedInactive,
                         ::testing::Values(InactiveCase{"Itself", false}, InactiveCase{"UnderAHiddenParent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Building ----------------------------------------------------------------------------------

// Says in Awake whether the reference the build sets was already in place.
class Linker : public Component {
  CC_COMPONENT(Linker)
 public:
  explicit Linker(Journal& journal) : journal_(journal) {}
  Ref<GameObject> target;
  // The entry reads "Awake sees b" only if the target was set before Awake ran; an Awake that came
  // too early would write "Awake sees null".
  void Awake() override { journal_.push_back(std::string("Awake sees ") + (target ? target->name : "null")); }

 private:
  Journal& journal_;
};

struct BuildCase {
  const char* name;
  /// Runs a build in which `make` adds the Linker to a new object and `link` then sets its target.
  std::function<void(Runtime&, std::function<Linker*(GameObject*)> make, std::function<void(Linker*)> link)> build;
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildDefersAwake : public SceneTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildDefersAwake, UntilEveryReferenceOfTheBuildIsSet) {
  // Journalled through the runtime's hook to pin down its position: after the references are
  // linked, yet before the component's Awake.
  rt.onComponentBuilt = [&](Component& c) { journal.push_back("built " + std::string(c.typeName())); };
  // With null it creates its own object "a"; the template cases pass the root they were handed
  // instead, so the Linker sits on the copy.
  auto make = [&](GameObject* at) { return (at ? at : GameObject::Create("a"))->AddComponent<Linker>(journal); };
  auto link = [&](Linker* linker) {
    // The target is created after the Linker was added, so if AddComponent woke the component
    // right away, this object would not exist yet.
    linker->target = GameObject::Create("b");
    journal.push_back("linked");
  };
  GetParam().build(rt, make, link);
  // One expectation serves each way of building: linking, then the built hook, then Awake.
  EXPECT_THAT(take(), ElementsAre("linked", "built Linker", "Awake sees b"));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, BuildDefersAwake,
    ::testing::Values(
        BuildCase{"ExplicitBuild",
                  [](Runtime& rt, auto make, auto link) {
                    rt.beginBuild();
                    link(make(nullptr));
                    rt.endBuild();
                  }},
        BuildCase{"TemplateCopy",
                  [](Runtime&, auto make, auto link) {
                    Instantiate(Template{"a", [&](GameObject& root) { link(make(&root)); }});
                  }},
        BuildCase{"SceneBuild",
                  [](Runtime& rt, auto make, auto link) {
                    // The scene recipe is stored in the runtime and run by loadNow, so it captures
                    // make and link by value rather than by reference to this lambda's parameters.
                    rt.registerScene(0, "start", [=] { link(make(nullptr)); });
                    // ASSERT_TRUE leaves with a plain return, which compiles here because the
                    // lambda returns void.
                    ASSERT_TRUE(rt.loadNow(0));
                  }},
        BuildCase{"TemplateCopiedInsideASceneBuild",
                  [](Runtime& rt, auto make, auto link) {
                    rt.registerScene(0, "start", [=] {
                      Linker* linker = nullptr;
                      Instantiate(Template{"a", [&](GameObject& root) { linker = make(&root); }});
                      // Links only after Instantiate has returned. The end of the inner build must
                      // therefore not wake the Linker while the scene build around it is still
                      // open; otherwise Awake would see null.
                      link(linker);
                    });
                    ASSERT_TRUE(rt.loadNow(0));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneTest, InstantiatePlacesTheCopyInTheWorldUnderItsParent) {
  GameObject* parent = GameObject::Create("parent");
  parent->transform.localPosition = {10, 0, 0};
  Template recipe{"cube", [](GameObject& root) {
                    root.transform.localScale = glm::vec3(0.5f);
                    GameObject::Create("face", &root);
                  }};
  // Position and rotation are given in world space, the rotation being the identity. With the
  // parent at x = 10, world x = 1 becomes local 1 - 10 = -9, while y and z stay the same.
  GameObject* copy = Instantiate(recipe, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), parent);
  EXPECT_EQ(copy->name, "cube");
  EXPECT_EQ(copy->transform.parent(), parent);
  EXPECT_EQ(copy->transform.position(), glm::vec3(1, 2, 3));
  EXPECT_EQ(copy->transform.localPosition, glm::vec3(-9, 2, 3));
  // The recipe's own scale must survive the placement that Instantiate applies to the root.
  EXPECT_EQ(copy->transform.localScale, glm::vec3(0.5f));
  ASSERT_EQ(copy->transform.childCount(), 1);
  EXPECT_EQ(copy->transform.GetChild(0)->name, "face");
  EXPECT_NE(Instantiate(recipe), copy) << "every copy is a fresh tree";
}

// ---- Destruction and weak references -------------------------------------------------------------

using Destruction = SceneTest;

TEST_F(Destruction, DestroyingAParentDestroysItsSubtreeOnceAtTheEndOfTheFrame) {
  GameObject* root = GameObject::Create("root");
  GameObject* child = GameObject::Create("child", root);
  GameObject* grandchild = GameObject::Create("grandchild", child);
  GameObject* bystander = GameObject::Create("bystander");
  probe(root, "root");
  probe(child, "child");
  probe(grandchild, "grandchild");
  Ref<GameObject> refs[] = {root, child, grandchild};
  // A component reference is tracked next to the object references, because it has to go stale
  // together with its object.
  Ref<Probe> grandchildProbe = grandchild->GetComponent<Probe>();
  frames(1);
  take();

  Destroy(root);
  Destroy(grandchild);  // already going with its parent: still destroyed once
  // The mark is visible at once although the object lives on, so code running later in the frame
  // can tell that it is going.
  EXPECT_TRUE(root->destroying());
  for (auto& ref : refs) EXPECT_TRUE(ref) << "still there for the rest of the frame";
  EXPECT_TRUE(grandchildProbe);

  rt.frame(1.0 / 60);
  for (auto& ref : refs) EXPECT_FALSE(ref);
  EXPECT_FALSE(grandchildProbe);
  // Teardown runs in two rounds over the subtree: each probe gets OnDisable, parent first, before
  // the first OnDestroy. During OnDestroy the whole subtree is thus already disabled.
  EXPECT_THAT(take(), ElementsAre("root.Update", "child.Update", "grandchild.Update", "root.OnDisable",
                                  "child.OnDisable", "grandchild.OnDisable", "root.OnDestroy", "child.OnDestroy",
                                  "grandchild.OnDestroy"));
  EXPECT_EQ(rt.objectCount(), 1u);
  EXPECT_EQ(rt.findObject("bystander", true), bystander);
}

TEST_F(Destruction, DestroyingAChildDetachesItFromItsParent) {
  GameObject* root = GameObject::Create("root");
  GameObject::Create("first", root);
  GameObject* second = GameObject::Create("second", root);
  GameObject::Create("third", root);
  Destroy(second);
  // The child list is untouched until the end of the frame; afterwards the gap closes and "first"
  // and "third" keep their order.
  EXPECT_EQ(root->transform.childCount(), 3);
  frames(1);
  ASSERT_EQ(root->transform.childCount(), 2);
  EXPECT_EQ(root->transform.GetChild(0)->name, "first");
  EXPECT_EQ(root->transform.GetChild(1)->name, "third");
}

class DestroysOther : public Component {
  CC_COMPONENT(DestroysOther)
 public:
  Ref<GameObject> other;
  // Requests a further destruction while the end-of-frame teardown is already running, which is
  // the situation the next test needs.
  void OnDestroy() override { Destroy(other); }
};

TEST_F(Destruction, ObjectDestroyedFromOnDestroyGoesInTheSameFrame) {
  GameObject* first = GameObject::Create("first");
  Ref<GameObject> second = GameObject::Create("second");
  probe(second.get(), "second");
  first->AddComponent<DestroysOther>()->other = second;
  frames(1);
  take();
  Destroy(first);
  frames(1);
  EXPECT_FALSE(second);
  // The request made during teardown is served in that same teardown and not one frame later;
  // second.Update comes first because the object was still alive during the pass.
  EXPECT_THAT(take(), ElementsAre("second.Update", "second.OnDisable", "second.OnDestroy"));
}

TEST_F(Destruction, ReusedSlotDoesNotReviveAnOldReference) {
  GameObject* old = GameObject::Create("old");
  Ref<GameObject> oldRef = old;
  Ref<Component> oldProbe = probe(old, "p");
  Destroy(old);
  frames(1);
  // ASSERT rather than EXPECT, since the slot comparison below means nothing if the old object is
  // still there.
  ASSERT_FALSE(oldRef);

  GameObject* fresh = GameObject::Create("fresh");
  Ref<GameObject> freshRef = fresh;
  ASSERT_EQ(freshRef.handle().index, oldRef.handle().index) << "the test needs the slot to be reused";
  // Both handles have the same slot index, so the index alone cannot decide validity; the old
  // reference must still resolve to null while the new one finds the fresh object.
  EXPECT_FALSE(oldRef);
  EXPECT_EQ(oldRef.get(), nullptr);
  EXPECT_FALSE(oldProbe);
  EXPECT_EQ(freshRef.get(), fresh);
  EXPECT_FALSE(oldRef == freshRef);
  EXPECT_TRUE(oldRef == Ref<GameObject>()) << "a stale reference reads like an unset one";
}

// ---- Single-instance pattern --------------------------------------------------------------------

// The game's managers claim a static reference in Awake; a second copy removes itself.
class Manager : public Component {
  CC_COMPONENT(Manager)
 public:
  static Ref<Manager> Instance;
  void Awake() override {
    // The truth test is what lets a later scene take over: a reference to a destroyed manager
    // reads as null, so the claim falls through to the assignment without anyone resetting it.
    if (Instance && Instance.get() != this) {
      // Takes the whole object along, not just this component. It stays findable, marked as
      // destroying, until the end of the frame.
      Destroy(&gameObject());
      return;
    }
    Instance = this;
  }
};
Ref<Manager> Manager::Instance;

TEST_F(SceneTest, SecondManagerRemovesItselfAndTheNextSceneClaimsTheInstance) {
  rt.registerScene(0, "start", [] {
    GameObject::Create("first")->AddComponent<Manager>();
    GameObject::Create("second")->AddComponent<Manager>();
  });
  ASSERT_TRUE(rt.loadNow(0));
  ASSERT_TRUE(Manager::Instance);
  // The object created first wins, because the components of the build are awakened in creation
  // order.
  EXPECT_EQ(Manager::Instance->gameObject().name, "first");
  EXPECT_TRUE(rt.findObject("second", true)->destroying());
  frames(1);
  EXPECT_EQ(rt.findObject("second", true), nullptr);

  Ref<Manager> old = Manager::Instance;
  // Unlike loadNow, this only asks for the load; the following frame carries it out.
  ASSERT_TRUE(rt.requestLoad(0));
  frames(1);
  ASSERT_TRUE(Manager::Instance);
  // Compares handles instead of addresses, since a new component may land in memory that the old
  // one has freed.
  EXPECT_NE(Manager::Instance.handle(), old.handle());
  EXPECT_EQ(&Manager::Instance->gameObject(), rt.findObject("first", true));
  EXPECT_FALSE(old);
}

// ---- Transform ---------------------------------------------------------------------------------

void expectNear(glm::vec3 actual, glm::vec3 expected) {
  // The tolerance absorbs float rounding from the quarter turn, whose sine and cosine are not
  // exact; where no rotation is involved the tests compare exactly.
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

class TransformTest : public SceneTest {
 protected:
  void SetUp() override {
    // Moved to x = 10, turned a quarter to the left about y, twice as large: a local (x, y, z)
    // lands at (10 + 2z, 2y, -2x).
    parent = GameObject::Create("parent");
    parent->transform.localPosition = {10, 0, 0};
    parent->transform.localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    parent->transform.localScale = glm::vec3(2.0f);
    object = GameObject::Create("cat");
    object->transform.localPosition = {1, 2, 3};
  }
  GameObject* parent = nullptr;
  GameObject* object = nullptr;
};

TEST_F(TransformTest, SetParentKeepingTheWorldPlacement) {
  // Keeping the world placement means solving the mapping above backwards: z = (1 - 10) / 2 =
  // -4.5, y = 2 / 2 = 1 and x = 3 / -2 = -1.5.
  object->transform.SetParent(parent, true);
  EXPECT_EQ(object->transform.parent(), parent);
  expectNear(object->transform.position(), {1, 2, 3});
  expectNear(object->transform.localPosition, {-1.5f, 1, -4.5f});

  // At the root, local and world placement coincide, so the starting values must come back after
  // the round trip.
  object->transform.SetParent(nullptr, true);
  EXPECT_EQ(object->transform.parent(), nullptr);
  expectNear(object->transform.localPosition, {1, 2, 3});
}

TEST_F(TransformTest, SetParentKeepingTheLocalPlacement) {
  object->transform.SetParent(parent, false);
  EXPECT_EQ(object->transform.localPosition, glm::vec3(1, 2, 3));
  // The local values stay and the world position moves: 10 + 2*3 = 16, 2*2 = 4 and -2*1 = -2.
  expectNear(object->transform.position(), {16, 4, -2});
}

TEST_F(TransformTest, WorldPlacementGoesThroughEveryParent) {
  GameObject* grandparent = GameObject::Create("grandparent");
  grandparent->transform.localPosition = {0, 100, 0};
  parent->transform.SetParent(grandparent, false);
  object->transform.SetParent(parent, false);
  // The grandparent only lifts by 100, so the placement from the previous test becomes (16, 4 +
  // 100, -2).
  expectNear(object->transform.position(), {16, 104, -2});

  // Setting a world position runs through both ancestors in reverse: z = (0 - 10) / 2 = -5 and y =
  // (0 - 100) / 2 = -50, while x stays 0.
  object->transform.SetPosition({0, 0, 0});
  expectNear(object->transform.position(), {0, 0, 0});
  expectNear(object->transform.localPosition, {0, -50, -5});
  glm::quat world = object->transform.rotation();
  // A quaternion and its negation describe the same rotation, so the absolute dot product is
  // compared with 1. The object and the grandparent add no turn, which leaves the parent's
  // rotation as the world rotation.
  EXPECT_NEAR(std::abs(glm::dot(world, parent->transform.localRotation)), 1.0f, 1e-5f);
}

TEST_F(TransformTest, ParentLoopIsRefusedWithAnError) {
  std::vector<std::string> errors;
  // The callback writes into the local errors vector, so the listener must be removed before this
  // function ends. No ASSERT stands between here and the removal, as its early return would skip
  // it.
  int listener = log::addListener([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  object->transform.SetParent(parent);
  GameObject* grandchild = GameObject::Create("grandchild", object);

  // Parent already holds object, which holds grandchild, so this would close a ring. The next call
  // tries the shortest ring, an object under itself; each refusal logs one error, hence 2.
  parent->transform.SetParent(grandchild);
  parent->transform.SetParent(parent);
  log::removeListener(listener);

  // A refused call must leave the tree exactly as it was, on the side of the old parent as well as
  // of the intended one.
  EXPECT_EQ(parent->transform.parent(), nullptr);
  EXPECT_EQ(object->transform.parent(), parent);
  EXPECT_EQ(grandchild->transform.childCount(), 0);
  EXPECT_EQ(parent->transform.childCount(), 1);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(TransformTest, ChildrenKeepTheOrderTheyJoinedIn) {
  GameObject* a = GameObject::Create("a", parent);
  GameObject* b = GameObject::Create("b", parent);
  object->transform.SetParent(parent);
  // Leaving gives up the place in the list: a was first, and after rejoining it stands last,
  // giving b, object, a.
  a->transform.SetParent(nullptr);
  a->transform.SetParent(parent);
  ASSERT_EQ(parent->transform.childCount(), 3);
  EXPECT_EQ(parent->transform.GetChild(0), b);
  EXPECT_EQ(parent->transform.GetChild(1), object);
  EXPECT_EQ(parent->transform.GetChild(2), a);
}

// ---- Tags --------------------------------------------------------------------------------------

std::vector<std::string> names(const std::vector<GameObject*>& objects) {
  // Reduces the result to names so that a mismatch prints readable text instead of pointers; the
  // order is kept because the tests depend on it.
  std::vector<std::string> out;
  for (GameObject* o : objects) out.push_back(o->name);
  return out;
}

using Tags = SceneTest;

TEST_F(Tags, FindReturnsActiveObjectsInCreationOrderAndFollowsChanges) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  GameObject* c = GameObject::Create("c");
  GameObject* d = GameObject::Create("d");
  // Tagged from d back to a, so a result in tagging order would read d, c, a and fail; the order
  // of creation is what counts.
  d->SetTag("cube");
  c->SetTag("cube");
  b->SetTag("cat");
  a->SetTag("cube");
  EXPECT_THAT(names(GameObject::FindGameObjectsWithTag("cube")), ElementsAre("a", "c", "d"));

  c->SetActive(false);
  EXPECT_THAT(names(GameObject::FindGameObjectsWithTag("cube")), ElementsAre("a", "d"));
  EXPECT_EQ(rt.tagCounts(), (std::map<std::string, int>{{"cat", 1}, {"cube", 3}})) << "hidden ones count";
  c->SetActive(true);

  // Moving to another tag must also slot in by creation: a joins "cat" after b did, but is listed
  // before it.
  a->SetTag("cat");
  EXPECT_THAT(names(GameObject::FindGameObjectsWithTag("cube")), ElementsAre("c", "d"));
  EXPECT_THAT(names(GameObject::FindGameObjectsWithTag("cat")), ElementsAre("a", "b"));

  Destroy(c);
  // An empty tag takes the object out of the index; the final counts hold no entry for it and
  // "cat" is down to a alone.
  b->SetTag("");
  frames(1);
  EXPECT_THAT(names(GameObject::FindGameObjectsWithTag("cube")), ElementsAre("d"));
  EXPECT_THAT(names(GameObject::FindGameObjectsWithTag("cat")), ElementsAre("a"));
  EXPECT_THAT(GameObject::FindGameObjectsWithTag("dog"), IsEmpty());
  EXPECT_EQ(rt.tagCounts(), (std::map<std::string, int>{{"cat", 1}, {"cube", 1}}));
}

TEST_F(Tags, IndexStaysRightAcrossManyDestructions) {
  std::vector<GameObject*> cubes;
  for (int i = 0; i < 300; ++i) {
    cubes.push_back(GameObject::Create("cube" + std::to_string(i)));
    cubes.back()->SetTag("cube");
  }
  // Most of them go, so the lists behind the index get compacted.
  std::vector<std::string> kept;
  for (int i = 0; i < 300; ++i) {
    // Every fifth cube stays, 300 / 5 = 60 in all, spread evenly so that each survivor has
    // destroyed neighbours and its position in a compacted list changes.
    if (i % 5 == 0)
      kept.push_back(cubes[static_cast<size_t>(i)]->name);
    else
      Destroy(cubes[static_cast<size_t>(i)]);
  }
  frames(1);
  EXPECT_EQ(names(GameObject::FindGameObjectsWithTag("cube")), kept);
  EXPECT_EQ(rt.tagCounts()["cube"], 60);

  // Retagging after the compaction must take out the object itself, not a neighbour.
  cubes[5]->SetTag("gold");
  // The second kept name is cube5, the one just retagged. Dropping it and adding "late" gives 59 +
  // 1 = 60 again, so the name list has to be compared as well as the count.
  kept.erase(kept.begin() + 1);
  GameObject* late = GameObject::Create("late");
  late->SetTag("cube");
  kept.push_back("late");
  EXPECT_EQ(names(GameObject::FindGameObjectsWithTag("cube")), kept);
  EXPECT_THAT(names(GameObject::FindGameObjectsWithTag("gold")), ElementsAre("cube5"));
  EXPECT_EQ(rt.tagCounts(), (std::map<std::string, int>{{"cube", 60}, {"gold", 1}}));
}

TEST_F(SceneTest, FindLooksAtActiveObjectsOnly) {
  GameObject* first = GameObject::Create("cat");
  GameObject* second = GameObject::Create("cat");
  EXPECT_EQ(GameObject::Find("cat"), first);
  first->SetActive(false);
  EXPECT_EQ(GameObject::Find("cat"), second);
  second->SetActive(false);
  EXPECT_EQ(GameObject::Find("cat"), nullptr);
  // With true as second argument hidden objects are found too, and of two objects with the same
  // name the one created first is returned.
  EXPECT_EQ(rt.findObject("cat", true), first);
}

// ---- Buttons -----------------------------------------------------------------------------------

struct PressCase {
  const char* name;
  // Runs after the listeners are added and right before the press, so each case changes one
  // condition of an otherwise working button.
  std::function<void(GameObject& parent, Button&)> prepare;
  bool accepted;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class ButtonPress : public SceneTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ButtonPress, RunsTheListenersOnlyWhenShownAndInteractable) {
  GameObject* panel = GameObject::Create("panel");
  Button* button = GameObject::Create("NextButton", panel)->AddComponent<Button>();
  Journal clicks;
  button->onClick.AddListener([&] { clicks.push_back("first"); });
  button->onClick.AddListener([&] { clicks.push_back("second"); });
  GetParam().prepare(*panel, *button);
  // Press reports whether the click was accepted; the listeners must agree with that, both running
  // in the order they were added or neither running at all.
  EXPECT_EQ(button->Press(), GetParam().accepted);
  if (GetParam().accepted)
    EXPECT_THAT(clicks, ElementsAre("first", "second"));
  else
    EXPECT_THAT(clicks, IsEmpty());
}

// Shown is the control case. Each of the others switches off one thing alone: the interactable
// flag, the button's object, the panel above it, or the component, and any one of them is enough
// to refuse the press.
INSTANTIATE_TEST_SUITE_P(
    Engine, ButtonPress,
    ::testing::Values(PressCase{"Shown", [](GameObject&, Button&) {}, true},
                      PressCase{"NotInteractable", [](GameObject&, Button& b) { b.interactable = false; }, false},
                      PressCase{"Hidden", [](GameObject&, Button& b) { b.gameObject().SetActive(false); }, false},
                      PressCase{"PanelHidden", [](GameObject& panel, Button&) { panel.SetActive(false); }, false},
                      PressCase{"Disabled", [](GameObject&, Button& b) { b.SetEnabled(false); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cc
