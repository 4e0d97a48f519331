#pragma once
// The gallery page's social links: buttons that open the maker's Instagram and Facebook pages
// (settings `online.instagram_url`, `online.facebook_url`; empty switches a link off).

#include "platform/engine.h"

namespace cc {

class GalleryManager : public Component {
  CC_COMPONENT(GalleryManager)
 public:
  static Ref<GalleryManager> Instance;

  void Awake() override;
  void InstaLike();
  void FBLike();
};

}  // namespace cc
