/*
 * Builds the hidden debug readout and debug panel and wires their buttons. The panel's DebugPanel
 * component receives references to the labels, bars and images as they are made, so the layout
 * lives here and the figures are its concern. A separate DebugManager gets both hidden objects and
 * the two controls that act on them. The settings menu and its "OpenDebug" child must exist before
 * the build, because the binding is made by searching that menu's children once.
 */
#include "scenes/debug_ui.h"

#include <string>

#include "scenes/art.h"
#include "scenes/layout.h"
#include "scenes/scene_parts.h"
#include "shell/debug_manager.h"
#include "shell/debug_panel.h"

namespace cc {

namespace {

// The panel on the 1080 × 1920 canvas, in canvas units from its centre: the title row, the frame
// rate over its graph, the split bar with the four phases under it, draw calls and quality, then
// the buttons three or two a row.
constexpr glm::vec2 kPanelSize{960, 1500};
// The landscape canvas leaves 1260 units above the banner: the panel is drawn at 0.8 of its size
// in the middle of them, as the settings card is.
constexpr RectLayout kLandscapePanel = layout::centred(kPanelSize, {0, 120});
// At 0.8 the 1500 units of height become 1200, which leaves 30 above and 30 below within the 1260
// available.
constexpr float kLandscapePanelScale = 0.8f;
constexpr glm::vec2 kGraphSize{840, 220};
constexpr float kGraphY = 330, kSplitY = 150, kSplitHeight = 44;
constexpr float kBarGap = 3;

// x and y place the control's centre, measured from the centre of its parent, so the same numbers
// mean another spot inside the reset dialog than on the panel.
RectLayout at(float x, float y, float w, float h) { return layout::centred({w, h}, {x, y}); }

Text* inkLabel(const std::string& name, GameObject* parent, const RectLayout& where, const std::string& text,
               float size) {
  Text* label = makeLabel(name, parent, where, text, size);
  label->color = art::kTitleInk;
  return label;
}

/// A card button with a white label, named after what it does.
Button* card(const char* name, GameObject* parent, const RectLayout& where, const char* sprite, const char* text) {
  Button* button = makeButton(name, parent, where, sprite);
  makeLabel(std::string(name) + "Text", &button->gameObject(), layout::kFill, text, 44);
  return button;
}

// Takes operations without arguments only. The listener keeps a Ref and tests it at each press, so
// a press does nothing once the target is gone. The button itself is used unchecked and must not
// be null.
template <class T>
void bind(Button* button, T* target, void (T::*op)()) {
  Ref<T> ref = target;
  button->onClick.AddListener([ref, op] {
    if (ref) (ref.get()->*op)();
  });
}

}  // namespace

DebugUi buildDebugUi(GameObject* canvas, GameObject* settingsMenu) {
  DebugUi ui;

  // The readout: a small dark plate under the money with room for the frame rate and the
  // quality level, one line each.
  ui.fpsQuality = makeObject("FpsQuality", canvas,
                             layout::pinned(layout::kTopLeft, {320, 140}, {30, -layout::kTopBarHeight - 140}, {0, 1}));
  Image* plate = ui.fpsQuality->AddComponent<Image>();
  plate->sprite = art::sprite("pixel");
  plate->color = {0.18f, 0.19f, 0.26f, 0.6f};
  ui.fpsQuality->SetActive(false);

  GameObject* panel = makeObject("debugPanel", canvas, layout::centred(kPanelSize));
  panel->GetComponent<RectTransform>()->backdrop = true;
  panel->GetComponent<RectTransform>()->SetLandscapeLayout(kLandscapePanel, kLandscapePanelScale);
  panel->AddComponent<Image>()->sprite = art::sprite("debug_panel");
  ui.debugPanel = panel;
  // Its fields are filled in throughout the rest of the build, before anything wakes.
  DebugPanel* figures = panel->AddComponent<DebugPanel>();

  inkLabel("DebugTitle", panel, at(0, 650, 600, 110), "DEBUG", 72);
  Button* close = makeButton("DebugCloseButton", panel, at(400, 670, 130, 130), "button_close");
  figures->fpsText = inkLabel("DebugFps", panel, at(0, 510, 800, 90), "", 60);

  // The graph: one bar per frame standing on the floor, and a line where a 60 fps frame ends.
  GameObject* graph = makeObject("FrameGraph", panel, at(0, kGraphY, kGraphSize.x, kGraphSize.y));
  Image* floor = graph->AddComponent<Image>();
  floor->sprite = art::sprite("pixel");
  floor->color = {0.94f, 0.95f, 0.97f, 1};
  // Each frame owns a slot this wide. Bar k is centred at (k + 0.5) slots, and being kBarGap
  // narrower it leaves 1.5 units free on either side.
  const float step = kGraphSize.x / DebugPanel::kGraphFrames;
  // Ten units short of the plate, 220 - 10 = 210. The 60 fps line is derived from this same
  // height, so changing it moves the line too.
  figures->graphHeight = kGraphSize.y - 10;
  for (int k = 0; k < DebugPanel::kGraphFrames; ++k) {
    GameObject* bar = makeObject("FrameBar", graph,
                                 layout::pinned(layout::kBottomLeft, {step - kBarGap, 2},
                                                {step * (static_cast<float>(k) + 0.5f), 0}, layout::kBottom));
    bar->AddComponent<Image>()->sprite = art::sprite("pixel");
    // Pushed from left to right, so the index in bars is the slot on the graph.
    figures->bars.push_back(bar->GetComponent<RectTransform>());
  }
  // A 60 fps frame lasts 1000 / 60, about 16.7 ms. With kGraphTopMs standing for the full 210
  // units, the line sits 3500 / kGraphTopMs above the floor.
  const float sixtyFps = figures->graphHeight * (1000.0f / 60) / DebugPanel::kGraphTopMs;
  Image* line = makeObject("FrameBudget", graph,
                            layout::pinned(layout::kBottomLeft, {kGraphSize.x, 3}, {0, sixtyFps}, {0, 0.5f}))
                     ->AddComponent<Image>();
  line->sprite = art::sprite("pixel");
  line->color = {0.18f, 0.19f, 0.26f, 0.45f};

  // The split of a frame: four parts side by side, and under them each phase with its colour.
  const glm::vec4 colours[] = {{0.56f, 0.79f, 0.90f, 1}, {0.56f, 0.75f, 0.43f, 1}, {0.97f, 0.83f, 0.53f, 1},
                               {0.91f, 0.44f, 0.32f, 1}};
  const char* phases[] = {"Physics", "Navigation", "Components", "Render"};
  // Runs parallel to colours, phases and splitParts: one index picks a phase's name, colour, part
  // and label, so a reordering must touch them all.
  Ref<Text>* phaseLabels[] = {&figures->physicsText, &figures->navigationText, &figures->componentsText,
                              &figures->renderText};
  GameObject* split = makeObject("FrameSplit", panel, at(0, kSplitY, kGraphSize.x, kSplitHeight));
  figures->splitWidth = kGraphSize.x;
  for (size_t i = 0; i < 4; ++i) {
    // The parts start as equal quarters, 210 wide at 0, 210, 420 and 630 from the bar's left edge.
    GameObject* part = makeObject(std::string("Split") + phases[i], split,
                                  layout::pinned(layout::kLeft, {kGraphSize.x / 4, kSplitHeight},
                                                 {kGraphSize.x / 4 * static_cast<float>(i), 0}, layout::kLeft));
    Image* image = part->AddComponent<Image>();
    image->sprite = art::sprite("pixel");
    image->color = colours[i];
    figures->splitParts[i] = part->GetComponent<RectTransform>();

    // Even indices go left and odd ones right, the first two in the upper row: index 2 lands at
    // (-210, 0). There the swatch covers -415 to -385 and the label starts right at -385.
    const float x = i % 2 == 0 ? -210.0f : 210.0f, y = i < 2 ? 60.0f : 0.0f;
    Image* swatch = makeImage(std::string("Swatch") + phases[i], panel, at(x - 190, y, 30, 30), "pixel");
    swatch->color = colours[i];
    *phaseLabels[i] = inkLabel(std::string("Debug") + phases[i], panel, at(x + 15, y, 380, 56), "", 34);
  }
  figures->drawCallsText = inkLabel("DebugDrawCalls", panel, at(-210, -70, 400, 60), "", 40);
  figures->qualityText = inkLabel("DebugQuality", panel, at(210, -70, 400, 60), "", 40);

  // The buttons.
  inkLabel("TimeScaleTitle", panel, at(0, -170, 600, 60), "TIME SCALE", 40);
  const char* speedNames[] = {"TimeScale1", "TimeScale2", "TimeScale5"};
  const char* speedTexts[] = {"1×", "2×", "5×"};
  const float speeds[] = {1, 2, 5};
  Ref<DebugPanel> figuresRef = figures;
  for (size_t i = 0; i < 3; ++i) {
    // The centres fall at -290, 0 and 290, so cards 260 wide stand 30 apart.
    Button* speed = card(speedNames[i], panel, at(-290.0f + 290.0f * static_cast<float>(i), -270, 260, 120),
                         "card_green", speedTexts[i]);
    figures->speedButtons[i] = speed->gameObject().GetComponent<Image>();
    figures->speedOn = art::sprite("card_green");
    figures->speedOff = art::sprite("card_grey");
    const float scale = speeds[i];
    // SetTimeScale needs an argument, which bind cannot pass; each listener carries its own copy
    // of the scale.
    speed->onClick.AddListener([figuresRef, scale] {
      if (figuresRef) figuresRef->SetTimeScale(scale);
    });
  }
  bind(card("AddMoney", panel, at(-210, -420, 400, 120), "card_green", "+$1,000"), figures, &DebugPanel::AddMoney);
  bind(card("FinishHouse", panel, at(210, -420, 400, 120), "card_green", "FINISH HOUSE"), figures,
       &DebugPanel::FinishHouse);
  Button* readout = card("fpsQualityToogle", panel, at(-210, -570, 400, 120), "card_blue", "FPS READOUT");
  // This only asks. Of the buttons made here, ERASE in the dialog below is the one bound to
  // ConfirmReset.
  bind(card("AskReset", panel, at(210, -570, 400, 120), "card_red", "RESET PROGRESS"), figures, &DebugPanel::AskReset);
  bind(close, figures, &DebugPanel::Close);

  // Erasing everything asks first, over the panel.
  GameObject* confirm = makeObject("ResetConfirm", panel, at(0, -100, 820, 520));
  confirm->GetComponent<RectTransform>()->backdrop = true;
  confirm->AddComponent<Image>()->sprite = art::sprite("popup_panel");
  inkLabel("ResetQuestion", confirm, at(0, 120, 760, 90), "Erase all progress?", 56);
  inkLabel("ResetWarning", confirm, at(0, 40, 760, 60), "Money, cats, houses and worlds", 36);
  bind(card("ConfirmReset", confirm, at(-190, -120, 340, 120), "card_red", "ERASE"), figures,
       &DebugPanel::ConfirmReset);
  bind(card("CancelReset", confirm, at(190, -120, 340, 120), "card_grey", "CANCEL"), figures,
       &DebugPanel::CancelReset);
  figures->resetConfirm = confirm;
  // Hidden in its own right, so activating the panel does not bring the question up with it.
  confirm->SetActive(false);
  panel->SetActive(false);

  // On an object of its own, the manager stays active while the readout and the panel are hidden.
  GameObject* managerObject = GameObject::Create("DebugManager");
  DebugManager* manager = managerObject->AddComponent<DebugManager>();
  manager->fpsQuality = ui.fpsQuality;
  manager->debugPanel = panel;
  // Bound this late because its target, the manager, did not exist when the card was made.
  bind(readout, manager, &DebugManager::fpsQualityToogle);
  // Without a child of that name nothing is bound and no error is raised; a child that has it must
  // carry a Button.
  for (int i = 0; i < settingsMenu->transform.childCount(); ++i)
    if (GameObject* child = settingsMenu->transform.GetChild(i); child->name == "OpenDebug")
      bind(child->GetComponent<Button>(), manager, &DebugManager::OpenDebug);
  return ui;
}

}  // namespace cc
