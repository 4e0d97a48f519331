/*
 * Feeds hand-made SDL events through an SdlWindow and checks what comes out on the engine's side:
 * the pointer in Input, the names given to the key handler, the text of a focused InputField and
 * the WindowEvents handed to the pump's callback. Events travel from SDL's queue through
 * pumpEvents and then one runtime frame, so a test looks at the results only after that frame. The
 * fixture opens the window and installs the key handler before each test body, and restores the
 * static Screen values afterwards.
 */
#include "backends/sdl/sdl_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include "engine/input.h"
#include "engine/input_field.h"
#include "engine/runtime.h"
#include "platform/application.h"

namespace cc {
namespace {

using ::testing::ElementsAre;

/// A window of SDL's offscreen driver (unless the environment names another) and a runtime whose
/// input queue the window's pump feeds. The screen is put back after.
class SdlWindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the window opens, as SDL reads the variable when its video part starts. The
    // final 0 leaves a value that is already set alone.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Mesa and D-Bus keep some allocations for the life of the process. SDL unloads them when the
    // window closes, and the leak checker could no longer tell them from ours: keep them loaded.
    for (const char* library : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libdbus-1.so.3", "libEGL.so.1",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(library, RTLD_NOW | RTLD_NODELETE);
    std::string error;
    // Where no window can be opened the tests are skipped, not failed. The skip returns from
    // SetUp, so the key handler is not installed then, but gtest still calls TearDown.
    if (!window.open(540, 960, &error)) GTEST_SKIP() << error;
    Input::SetKeyHandler([this](std::string_view key) { keys.emplace_back(key); });
  }
  // Opening the window makes Screen take the size of its back buffer. Screen is static, so without
  // this the size would carry over into later tests of the same process.
  void TearDown() override { Screen::configure(savedWidth, savedHeight, savedScale); }

  /// Pumps what was pushed into the queue, and one frame takes it in.
  void pump(std::initializer_list<SDL_Event> events) {
    // SDL_PushEvent copies the event into the queue, so the loop's copy may end at once. The copy
    // is needed because an initializer_list holds const elements and the call takes a non-const
    // pointer.
    for (SDL_Event e : events) SDL_PushEvent(&e);
    // Window events are dropped here; a test that wants them calls pumpEvents itself.
    window.pumpEvents([](WindowEvent) {});
    rt.frame(1.0 / 60);
  }
  // SDL_Event is a union, so only the member that fits the type may be filled in. Coordinates are
  // SDL's: window pixels with y growing downwards from the top.
  static SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x, e.motion.y = y, e.motion.which = which;
    } else {
      e.button.x = x, e.button.y = y, e.button.which = which, e.button.button = SDL_BUTTON_LEFT;
    }
    return e;
  }
  // Finger positions are fractions of the window from 0 to 1, not pixels, and the id tells one
  // finger from another.
  static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id, e.tfinger.x = x, e.tfinger.y = y;
    return e;
  }
  // A nonzero repeat marks a press that the keyboard repeats while the key is held.
  static SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym, e.key.keysym.mod = mod, e.key.repeat = repeat;
    return e;
  }

  // Members are initialised in the order they are declared, so the saved values are read before
  // the runtime and the window exist and well before SetUp opens the window.
  const int savedWidth = Screen::width(), savedHeight = Screen::height();
  const float savedScale = Screen::deviceScale();
  Runtime rt;
  SdlWindow window;
  std::vector<std::string> keys;
};

TEST_F(SdlWindowInput, TheMouseIsThePointerInScreenPixelsFromTheBottomLeft) {
  ASSERT_EQ(Screen::width(), 540) << "the screen is the window's back buffer";
  ASSERT_EQ(Screen::height(), 960);
  // A press moves the pointer even with no motion before it: x stays 100 and y is flipped to 960 -
  // 900 = 60.
  pump({mouse(SDL_MOUSEBUTTONDOWN, 100, 900)});
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(100, 60));
  pump({mouse(SDL_MOUSEMOTION, 200, 0)});
  EXPECT_EQ(Input::mousePosition(), glm::vec2(200, 960));
  pump({mouse(SDL_MOUSEBUTTONUP, 200, 0)});
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // What SDL makes up from a touch is not a second pointer: the finger events carry it.
  pump({mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID)});
  EXPECT_FALSE(Input::GetMouseButton(0));
}

