#pragma once
// The rating popup: the player picks stars and submits. Three stars or more open this app's store
// page; fewer open the feedback form, whose text is mailed to the maker (`mailTo`) with a block of
// device data. Once a rating has been submitted ("UserRated"), the control that opens the popup is
// hidden on later starts.

#include <string>
#include <vector>

#include "platform/engine.h"

namespace cc {

class RateUs : public Component {
  CC_COMPONENT(RateUs)
 public:
  Ref<GameObject> PanelRate;      ///< the star-rating panel
  Ref<GameObject> PanelFeedback;  ///< the feedback form (text input and send button)
  Ref<GameObject> DarkBG;         ///< the backdrop behind both panels
  Ref<GameObject> rateButton;     ///< the control that opens the popup
  /// The stars in order; star k (from 1) calls StarsButton(k); its children show it lit.
  std::vector<Ref<Button>> starButton;
  Ref<Button> acceptButton;  ///< the rating panel's submit button; holds a label
  int userRating = 0;        ///< stars chosen; 0 until a star is pressed
  std::string mailFrom;          ///< sender address and SMTP user name (setting)
  std::string mailFromPassword;  ///< the SMTP password (setting or environment; never shown)
  std::string mailTo;            ///< where feedback goes (setting)
  Ref<InputField> userMessage;   ///< the player's feedback text

  void Start() override;
  void RateButton();
  void RatePopup();
  /// [Limit: rate >= 0]
  void StarsButton(int rate);
  void RateSubmit();
  void SendFeedback();
  void DoAnimation();
  void Fields(FieldVisitor& f) override;

  /// The feedback mail's body: the device data block, then the message between two rules.
  static std::string FeedbackBody(const std::string& product, const std::string& version, const std::string& language,
                                  const std::string& platform, int stars, const std::string& message);
};

}  // namespace cc
