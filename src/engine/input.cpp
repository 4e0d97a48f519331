#include "engine/input.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "engine/camera.h"
#include "engine/canvas.h"
#include "engine/input_field.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "core/log.h"

namespace cc {

namespace {

struct InputEvent {
  enum class Kind { PointerDown, PointerMove, PointerUp, Key, Text };
  Kind kind;
  glm::vec2 at{0.0f};
  std::string text;
};

/// The queue and what the input step has made of it, per runtime, so tests and runs never share it.
class InputQueue : public System {
 public:
  explicit InputQueue(Runtime& rt) : rt_(rt) {
    rt.addInputHook([this] { step(); });
  }

  void push(InputEvent event) {
    if (queued_.size() >= Input::kMaxQueued) {
      if (!overflowed_) log::warning("Input: more than " + std::to_string(Input::kMaxQueued) +
                                     " events before a frame; the rest are dropped");
      overflowed_ = true;
      return;
    }
    queued_.push_back(std::move(event));
  }

  std::function<void(std::string_view)> keyHandler;
  Input::Cover cover;
  uint64_t downFrame = UINT64_MAX, upFrame = UINT64_MAX;
  bool held = false;
  glm::vec2 position{0.0f};
  uint64_t keyFrame = UINT64_MAX;
  std::vector<std::string> keys;  // pressed during keyFrame's input step
  std::string text;               // typed during keyFrame's input step
  Ref<GameObject> pressed;
  Ref<InputField> focused;

  /// The focused field while it can still take typing.
  InputField* field() {
    InputField* f = focused.get();
    if (f && (coverOpen() || !f->isActiveAndEnabled() || !f->interactable)) {
      focused = nullptr;
      f = nullptr;
    }
    return f;
  }

 private:
  void step() {
    const uint64_t frame = rt_.frameCount();
    if (keyFrame != frame) {
      keys.clear();
      text.clear();
    }
    overflowed_ = false;
    field();  // a field hidden or locked since the last step has lost the keyboard for good
    std::vector<InputEvent> events;
    events.swap(queued_);
    // A press is tested against the controls where the screen has them now, resized or not.
    if (!events.empty()) Canvas::UpdateLayout();
    for (InputEvent& e : events) {
      if (covered(e, frame)) continue;
      switch (e.kind) {
        case InputEvent::Kind::PointerDown:
          downFrame = frame;
          held = true;
          position = e.at;
          press(e.at);
          break;
        case InputEvent::Kind::PointerMove:
          position = e.at;
          if (held) drag(e.at);
          break;
        case InputEvent::Kind::PointerUp:
          upFrame = frame;
          held = false;
          position = e.at;
          release(e.at);
          break;
        case InputEvent::Kind::Key:
          keyFrame = frame;
          if (InputField* f = field(); f && typingKey(*f, e.text)) break;
          keys.push_back(e.text);
          if (keyHandler) keyHandler(e.text);
          break;
        case InputEvent::Kind::Text:
          keyFrame = frame;
          text += e.text;
          if (InputField* f = field()) f->Append(e.text);
          break;
      }
    }
  }

  /// Whether the cover takes the event; a release it takes still lets go of the game's press.
  bool covered(const InputEvent& e, uint64_t frame) {
    using Phase = Input::PointerPhase;
    switch (e.kind) {
      case InputEvent::Kind::PointerDown:
      case InputEvent::Kind::PointerMove:
      case InputEvent::Kind::PointerUp: {
        const Phase phase = e.kind == InputEvent::Kind::PointerDown ? Phase::Down
                            : e.kind == InputEvent::Kind::PointerMove ? Phase::Move
                                                                      : Phase::Up;
        if (!cover.pointer || !cover.pointer(phase, e.at)) return false;
        if (phase == Phase::Up && held) {
          held = false;
          upFrame = frame;
          pressed = nullptr;
          scroll_ = nullptr;
          dragging_ = false;
        }
        return true;
      }
      case InputEvent::Kind::Key:
        return cover.key && cover.key(e.text);
      case InputEvent::Kind::Text:
        return coverOpen();
    }
    return false;
  }

  bool coverOpen() const { return cover.open && cover.open(); }

  /// A key the focused field takes as part of the typing; false for one that still reaches the
  /// game (those with ctrl or alt held, which are commands, not text).
  bool typingKey(InputField& f, const std::string& key) {
    if (key.rfind("ctrl+", 0) == 0 || key.find("alt+") != std::string::npos) return false;
    if (key == "backspace") {
      f.Backspace();
    } else if (key == "enter") {
      if (f.multiLine)
        f.Append("\n");
      else
        focused = nullptr;
    } else if (key == "escape") {
      focused = nullptr;
    }
    return true;
  }

