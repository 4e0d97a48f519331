#include "scenes/online_ui.h"

#include "scenes/art.h"

#include "online/cross_promo_populate.h"
#include "online/crosspromotion.h"
#include "online/daily_reward.h"
#include "online/firebase_manager.h"
#include "online/gallery_manager.h"
#include "online/rate_us.h"
#include "online/share.h"
#include "online/time_manager.h"
#include "online/track.h"
#include "platform/tween.h"
#include "scenes/layout.h"
#include "scenes/scene_parts.h"
#include "shell/velmora_manager.h"

namespace cc {

namespace {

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

/// One app button: a frame as the first child holding the icon; the button carries the name.
Template appButtonTemplate() {
  return Template{"AppButton", [](GameObject& root) {
                    root.SetTag("cp_app");
                    root.AddComponent<Image>()->sprite = art::sprite("app_button");
                    root.AddComponent<Button>();
                    root.AddComponent<RectTransform>()->sizeDelta = {220, 260};  // the copy's own rectangle
                    Text* name = root.AddComponent<Text>();
                    name->fontSize = 30;
                    GameObject* frame = makeObject("Frame", &root, at(0, 20));
                    frame->AddComponent<Image>()->sprite = art::sprite("app_icon_frame");
                    makeImage("Icon", frame, at(0, 0), "app_icon_placeholder");
                  }};
}

/// A container of app buttons with the look it has until the feed arrives.
GameObject* makeContainer(const char* name, GameObject* parent, const RectLayout& where) {
  GameObject* container = makeObject(name, parent, where);
  makeLabel("Waiting", container, at(0, 0), "...", 36);
  return container;
}

void buildCrossPromotion(const OnlineUiParents& p, GameObject* gallery) {
  // The ribbon's row scrolls; its content is the first container.
  GameObject* view = makeObject("CrossPromoScroll", p.ribbon, at(0, 0, 700, 280));
  GameObject* row = makeContainer("PanelCrossPromo", view, at(100, 0, 900, 280));
  view->AddComponent<ScrollRect>()->content = row->GetComponent<RectTransform>();
  GameObject* galleryRow = makeContainer("PanelCrossButton", gallery, at(0, -300, 900, 280));
  // The third row is found by its tag, among the objects that are shown: it sits on the ribbon.
  GameObject* moreGames = makeContainer("MoreGamesPanel", p.ribbon, at(0, -320, 900, 280));
  moreGames->SetTag("cp_panel");

  GameObject* object = GameObject::Create("Crosspromotion");
  object->AddComponent<Crosspromotion>();
  CrossPromoPopulate* populate = object->AddComponent<CrossPromoPopulate>();
  populate->appbutton = appButtonTemplate();
  populate->panelCrossPromo = row;
  populate->panelCrossButton = galleryRow;
  populate->buttonScrollRect = view;
}

void buildRateUs(const OnlineUiParents& p) {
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

  GameObject* panelRate = &makeImage("PanelRate", root, at(0, 0, 900, 700), "rate_panel")->gameObject();
  makeLabel("RateTitle", panelRate, at(0, 250), "RATE US", 60);
  for (int k = 1; k <= 5; ++k) {
    Button* star = makeButton("Star" + std::to_string(k), panelRate, at((k - 3) * 150.0f, 60), "star_empty");
    makeImage("Lit" + std::to_string(k), &star->gameObject(), at(0, 0), "star_lit")->gameObject().SetActive(false);
    Ref<RateUs> ref = rate;
    star->onClick.AddListener([ref, k] {
      if (ref) ref->StarsButton(k);
    });
    rate->starButton.push_back(star);
  }
  Button* accept = makeButton("AcceptButton", panelRate, at(0, -200), "button_submit");
  accept->interactable = false;
  makeLabel("AcceptText", &accept->gameObject(), at(0, 0), "SUBMIT", 44)->color = {0.6f, 0.6f, 0.6f, 1.0f};
  bind(&accept->gameObject(), rate, &RateUs::RateSubmit);
  panelRate->SetActive(false);

  GameObject* panelFeedback = makeObject("PanelFeedback", root, layout::kFill);
  panelFeedback->AddComponent<Image>()->sprite = art::sprite("feedback_panel");
  makeLabel("FeedbackTitle", panelFeedback, at(0, 300), "TELL US MORE", 52);
  GameObject* input = makeObject("UserMessage", panelFeedback, at(0, 40));
  input->AddComponent<Image>()->sprite = art::sprite("text_field");
  InputField* message = input->AddComponent<InputField>();
  message->characterLimit = 2000;
  makeLabel("UserMessageText", input, at(0, 0), "", 36);
  Button* send = makeButton("SendFeedbackButton", panelFeedback, at(0, -260), "button_send");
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
}

void buildDailyGift(const OnlineUiParents& p) {
  // On the right under the more-games button, clear of the top bar and of the offers on the left.
  GameObject* object = makeObject("DailyReward", p.canvas, at(440, -120));
  Button* gift = makeButton("GiftButton", object, at(0, 0), "button_gift");
  Text* label = makeLabel("GiftTime", &gift->gameObject(), at(0, -90), "", 36);
  Text* status = makeLabel("TimeStatus", object, at(0, -140), "", 28);
  // The clock and the gift timer share one object: the clock finds the timer there at creation.
  DailyReward* reward = object->AddComponent<DailyReward>();
  TimeManager* clock = object->AddComponent<TimeManager>();
  reward->timerButton = gift;
  reward->timeText = label;
  reward->giftButton = &gift->gameObject();
  clock->timeText = status;
  bind(&gift->gameObject(), reward, &DailyReward::rewardClicked);
}

GameObject* buildGallery(const OnlineUiParents& p) {
  GameObject* gallery = makeObject("GalleryPage", p.canvas, layout::kFill);
  gallery->AddComponent<Image>()->sprite = art::sprite("gallery_page");
  GameObject* managerObject = GameObject::Create("GalleryManager");
  GalleryManager* manager = managerObject->AddComponent<GalleryManager>();
  Share* share = managerObject->AddComponent<Share>();
  bind(&makeButton("InstaLike", gallery, at(-200, 300), "button_instagram")->gameObject(), manager,
       &GalleryManager::InstaLike);
  bind(&makeButton("FBLike", gallery, at(200, 300), "button_facebook")->gameObject(), manager,
       &GalleryManager::FBLike);
  bind(&makeButton("ShareButton", gallery, at(0, 100), "button_share")->gameObject(), share, &Share::ShareButton);
  bind(&makeButton("ShareUnlock", gallery, at(0, -60), "button_share_unlock")->gameObject(), share,
       &Share::ShareUnlock);
  Button* close = makeButton("GalleryCloseButton", gallery, at(400, 800), "button_close");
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
  return gallery;
}

}  // namespace

void buildOnlineUi(const OnlineUiParents& parents) {
  GameObject* gallery = buildGallery(parents);
  buildCrossPromotion(parents, gallery);
  buildRateUs(parents);
  buildDailyGift(parents);
  GameObject* services = GameObject::Create("OnlineServices");
  services->AddComponent<Track>();
  services->AddComponent<FirebaseManager>();
}

}  // namespace cc
