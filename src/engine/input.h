#pragma once
// The player's input: one queue of pointer, key and text events, read at the frame's input step.
//
// Drivers (the window's event pump, the scenario runner, tests) put events in between frames with
// `PointerDown` / `PointerMove` / `PointerUp`, `KeyDown` and `TypeText`; the runtime's next frame
// takes them in order at its input step (engine/runtime.h), so the window and the tests share
// one path. Positions are screen pixels from the bottom-left corner (engine/canvas.h).
//
// A press goes to the topmost shown control under the pointer that catches pointers
// (`UiHitTest`): an interactable button is held, and clicks when the pointer comes up over it
// again; a button that is not interactable, a panel or a modal popup's backdrop takes the press
// and does nothing with it; a scroll view is dragged. Only where no control catches it does the
// press become a tap through the camera (`Tap`). A drag that starts on a button inside a scroll
// view (past `kDragThreshold`) scrolls the view and the button does not click.
//
// A press on a shown, interactable input field (engine/input_field.h) gives it the keyboard; a
// press anywhere else, "escape", or hiding the field takes it away. While a field has it, typed
// text goes into the field, "backspace" and "enter" edit it, and keys without "ctrl+" or "alt+"
// are the typing's (they reach neither the key handler nor GetKeyDown), so typing an "m" into
// the feedback does not mute the game. The window starts the system's text input while a field
// has the keyboard (`WantsText`) and stops it after.
//
// Game code reads the raw primary pointer as the phone engine offers it (`GetMouseButtonDown`,
// `GetMouseButton`, `GetMouseButtonUp`, `mousePosition`), whatever control took the press, and
// keys by name (`GetKeyDown`).
//
// Key names: the key's name in lower case ("1", "m", "p", "space", "enter", "escape", "f11",
// "left"), after the modifiers held with it in this order: "ctrl+", "shift+", "alt+" ("ctrl+m",
// "ctrl+q"). `KeyName` builds them.

#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

namespace cc {

class GameObject;
class InputField;

struct Input {
  // --- For drivers: events for the next frame's input step, in the order given.

  /// The primary pointer (left mouse button, first finger) went down at the pixel.
  static void PointerDown(glm::vec2 screenPixel);
  /// The primary pointer moved to the pixel, held or not.
  static void PointerMove(glm::vec2 screenPixel);
  /// The primary pointer came up at the pixel.
  static void PointerUp(glm::vec2 screenPixel);
  /// A key was pressed, by its name (see the top of this file).
  static void KeyDown(std::string_view name);
  /// Text the player typed (UTF-8), for the focused input field.
  static void TypeText(std::string_view text);
  /// Who acts on keys: called at the input step for each key, after GetKeyDown has been set.
  /// The game's key bindings (scenes/) install it; an empty function drops keys. [Owned by the
  /// runtime's input; lives until replaced or the runtime ends]
  static void SetKeyHandler(std::function<void(std::string_view name)> handler);

  enum class PointerPhase { Down, Move, Up };
  /// What lies over the whole game (a full-screen ad), given the player's input first.
  struct Cover {
    std::function<bool(PointerPhase phase, glm::vec2 screenPixel)> pointer;
    std::function<bool(std::string_view key)> key;
    /// Whether it lies over the game now (an ad is open).
    std::function<bool()> open;
  };
  /// At the input step each pointer event and key goes to the cover before the controls, the
  /// scene and the key handler; where it returns true the game never sees it (no press, tap,
  /// click, drag, GetMouseButtonDown or GetKeyDown). A release the cover takes still ends a press
  /// the game holds, without a click. While it is open it has the keyboard: the focused field
  /// loses it for good and typed text reaches nobody (not inputString either). Empty functions
  /// take nothing.
  /// [Owned by the runtime's input; lives until replaced or the runtime ends]
  static void SetCover(Cover cover);

  /// A key name from a base name and its modifiers: lower-cased, modifiers in the fixed order.
  static std::string KeyName(std::string_view base, bool ctrl, bool shift, bool alt);

  // --- For game code.

  /// The pointer went down during this frame's input step. Button 0 is the primary pointer;
  /// there is no other.
  static bool GetMouseButtonDown(int button);
  /// The pointer is held down (from the input step that took its press to the one that took
  /// its release).
  static bool GetMouseButton(int button);
  /// The pointer came up during this frame's input step.
  static bool GetMouseButtonUp(int button);
  /// Pixels from the bottom-left corner, where the pointer was last seen (down, moved or up).
  static glm::vec2 mousePosition();
  /// The key of that name was pressed during this frame's input step.
  static bool GetKeyDown(std::string_view name);
  /// The text typed during this frame's input step.
  static const std::string& inputString();

  /// The button the pointer holds down now (for its pressed look), or null.
  static GameObject* pressedControl();

  /// The input field that has the keyboard, or null; one that was hidden, disabled or made not
  /// interactable has lost it.
  static InputField* focusedField();
  /// Gives the keyboard to `field` (null: to nobody), as a press on it would.
  static void Focus(InputField* field);
  /// A field has the keyboard, so the window should deliver typed text.
  static bool WantsText() { return focusedField() != nullptr; }

  /// Casts a ray from the main camera through the pixel, up to its farClip metres, and calls
  /// OnTap on every active and enabled component of the nearest collider's object (and of the
  /// object of the Rigidbody that moves it). Triggers count. Sees the colliders where their
  /// transforms are now. False when there is no main camera or nothing was hit. No control is
  /// asked first: a press through the queue calls this only where no control caught it.
  static bool Tap(glm::vec2 screenPixel);

  /// Pixels the pointer must travel from its press before a drag begins (the phone engine's
  /// default).
  static constexpr float kDragThreshold = 10.0f;
  /// Events the queue holds between two frames; more are dropped with one warning a frame.
  /// [Limit: a driver's events for one frame]
  static constexpr size_t kMaxQueued = 1024;
};

}  // namespace cc