  void press(glm::vec2 at) {
    pressed = nullptr;
    scroll_ = nullptr;
    dragging_ = false;
    pressAt_ = lastAt_ = at;
    GameObject* hit = UiHitTest(at);
    focused = nullptr;
    for (GameObject* o = hit; o; o = o->transform.parent()) {
      InputField* f = o->GetComponent<InputField>();
      if (f && f->isActiveAndEnabled() && f->interactable) {
        focused = f;
        break;
      }
    }
    if (!hit) {
      Input::Tap(at);
      return;
    }
    const Button* button = hit->GetComponent<Button>();
    if (button && button->isActiveAndEnabled() && button->interactable) pressed = hit;
    // A drag anywhere inside a scroll view moves the view, even one that began on a button in it.
    for (GameObject* o = hit; o; o = o->transform.parent()) {
      ScrollRect* view = o->GetComponent<ScrollRect>();
      if (view && view->isActiveAndEnabled()) {
        scroll_ = view;
        break;
      }
    }
  }

  void drag(glm::vec2 at) {
    ScrollRect* view = scroll_.get();
    if (!view) return;
    if (!dragging_) {
      if (glm::length(at - pressAt_) < Input::kDragThreshold) return;
      dragging_ = true;
      pressed = nullptr;  // a drag is not a click
    }
    const glm::vec2 pixels = at - lastAt_;
    lastAt_ = at;
    const Canvas* canvas = Canvas::Of(view->gameObject());
    if (!canvas || canvas->renderMode != Canvas::RenderMode::ScreenSpace) return;
    // Screen pixels to canvas units, then into the view's own units (through every scale above it).
    const glm::vec3 units(pixels / canvas->scaleFactor(), 0.0f);
    const glm::vec3 world = glm::mat3(canvas->transform().localToWorld()) * units;
    const glm::vec3 local = glm::mat3(glm::inverse(view->transform().localToWorld())) * world;
    view->ScrollBy(glm::vec2(local));
  }

  void release(glm::vec2 at) {
    GameObject* target = pressed.get();
    const bool click = target && !dragging_ && UiHitTest(at) == target;
    pressed = nullptr;
    scroll_ = nullptr;
    dragging_ = false;
    // The phone engine's buttons click on a release inside, and a press refuses when the button
    // was hidden or locked in the meantime.
    if (click)
      if (Button* button = target->GetComponent<Button>()) button->Press();
  }

  Runtime& rt_;
  std::vector<InputEvent> queued_;
  bool overflowed_ = false;
  Ref<ScrollRect> scroll_;
  bool dragging_ = false;
  glm::vec2 pressAt_{0.0f}, lastAt_{0.0f};
};

InputQueue& queue() { return Runtime::current().system<InputQueue>(); }

void tap(GameObject& object) {
  for (size_t i = 0; i < object.components().size(); ++i) {
    if (object.destroying() || !object.activeInHierarchy()) return;
    Component& c = *object.components()[i];
    if (c.isActiveAndEnabled()) c.OnTap();
  }
}

}  // namespace

void Input::PointerDown(glm::vec2 screenPixel) { queue().push({InputEvent::Kind::PointerDown, screenPixel, {}}); }

void Input::PointerMove(glm::vec2 screenPixel) { queue().push({InputEvent::Kind::PointerMove, screenPixel, {}}); }

void Input::PointerUp(glm::vec2 screenPixel) { queue().push({InputEvent::Kind::PointerUp, screenPixel, {}}); }

void Input::KeyDown(std::string_view name) { queue().push({InputEvent::Kind::Key, {}, std::string(name)}); }

void Input::TypeText(std::string_view text) { queue().push({InputEvent::Kind::Text, {}, std::string(text)}); }

void Input::SetKeyHandler(std::function<void(std::string_view)> handler) { queue().keyHandler = std::move(handler); }

void Input::SetCover(Cover cover) { queue().cover = std::move(cover); }

std::string Input::KeyName(std::string_view base, bool ctrl, bool shift, bool alt) {
  std::string name = std::string(ctrl ? "ctrl+" : "") + (shift ? "shift+" : "") + (alt ? "alt+" : "");
  for (char c : base) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool Input::GetMouseButtonDown(int button) {
  return button == 0 && queue().downFrame == Runtime::current().frameCount();
}

bool Input::GetMouseButton(int button) { return button == 0 && queue().held; }

bool Input::GetMouseButtonUp(int button) { return button == 0 && queue().upFrame == Runtime::current().frameCount(); }

glm::vec2 Input::mousePosition() { return queue().position; }

bool Input::GetKeyDown(std::string_view name) {
  const InputQueue& q = queue();
  return q.keyFrame == Runtime::current().frameCount() && std::find(q.keys.begin(), q.keys.end(), name) != q.keys.end();
}

const std::string& Input::inputString() {
  InputQueue& q = queue();
  if (q.keyFrame != Runtime::current().frameCount()) q.text.clear();
  return q.text;
}

GameObject* Input::pressedControl() { return queue().pressed.get(); }

InputField* Input::focusedField() { return queue().field(); }

void Input::Focus(InputField* field) { queue().focused = field; }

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

}  // namespace cc
