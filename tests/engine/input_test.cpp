/*
 * Feeds made-up pointer, key and text events to the static Input calls and checks who receives
 * them: scene objects, buttons, scroll views, text fields or game code. Events wait in a queue
 * until a frame runs, so a test queues them, runs frames, then looks at Input's state or at a
 * journal. Tap components and click listeners write to that journal, and reading it empties it,
 * which makes each check cover what happened since the previous read. Screen size is global state,
 * so the fixture sets it for each test and puts the old one back.
 */
#include "engine/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/canvas.h"
#include "engine/input_field.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "platform/application.h"

namespace cc {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Writes its object's taps into the journal.
class TapRecorder : public Component {
  CC_COMPONENT(TapRecorder)
 public:
  // Keeps a reference, so the journal has to outlive the component.
  explicit TapRecorder(std::vector<std::string>& journal) : journal_(journal) {}
  void OnTap() override { journal_.push_back(gameObject().name + ".tap"); }

 private:
  std::vector<std::string>& journal_;
};

/// The 1080 × 1920 screen, a camera looking at a cat-sized box at the centre of the screen, and a
/// canvas of controls over it.
class InputTest : public ::testing::Test {
 protected:
  // The members are already constructed when this body runs, so the runtime exists before the
  // first object is created and the old screen size has been saved before it is replaced.
  InputTest() {
    Screen::configure(1080, 1920, 2.625f);
    GameObject* eye = GameObject::Create("Camera");
    eye->transform.localPosition = {0, 0, -1};
    eye->AddComponent<Camera>();
    cat = GameObject::Create("Cat");
    cat->AddComponent<BoxCollider>()->size = glm::vec3(0.1f);
    cat->AddComponent<TapRecorder>(journal);
    GameObject* root = GameObject::Create("Canvas");
    root->AddComponent<RectTransform>();
    canvas = root->AddComponent<Canvas>();
  }
  // Runs before the members are destroyed, so the runtime is torn down with the earlier screen
  // size already back in place.
  ~InputTest() override { Screen::configure(savedWidth, savedHeight, savedScale); }

  // The offset counts from the parent's centre in canvas units, with y growing downwards like
  // pixels: on the 1080 × 1920 screen, {0, 500} under the canvas is centred on pixel (540, 1460).
  GameObject* control(const std::string& name, GameObject* parent, glm::vec2 size, glm::vec2 at) {
    GameObject* object = GameObject::Create(name, parent);
    object->AddComponent<RectTransform>()->SetLayout({.sizeDelta = size, .anchoredPosition = at});
    return object;
  }
  // Without a parent the button goes straight onto the canvas. The listener copies the name,
  // because the caller's string may be gone by the time of a click.
  Button* button(const std::string& name, glm::vec2 size, glm::vec2 at, GameObject* parent = nullptr) {
    Button* b = control(name, parent ? parent : &canvas->gameObject(), size, at)->AddComponent<Button>();
    b->onClick.AddListener([this, name] { journal.push_back(name + ".click"); });
    return b;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(1.0 / 60);
  }
  /// A press and release at the pixel, taken in by one frame.
  void click(glm::vec2 at) {
    // Both events are queued before the frame, so press and release are handled in the same input
    // step.
    Input::PointerDown(at);
    Input::PointerUp(at);
    frames(1);
  }
  std::vector<std::string> take() { return std::exchange(journal, {}); }

  static constexpr glm::vec2 kCentre{540, 960};
  const int savedWidth = Screen::width(), savedHeight = Screen::height();
  const float savedScale = Screen::deviceScale();
  // Members are destroyed in reverse order, so this has to stay declared above the runtime, whose
  // components and listeners refer to it.
  std::vector<std::string> journal;  // outlives the runtime
  Runtime rt;
  Canvas* canvas = nullptr;
  GameObject* cat = nullptr;
};

// Down and up are each reported for a single frame, while the held state lasts from the frame that
// takes the press to the one that takes the release.
TEST_F(InputTest, GameCodeSeesTheRawPointerFromTheFrameThatTookItsEvents) {
  frames(2);
  Input::PointerDown({10, 20});
  EXPECT_FALSE(Input::GetMouseButtonDown(0)) << "not before the frame it belongs to";
  EXPECT_FALSE(Input::GetMouseButton(0));
  frames(1);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_FALSE(Input::GetMouseButtonDown(1)) << "there is one pointer";
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 20));
  Input::PointerMove({30, 40});
  frames(1);
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(30, 40)) << "the position follows the pointer while held";
  Input::PointerUp({50, 60});
  EXPECT_TRUE(Input::GetMouseButton(0)) << "still held until the next frame takes the release";
  frames(1);
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(50, 60));
  frames(1);
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, APressOnNoControlTapsThroughTheCamera) {
  click(kCentre);
  EXPECT_THAT(take(), ElementsAre("Cat.tap"));
  click({10, 10});
  EXPECT_THAT(take(), IsEmpty()) << "nothing there in the scene either";
}

