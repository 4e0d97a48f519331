/*
 * Runs the popup as a chain of button handlers that share userRating: StarsButton stores the
 * choice, RateSubmit reads it to pick the store or the feedback form, and SendFeedback reads it
 * again for the mail. The steps are shown and hidden by switching panels, while DarkBG stays on
 * from opening until the last step closes.
 */
#include "online/rate_us.h"

#include "platform/application.h"
#include "platform/mail.h"
#include "platform/tween.h"

namespace cc {

namespace {

const std::string kRule = "----------------------------------------------------------";

void showChildren(GameObject* object, bool show) {
  if (!object) return;
  // Only the children are switched, so a star's own object stays active and can still be pressed.
  for (int i = 0; i < object->transform.childCount(); ++i) object->transform.GetChild(i)->SetActive(show);
}

void setActive(const Ref<GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

}  // namespace

void RateUs::Start() {
  if (PlayerPrefs::HasKey("UserRated")) setActive(rateButton, false);
}

void RateUs::RateButton() {
  setActive(PanelRate, true);
  setActive(DarkBG, true);
}

void RateUs::RatePopup() { RateButton(); }

void RateUs::StarsButton(int rate) {
  userRating = rate;
  if (acceptButton) {
    if (rate > 0) acceptButton->interactable = true;
    if (Text* label = acceptButton->gameObject().GetComponentInChildren<Text>(true))
      label->color = {0.0f, 0.8235294f, 1.0f, 1.0f};
  }
  // k counts from 0 and rate from 1, so a rating of 3 turns on the children of entries 0, 1 and 2
  // and turns off the rest; choosing a lower star later unlights the higher ones.
  for (size_t k = 0; k < starButton.size(); ++k)
    if (Button* star = starButton[k].get()) showChildren(&star->gameObject(), static_cast<int>(k) < rate);
}

void RateUs::RateSubmit() {
  setActive(PanelRate, false);
  // 2 stars lead to the form and 3 to the store. The backdrop stays up behind the form, and
  // SendFeedback takes it down.
  if (userRating < 3) {
    setActive(PanelFeedback, true);
  } else {
    setActive(DarkBG, false);
    AppInfo::OpenURL("market://details?id=" + AppInfo::identifier());
  }
  // Stored on both branches, before any feedback is sent. Start tests only that the key exists, so
  // the value 1 itself is not read there.
  PlayerPrefs::SetInt("UserRated", 1);
}

std::string RateUs::FeedbackBody(const std::string& product, const std::string& version, const std::string& language,
                                 const std::string& platform, int stars, const std::string& message) {
  return "Hi\nThis is a feedback message sent from your application.\n\nFeedback Data:\n" + kRule +
         "\nApplication: " + product + "\nBuild Version: " + version + "\nDevice Language: " + language +
         "\nPlatform: " + platform + "\nStars: " + std::to_string(stars) + "\n" + kRule + "\n\nFeedback Message:\n" +
         kRule + "\n" + message + "\n" + kRule + "\n";
}

void RateUs::SendFeedback() {
  setActive(PanelFeedback, false);
  setActive(DarkBG, false);
  std::string body = FeedbackBody(AppInfo::productName(), AppInfo::version(), AppInfo::systemLanguage(),
                                  AppInfo::platform(), userRating, userMessage ? userMessage->text : std::string());
  Mail::SendAsync(MailMessage{.from = mailFrom, .to = mailTo, .subject = AppInfo::productName() + " user feedback",
                              .body = std::move(body)},
                  MailLogin{.user = mailFrom, .password = mailFromPassword});
}

void RateUs::DoAnimation() {
  if (AuthoredTween* tween = gameObject().GetComponent<AuthoredTween>()) tween->DORestart();
}

void RateUs::Fields(FieldVisitor& f) {
  f("PanelRate", PanelRate);
  f("PanelFeedback", PanelFeedback);
  f("DarkBG", DarkBG);
  f("rateButton", rateButton);
  f("starButton", starButton);
  f("acceptButton", acceptButton);
  f("userRating", userRating);
  f("mailFrom", mailFrom);
  f.secret("mailFromPassword", mailFromPassword);
  f("mailTo", mailTo);
  f("userMessage", userMessage);
}

}  // namespace cc
