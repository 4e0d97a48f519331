#pragma once
// One promoted app of the cross-promotion feed.

#include <string>

namespace cc {

struct AppData {
  std::string icon;  ///< address of the app's icon (a PNG or JPEG picture); empty when the feed gave none
  std::string link;  ///< address opened when the app is picked
  std::string name;  ///< the display name on its button
};

}  // namespace cc
