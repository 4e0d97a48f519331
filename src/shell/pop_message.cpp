/*
 * Each call to Show starts its own coroutine, which creates a popup, fills its label, waits and
 * destroys that same popup, so overlapping messages share no state.
 */
#include "shell/pop_message.h"

namespace cc {

Ref<PopMessage> PopMessage::Instance;

void PopMessage::Awake() {
  ClaimInstance(Instance);
}

void PopMessage::Show(const std::string& message) { StartCoroutine(StartMessage(message)); }

// Takes the text by value: a reference could dangle once the coroutine suspends.
Routine PopMessage::StartMessage(std::string message) {
  Ref<GameObject> popup = Instantiate(popup_prefab, &gameObject());
  if (Text* label = popup->GetComponentInChildren<Text>(true))
    label->text = message;
  else
    Debug::LogWarning("The message popup has no text label");
  TraceRecord("message").add("text", message).emit();
  co_await WaitSeconds{2.0f};
  Destroy(popup);
}

void PopMessage::Fields(FieldVisitor& f) { f("popup_prefab", popup_prefab); }

}  // namespace cc