// Fractions are scaled and flipped: 0.5 * 540 = 270 across, and 0.25 from the top is 960 - 240 =
// 720 from the bottom.
TEST_F(SdlWindowInput, TheFirstFingerDownIsThePointerUntilItLifts) {
  pump({finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f)});
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(270, 720));
  pump({finger(SDL_FINGERMOTION, 8, 0.1f, 0.1f), finger(SDL_FINGERUP, 8, 0.1f, 0.1f)});
  EXPECT_TRUE(Input::GetMouseButton(0)) << "the second finger is not the pointer";
  EXPECT_EQ(Input::mousePosition(), glm::vec2(270, 720));
  // The lift carries a position too, and the pointer ends there: 960 - 0.5 * 960 = 480.
  pump({finger(SDL_FINGERUP, 7, 0.5f, 0.5f)});
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(270, 480));
}

// Nine presses give seven names. Return and the keypad's Enter share one name, and the left and
// right Ctrl keys give the same prefix.
TEST_F(SdlWindowInput, KeysArriveByTheGamesNames) {
  pump({key(SDLK_1), key(SDLK_m, KMOD_LCTRL), key(SDLK_RETURN), key(SDLK_KP_ENTER), key(SDLK_SPACE),
        key(SDLK_ESCAPE), key(SDLK_p, KMOD_NONE, 1), key(SDLK_LSHIFT, KMOD_LSHIFT), key(SDLK_q, KMOD_RCTRL)});
  EXPECT_THAT(keys, ElementsAre("1", "ctrl+m", "enter", "enter", "space", "escape", "ctrl+q"))
      << "a held key's repeats and a modifier alone are no presses";
}

// A typed letter comes from SDL as a key press and a text event. While a field has the focus the
// text event fills it and the press is kept from the key handler, or each letter would count
// twice.
TEST_F(SdlWindowInput, TypedTextReachesTheFocusedFieldAndTextInputFollowsTheFocus) {
  auto text = [](const char* typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, typed, sizeof(e.text.text));
    return e;
  };
  InputField* field = GameObject::Create("Feedback")->AddComponent<InputField>();
  window.followTextInput();
  EXPECT_FALSE(SDL_IsTextInputActive()) << "no field has the keyboard, so no input method is up";

  Input::Focus(field);
  window.followTextInput();
  EXPECT_TRUE(SDL_IsTextInputActive());
  // The typing gives "hi", a line break and three more letters, the first and last of two bytes
  // each. The two backspaces take off the last two letters, so deleting goes by whole characters
  // and not by bytes. A Ctrl combination still reaches the key handler.
  pump({key(SDLK_h), text("h"), key(SDLK_i), text("i"), key(SDLK_RETURN), text("\xC3\xA9t\xC3\xA9"),
        key(SDLK_BACKSPACE), key(SDLK_BACKSPACE, KMOD_NONE, 1), key(SDLK_q, KMOD_LCTRL)});
  EXPECT_EQ(field->text, "hi\n\xC3\xA9") << "a held backspace repeats; enter breaks the line";
  EXPECT_THAT(keys, ElementsAre("ctrl+q")) << "the letters were the typing's";

  Input::Focus(nullptr);
  window.followTextInput();
  EXPECT_FALSE(SDL_IsTextInputActive());
  // With the focus gone the same pair of events turns round: the press is reported as "h" and the
  // text event changes nothing.
  pump({key(SDLK_h), text("h")});
  EXPECT_EQ(field->text, "hi\n\xC3\xA9");
  EXPECT_THAT(keys, ElementsAre("ctrl+q", "h"));
}

// Pushes and pumps by hand because pump() throws window events away. F11 must go to the callback
// and not to the key handler, and F3 the other way round.
TEST_F(SdlWindowInput, F11AsksTheDriverForFullScreenAndF3IsTheGames) {
  std::vector<WindowEvent> events;
  SDL_Event f11 = key(SDLK_F11), f3 = key(SDLK_F3);
  SDL_PushEvent(&f11);
  SDL_PushEvent(&f3);
  window.pumpEvents([&](WindowEvent e) { events.push_back(e); });
  rt.frame(1.0 / 60);
  EXPECT_THAT(events, ElementsAre(WindowEvent::FullScreenKey));
  EXPECT_THAT(keys, ElementsAre("f3"));
  EXPECT_FALSE(window.fullScreen()) << "the key alone switches nothing: the player's option does";

  window.setFullScreen(true);
  EXPECT_TRUE(window.fullScreen());
  window.setFullScreen(false);
  EXPECT_FALSE(window.fullScreen());
}

}  // namespace
}  // namespace cc
