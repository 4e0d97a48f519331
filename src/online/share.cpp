/*
 * Both button handlers start the same routine, passing false for an argument it leaves unnamed and
 * unread.
 */
#include "online/share.h"

namespace cc {

void Share::ShareButton() { StartCoroutine(TakeSSAndShare(false)); }

void Share::ShareUnlock() { StartCoroutine(TakeSSAndShare(false)); }

Routine Share::TakeSSAndShare(bool /*unlock*/) { co_await WaitEndOfFrame{}; }

void Share::Fields(FieldVisitor& f) { f("filePath", filePath); }

}  // namespace cc
