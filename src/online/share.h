#pragma once
// The share buttons. Sharing itself is not part of this game: a press waits for the end of the
// frame and ends, taking no picture and writing nothing.

#include <string>

#include "platform/engine.h"

namespace cc {

class Share : public Component {
  CC_COMPONENT(Share)
 public:
  std::string filePath;  ///< set in the scene; nothing reads or writes it

  void ShareButton();
  void ShareUnlock();
  void Fields(FieldVisitor& f) override;

 private:
  Routine TakeSSAndShare(bool unlock);
};

}  // namespace cc
