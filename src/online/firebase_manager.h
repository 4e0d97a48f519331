#pragma once
// Starts the analytics service with its scene: the service's dependency check runs on its own
// thread, and a status other than "available" is one error line.

#include "platform/engine.h"

namespace cc {

class FirebaseManager : public Component {
  CC_COMPONENT(FirebaseManager)
 public:
  void Start() override;
};

}  // namespace cc
