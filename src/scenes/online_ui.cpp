#include "scenes/online_ui.h"

#include "scenes/art.h"

#include <vector>

#include "engine/layout_group.h"

#include "online/cross_promo_populate.h"
#include "online/crosspromotion.h"
#include "online/daily_reward.h"
#include "online/firebase_manager.h"
#include "online/gallery_manager.h"
#include "online/rate_us.h"
#include "online/share.h"
#include "online/time_manager.h"
#include "online/track.h"
#include "platform/application.h"
#include "platform/tween.h"
#include "scenes/layout.h"
#include "scenes/scene_parts.h"
#include "shell/velmora_manager.h"

namespace cc {

namespace {

/// Titles on the white panels and the text typed into them (#4A4E69, #2D3142), hints (#8A8FA3).
constexpr glm::vec4 kTitleInk{0.290f, 0.306f, 0.412f, 1.0f};
constexpr glm::vec4 kInk{0.176f, 0.192f, 0.259f, 1.0f};
constexpr glm::vec4 kHint{0.541f, 0.561f, 0.639f, 1.0f};

/// A control of `w` × `h` canvas units whose centre sits `x`, `y` from its parent's centre.
RectLayout at(float x, float y, float w = 240, float h = 120) {
  return RectLayout{.sizeDelta = {w, h}, .anchoredPosition = {x, y}};
}

/// Calls `op` on the component when the button is pressed, while both live.
template <class T>
void bind(GameObject* control, T* target, void (T::*op)()) {
  Ref<T> ref = target;
  control->GetComponent<Button>()->onClick.AddListener([ref, op] {
    if (ref) (ref.get()->*op)();
  });
}

Text* inkLabel(const std::string& name, GameObject* parent, const RectLayout& where, const std::string& text,
               float size, glm::vec4 colour = kTitleInk) {
  Text* label = makeLabel(name, parent, where, text, size);
  label->color = colour;
  return label;
}

/// One app tile: the frame holding the icon is its first child (the icon the frame's first), the
/// app's name under it is the first text label. The name labels carry the tag "cp_app".
Template appButtonTemplate() {
  return Template{"AppButton", [](GameObject& root) {
                    root.AddComponent<Image>()->sprite = art::sprite("app_button");
                    root.AddComponent<Button>();
                    root.AddComponent<RectTransform>()->sizeDelta = {150, 200};  // the copy's own rectangle
                    GameObject* frame = makeObject("Frame", &root, at(0, 20, 120, 120));
                    frame->AddComponent<Image>()->sprite = art::sprite("app_icon_frame");
                    makeImage("Icon", frame, at(0, 0, 100, 100), "app_icon_placeholder");
                    Text* name = inkLabel("Name", &root, at(0, -66, 150, 40), "", 24, kInk);
                    name->gameObject().SetTag("cp_app");
                  }};
}

/// A row of app tiles, laid out by itself, with the hint it shows until the feed arrives.
GameObject* makeRow(const char* name, GameObject* parent, const RectLayout& where, bool fitWidth) {
  GameObject* row = makeObject(name, parent, where);
  HorizontalLayoutGroup* layout = row->AddComponent<HorizontalLayoutGroup>();
  layout->fitWidth = fitWidth;
  layout->centre = true;
  inkLabel("Waiting", row, at(0, 0, 400, 60), "...", 40, kHint);
  return row;
}

void buildCrossPromotion(const OnlineUiParents& p, GameObject* galleryCard) {
  // The settings panel's strip of our games scrolls sideways; its content is the first row,
  // growing from the view's left edge.
  GameObject* strip = &makeImage("OurGames", p.settingsMenu, layout::kSettingsGamesStrip, "app_tray")->gameObject();
  inkLabel("OurGamesTitle", strip, at(0, 108, 600, 50), "OUR GAMES", 40);
  GameObject* view = makeObject("CrossPromoScroll", strip, at(0, -20, 860, 210));
  GameObject* row = makeRow("PanelCrossPromo", view,
                            RectLayout{.anchorMin = {0, 0.5f}, .anchorMax = {0, 0.5f}, .pivot = {0, 0.5f},
                                       .sizeDelta = {860, 210}, .anchoredPosition = {0, 0}},
                            true);
  ScrollRect* scroll = view->AddComponent<ScrollRect>();
  scroll->content = row->GetComponent<RectTransform>();
  scroll->vertical = false;
  // The gallery page's row.
  GameObject* galleryRow = makeRow("PanelCrossButton", galleryCard, at(0, -430, 860, 220), false);
  // The third row is found by its tag among the objects that are shown: the more-games ribbon,
  // which stays in the scene beyond the right edge until the more-games button slides it in.
  GameObject* moreGames = makeRow("MoreGamesPanel", p.ribbon, at(0, -28, layout::kRibbonWidth - 20, 220), false);
  moreGames->SetTag("cp_panel");

  GameObject* object = GameObject::Create("Crosspromotion");
  object->AddComponent<Crosspromotion>();
  CrossPromoPopulate* populate = object->AddComponent<CrossPromoPopulate>();
  populate->appbutton = appButtonTemplate();
  populate->panelCrossPromo = row;
  populate->panelCrossButton = galleryRow;
  populate->buttonScrollRect = view;
}

GameObject* buildRateUs(const OnlineUiParents& p) {
  GameObject* root = makeObject("RateUs", p.canvas, layout::kFill);
  RateUs* rate = root->AddComponent<RateUs>();
  AuthoredTween* pop = root->AddComponent<AuthoredTween>();
  pop->from = 0.8f;
  pop->to = 1.0f;
  pop->duration = 0.3f;
  pop->ease = Ease::OutBack;
  pop->autoPlay = false;
  Ref<GameObject> rootRef = root;
  pop->apply = [rootRef](float scale) {
    if (rootRef) rootRef->transform.localScale = glm::vec3(scale);
  };

  GameObject* dark = &makeImage("DarkBG", root, layout::kFill, "dark_backdrop")->gameObject();
  dark->AddComponent<Button>();  // the backdrop swallows presses behind the popup
  dark->SetActive(false);

  GameObject* panelRate = &makeImage("PanelRate", root, at(0, 0, 880, 660), "rate_panel")->gameObject();
  inkLabel("RateTitle", panelRate, at(0, 230, 700, 80), "RATE US", 64);
  inkLabel("RateQuestion", panelRate, at(0, 150, 760, 50), "Do you like " + AppInfo::productName() + "?", 36, kInk);
  for (int k = 1; k <= 5; ++k) {
    Button* star = makeButton("Star" + std::to_string(k), panelRate, at((k - 3) * 150.0f, 20, 130, 130), "star_empty");
    makeImage("Lit" + std::to_string(k), &star->gameObject(), at(0, 0, 130, 130), "star_lit")->gameObject().SetActive(false);
    Ref<RateUs> ref = rate;
    star->onClick.AddListener([ref, k] {
      if (ref) ref->StarsButton(k);
    });
    rate->starButton.push_back(star);
  }
  Button* accept = makeButton("AcceptButton", panelRate, at(0, -190, 360, 120), "button_submit");
  accept->interactable = false;
  makeLabel("AcceptText", &accept->gameObject(), at(0, 0), "SUBMIT", 44)->color = {0.6f, 0.6f, 0.6f, 1.0f};
  bind(&accept->gameObject(), rate, &RateUs::RateSubmit);
  // A player who opened the popup by mistake closes it without rating.
  Button* close = makeButton("RateCloseButton", panelRate, at(380, 270, 110, 110), "button_close");
  Ref<GameObject> panelRef = panelRate, darkRef = dark;
  close->onClick.AddListener([panelRef, darkRef] {
    if (panelRef) panelRef->SetActive(false);
    if (darkRef) darkRef->SetActive(false);
  });
  panelRate->SetActive(false);

  GameObject* panelFeedback = &makeImage("PanelFeedback", root, at(0, 0, 900, 940), "feedback_panel")->gameObject();
  inkLabel("FeedbackTitle", panelFeedback, at(0, 370, 800, 70), "TELL US MORE", 56);
  inkLabel("FeedbackQuestion", panelFeedback, at(0, 295, 800, 50), "What could we do better?", 34, kInk);
  GameObject* input = makeObject("UserMessage", panelFeedback, at(0, 20, 780, 440));
  input->AddComponent<Image>()->sprite = art::sprite("text_field");
  InputField* message = input->AddComponent<InputField>();
  message->characterLimit = 2000;
  message->lineColumns = 32;
  message->textComponent = inkLabel("UserMessageText", input, at(0, 0, 740, 400), "", 40, kInk);
  message->placeholder = inkLabel("UserMessageHint", input, at(0, 0, 740, 60), "Tap here to type", 40, kHint);
  Button* send = makeButton("SendFeedbackButton", panelFeedback, at(0, -340, 360, 120), "button_send");
  makeLabel("SendText", &send->gameObject(), at(0, 0), "SEND", 44);
  bind(&send->gameObject(), rate, &RateUs::SendFeedback);
  panelFeedback->SetActive(false);

  // The control that opens the popup sits in the settings panel.
  Button* open = makeButton("RateButton", p.settingsMenu, layout::settingsCard(0, 0), "card_blue");
  makeLabel("RateButtonText", &open->gameObject(), at(0, 0), "RATE US", 40);
  bind(&open->gameObject(), rate, &RateUs::RatePopup);
  Ref<RateUs> ref = rate;
  open->onClick.AddListener([ref] {
    if (ref) ref->DoAnimation();
  });

  rate->PanelRate = panelRate;
  rate->PanelFeedback = panelFeedback;
  rate->DarkBG = dark;
  rate->rateButton = &open->gameObject();
  rate->acceptButton = accept;
  rate->userMessage = message;
  return root;
}

void buildDailyGift(const OnlineUiParents& p) {
  // At the right edge under the more-games button, clear of the top bar and of the offers.
  GameObject* object = makeObject("DailyReward", p.canvas, layout::kDailyReward);
  Button* gift = makeButton("GiftButton", object, at(0, 30, 150, 150), "button_gift");
  Text* label = makeLabel("GiftTime", object, at(0, -70, 220, 50), "", 40);
  Text* status = makeLabel("TimeStatus", object, at(0, -112, 260, 40), "", 26);
  // The clock and the gift timer share one object: the clock finds the timer there at creation.
  DailyReward* reward = object->AddComponent<DailyReward>();
  TimeManager* clock = object->AddComponent<TimeManager>();
  reward->timerButton = gift;
  reward->timeText = label;
  reward->giftButton = &gift->gameObject();
  clock->timeText = status;
  bind(&gift->gameObject(), reward, &DailyReward::rewardClicked);
}

/// The gallery page: a card over the dimmed game; returns the card.
GameObject* buildGallery(const OnlineUiParents& p) {
  GameObject* gallery = makeObject("GalleryPage", p.canvas, layout::kFill);
  GameObject* dim = &makeImage("GalleryBackdrop", gallery, layout::kFill, "dark_backdrop")->gameObject();
  dim->AddComponent<Button>();  // presses behind the page reach nothing
  GameObject* card = &makeImage("GalleryCard", gallery, at(0, 0, 920, 1320), "gallery_page")->gameObject();
  inkLabel("GalleryTitle", card, at(0, 570, 700, 80), "GALLERY", 64);
  GameObject* managerObject = GameObject::Create("GalleryManager");
  GalleryManager* manager = managerObject->AddComponent<GalleryManager>();
  Share* share = managerObject->AddComponent<Share>();

  struct Link {
    const char* name;
    const char* sprite;
    const char* caption;
    float x, y;
  };
  inkLabel("FollowTitle", card, at(0, 430, 700, 50), "FOLLOW US", 40);
  inkLabel("ShareTitle", card, at(0, 80, 700, 50), "SHARE", 40);
  inkLabel("GamesTitle", card, at(0, -270, 700, 50), "OUR GAMES", 40);
  const Link links[] = {{"InstaLike", "button_instagram", "Instagram", -170, 300},
                        {"FBLike", "button_facebook", "Facebook", 170, 300},
                        {"ShareButton", "button_share", "Share", -170, -50},
                        {"ShareUnlock", "button_share_unlock", "Share & unlock", 170, -50}};
  std::vector<GameObject*> controls;
  for (const Link& l : links) {
    Button* b = makeButton(l.name, card, at(l.x, l.y, 150, 150), l.sprite);
    inkLabel(std::string(l.name) + "Caption", card, at(l.x, l.y - 105, 300, 44), l.caption, 30, kInk);
    controls.push_back(&b->gameObject());
  }
  bind(controls[0], manager, &GalleryManager::InstaLike);
  bind(controls[1], manager, &GalleryManager::FBLike);
  bind(controls[2], share, &Share::ShareButton);
  bind(controls[3], share, &Share::ShareUnlock);
  Button* close = makeButton("GalleryCloseButton", card, at(400, 600, 110, 110), "button_close");
  gallery->SetActive(false);

  // The page opens from the settings panel and closes back to the menu.
  Button* open = makeButton("GalleryButton", p.settingsMenu, layout::settingsCard(1, 0), "card_blue");
  makeLabel("GalleryButtonText", &open->gameObject(), layout::kFill, "GALLERY", 40);
  Ref<GameObject> page = gallery;
  open->onClick.AddListener([page] {
    if (page) page->SetActive(true);
    if (VelmoraManager* shell = VelmoraManager::Instance.get()) shell->SetAppStates("GALLERY");
  });
  close->onClick.AddListener([page] {
    if (page) page->SetActive(false);
    if (VelmoraManager* shell = VelmoraManager::Instance.get()) shell->SetAppStates("MENU");
  });
  return card;
}

}  // namespace

OnlineUi buildOnlineUi(const OnlineUiParents& parents) {
  GameObject* galleryCard = buildGallery(parents);
  buildCrossPromotion(parents, galleryCard);
  GameObject* rateUs = buildRateUs(parents);
  buildDailyGift(parents);
  GameObject* services = GameObject::Create("OnlineServices");
  services->AddComponent<Track>();
  services->AddComponent<FirebaseManager>();
  return OnlineUi{.rateUs = rateUs, .gallery = galleryCard->transform.parent()};
}

}  // namespace cc