TEST_F(InputTest, AButtonClicksOnAReleaseOverItAndNothingBeneathGetsThePress) {
  button("Play", {300, 200}, {0, 0});
  Input::PointerDown(kCentre);
  frames(1);
  EXPECT_EQ(Input::pressedControl(), GameObject::Find("Play")) << "held down: its pressed look";
  EXPECT_THAT(take(), IsEmpty()) << "a click is on the release; the cat beneath gets nothing";
  // The button reaches 150 pixels sideways and 100 up and down from the centre, so a release at
  // (100, 50) from it is still inside.
  Input::PointerUp(kCentre + glm::vec2(100, 50));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("Play.click")) << "released still over it";
  EXPECT_EQ(Input::pressedControl(), nullptr);

  // The button spans x 390 to 690 and y 860 to 1060, so a release at (100, 100) is well outside,
  // even though the press was on it.
  Input::PointerDown(kCentre);
  Input::PointerMove({100, 100});
  Input::PointerUp({100, 100});
  frames(1);
  EXPECT_THAT(take(), IsEmpty()) << "released elsewhere: no click, and no tap either";
}

TEST_F(InputTest, HiddenLockedAndCoveredControlsKeepToTheRules) {
  Button* play = button("Play", {300, 200}, {0, 0});
  play->gameObject().SetActive(false);
  click(kCentre);
  EXPECT_THAT(take(), ElementsAre("Cat.tap")) << "a hidden button is not there";

  play->gameObject().SetActive(true);
  play->interactable = false;
  click(kCentre);
  EXPECT_THAT(take(), IsEmpty()) << "a locked button swallows the press";

  play->interactable = true;
  Input::PointerDown(kCentre);
  frames(1);
  // The press began on a visible button, but hiding it before the release cancels the click, and
  // the cat behind does not get the tap instead.
  play->gameObject().SetActive(false);  // hidden while held
  Input::PointerUp(kCentre);
  frames(1);
  EXPECT_THAT(take(), IsEmpty());
  play->gameObject().SetActive(true);

  // A modal popup over the town: its backdrop swallows the press meant for the cat beneath, its
  // own button still clicks, and the button it covers gets nothing.
  GameObject* popup = control("Popup", &canvas->gameObject(), {600, 400}, {0, 500});
  // The popup itself covers x 240 to 840 and y 1260 to 1660. The clicks at the centre and at (10,
  // 10) both fall outside that, so they show that the backdrop reaches beyond the popup's own
  // rectangle.
  popup->GetComponent<RectTransform>()->backdrop = true;
  button("Ok", {200, 100}, {0, 0}, popup);
  click(kCentre);
  click({10, 10});
  EXPECT_THAT(take(), IsEmpty());
  // Ok sits at the popup's centre, 500 below the middle of the screen: 960 + 500 = 1460.
  click({540, 1460});
  EXPECT_THAT(take(), ElementsAre("Ok.click"));
  popup->SetActive(false);
  click(kCentre);
  EXPECT_THAT(take(), ElementsAre("Play.click"));
}

TEST_F(InputTest, ADragOnAScrollViewScrollsItAndCallsOffTheClick) {
  // The content is 1920 units wider than the view, 960 on each side, so the offsets down to -350
  // used below stay clear of its ends.
  GameObject* view = control("View", &canvas->gameObject(), {1080, 600}, {0, 0});
  GameObject* content = control("Content", view, {3000, 600}, {0, 0});
  ScrollRect* scroll = view->AddComponent<ScrollRect>();
  scroll->content = content->GetComponent<RectTransform>();
  scroll->vertical = false;
  button("Entry", {400, 400}, {0, 0}, content);

  Input::PointerDown(kCentre);
  // One pixel short of the threshold, so the press stays a click and the content does not move.
  Input::PointerMove(kCentre + glm::vec2(-Input::kDragThreshold + 1, 0));
  Input::PointerUp(kCentre + glm::vec2(-Input::kDragThreshold + 1, 0));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("Entry.click")) << "a wobble under the threshold is still a click";
  EXPECT_EQ(content->transform.localPosition.x, 0);

  Input::PointerDown(kCentre);
  // A small first move must not be lost: the offset is counted from the press, not from where the
  // drag began, so the next move gives the full -150.
  Input::PointerMove(kCentre + glm::vec2(-5, 3));
  Input::PointerMove(kCentre + glm::vec2(-150, 40));
  frames(1);
  EXPECT_FLOAT_EQ(content->transform.localPosition.x, -150) << "the content follows the finger from the press";
  EXPECT_EQ(content->transform.localPosition.y, 0) << "sideways only";
  // The same drag goes on in a later frame, and the offset is still the whole distance from the
  // press, -250, not -150 - 250.
  Input::PointerMove(kCentre + glm::vec2(-250, 40));
  Input::PointerUp(kCentre + glm::vec2(-250, 40));
  frames(1);
  EXPECT_FLOAT_EQ(content->transform.localPosition.x, -250);
  EXPECT_THAT(take(), IsEmpty()) << "a drag is not a click";

  // On a half-size screen a pixel is two canvas units.
  Screen::configure(540, 960, 2.625f);
  frames(1);
  // The press is at the centre of the smaller screen. Moving 50 pixels left is 100 canvas units,
  // so the content goes from -250 to -350. Entry has by now scrolled to the left of the pointer,
  // so this drag starts on the content beside it.
  Input::PointerDown({270, 480});
  Input::PointerMove({220, 480});
  Input::PointerUp({220, 480});
  frames(1);
  EXPECT_FLOAT_EQ(content->transform.localPosition.x, -350);
}

TEST_F(InputTest, KeysReachTheHandlerAndGameCodeForOneFrame) {
  std::vector<std::string> keys;
  Input::SetKeyHandler([&](std::string_view key) {
    keys.emplace_back(key);
    EXPECT_TRUE(Input::GetKeyDown(key)) << "set before the handler runs";
  });
  Input::KeyDown("1");
  Input::KeyDown("ctrl+m");
  Input::TypeText("Hé");
  EXPECT_THAT(keys, IsEmpty()) << "taken at the next input step";
  frames(1);
  EXPECT_THAT(keys, ElementsAre("1", "ctrl+m"));
  EXPECT_TRUE(Input::GetKeyDown("1"));
  // A key pressed with a modifier counts under its full name alone, so "ctrl+m" does not also
  // report "m".
  EXPECT_FALSE(Input::GetKeyDown("m"));
  EXPECT_EQ(Input::inputString(), "Hé");
  frames(1);
  EXPECT_FALSE(Input::GetKeyDown("1"));
  EXPECT_EQ(Input::inputString(), "");

  struct Case {
    const char* base;
    bool ctrl, shift, alt;
    const char* name;
  };
  // Names are in lower case, with modifiers in the fixed order ctrl, shift, alt, whatever the case
  // of the base name.
  for (const Case& c : {Case{"M", false, false, false, "m"}, Case{"Space", false, false, false, "space"},
                        Case{"Q", true, false, false, "ctrl+q"}, Case{"F11", false, false, false, "f11"},
                        Case{"x", true, true, true, "ctrl+shift+alt+x"}})
    EXPECT_EQ(Input::KeyName(c.base, c.ctrl, c.shift, c.alt), c.name);
}

TEST_F(InputTest, APressedFieldTakesTheTypingAndOnlyItsOwnKeys) {
  std::vector<std::string> keys;
  Input::SetKeyHandler([&](std::string_view key) { keys.emplace_back(key); });
  GameObject* box = control("Message", &canvas->gameObject(), {600, 300}, {0, 400});
  InputField* field = box->AddComponent<InputField>();
  Text* shown = GameObject::Create("Shown", box)->AddComponent<Text>();
  field->textComponent = shown;
  button("Send", {200, 100}, {0, -400});
  // The field's centre is pixel (540, 1360) and the button's is (540, 560), far enough apart that
  // a press on one never touches the other.
  const glm::vec2 onField = kCentre + glm::vec2(0, 400 * 1.0f), onSend = kCentre - glm::vec2(0, 400);

  // Text typed with no field focused is dropped, not kept for the field that is pressed next.
  Input::TypeText("lost");
  frames(1);
  EXPECT_EQ(field->text, "") << "typing reaches no field before one is pressed";

  click(onField);
  EXPECT_EQ(Input::focusedField(), field);
  EXPECT_TRUE(Input::WantsText());
  // The window sends a key and its text for every letter: the key is the typing's, not the game's.
  for (const char* event : {"m", "i", "a", "o"}) {
    Input::KeyDown(event);
    Input::TypeText(event);
  }
  // The letters give "miao", this backspace leaves "mia", and enter adds a line break. The é is
  // two bytes, and the second backspace has to remove both before "two lines" follows.
  Input::KeyDown("backspace");
  Input::KeyDown("enter");
  Input::TypeText("\xC3\xA9");  // é
  Input::KeyDown("backspace");
  Input::TypeText("two lines");
  Input::KeyDown("ctrl+m");
  frames(1);
  EXPECT_EQ(field->text, "mia\ntwo lines") << "backspace takes a whole character";
  EXPECT_THAT(keys, ElementsAre("ctrl+m")) << "only commands reach the game while typing";
  EXPECT_FALSE(Input::GetKeyDown("m"));
  // The expected text is 13 bytes long, so the cut leaves out a caret that comes after it.
  EXPECT_EQ(shown->text.substr(0, 13), "mia\ntwo lines") << "the label shows the text, with a caret while focused";

  // Switching to one line leaves the existing text alone, break included, as the label check below
  // shows. What changes is that enter now ends the typing.
  field->multiLine = false;
  Input::KeyDown("enter");
  frames(1);
  EXPECT_EQ(Input::focusedField(), nullptr) << "enter ends a one-line field's typing";
  EXPECT_EQ(shown->text, "mia\ntwo lines");

  struct Case {
    const char* what;
    std::function<void()> loseFocus;
  };
  field->multiLine = true;
  // The last two cases undo their change, so the field can be pressed again in the next round, and
  // the check after each shows that focus does not come back by itself.
  const Case cases[] = {
      {"a press elsewhere", [&] { click(onSend); }},
      {"escape", [&] { Input::KeyDown("escape"); frames(1); }},
      {"the field hidden", [&] { box->SetActive(false); frames(1); box->SetActive(true); }},
      {"the field locked", [&] { field->interactable = false; frames(1); field->interactable = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    click(onField);
    ASSERT_EQ(Input::focusedField(), field);
    c.loseFocus();
    EXPECT_EQ(Input::focusedField(), nullptr);
    // If the field still had focus, this letter would be added to its text.
    Input::TypeText("x");
    frames(1);
    EXPECT_EQ(field->text, "mia\ntwo lines");
  }
  // Drops the earlier "ctrl+m" and whatever the cases above sent, so the check sees just the next
  // key.
  keys.clear();
  Input::KeyDown("m");
  frames(1);
  EXPECT_THAT(keys, ElementsAre("m")) << "keys are the game's again";
}

TEST(InputFieldLook, LongLinesWrapForDisplayOnlyAndAnEmptyFieldShowsItsHint) {
  InputField field;
  // "the cats" takes 8 columns and " are" would make 12, so the line breaks there and the space is
  // dropped. "are lovely" is exactly 10 and still fits.
  field.lineColumns = 10;
  field.SetText("the cats are lovely\nok");
  EXPECT_EQ(field.shownText(false), "the cats\nare lovely\nok");
  EXPECT_EQ(field.text, "the cats are lovely\nok") << "the text keeps only the player's own breaks";
  field.SetText("abcdefghijklmno");
  EXPECT_EQ(field.shownText(true), "abcdefghij\nklmno|") << "a word longer than a line breaks inside";
  // Six characters in twelve bytes: at 4 columns they split 4 and 2, where counting bytes would
  // put two on each line.
  field.SetText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  field.lineColumns = 4;
  EXPECT_EQ(field.shownText(false), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9") << "counted in characters";
}

TEST_F(InputTest, AFloodOfEventsIsCutAtTheQueuesLimit) {
  // Ten events more than the queue holds. The excess is dropped, and the handler set afterwards
  // still gets the queued ones, since they are handed out during the frame.
  for (size_t i = 0; i < Input::kMaxQueued + 10; ++i) Input::KeyDown("a");
  int seen = 0;
  Input::SetKeyHandler([&](std::string_view) { ++seen; });
  frames(1);
  EXPECT_EQ(seen, static_cast<int>(Input::kMaxQueued));
  // The frame emptied the queue, so one more key raises the count by one.
  Input::KeyDown("a");
  frames(1);
  EXPECT_EQ(seen, static_cast<int>(Input::kMaxQueued) + 1) << "the next frame's events come in again";
}

}  // namespace
}  // namespace cc
