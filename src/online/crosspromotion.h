#pragma once
// The cross-promotion feed: once per load of its scene, downloads the list of the maker's other
// apps (the folder `online.feed_base_url` + bundle id + ".json"), retrying every 10 s of real time
// until a list arrives, then each app's icon one second later. `CrossPromoPopulate` reads `data`
// and `sprites` and builds the buttons, which call `OpenURL`.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/app_data.h"
#include "platform/engine.h"
#include "platform/http.h"

namespace cc {

class Crosspromotion : public Component {
  CC_COMPONENT(Crosspromotion)
 public:
  static Ref<Crosspromotion> instance;

  std::shared_ptr<WebRequest> www;  ///< the last feed request
  std::string json;                 ///< the feed text as downloaded
  /// The entries in feed order; unset until a feed has been read.
  std::optional<std::vector<AppData>> data;
  /// One slot per entry, same index as `data`; unset until that icon has arrived.
  std::vector<SpriteHandle> sprites;
  std::vector<std::string> links;  ///< the entries' links, in feed order
  std::vector<std::string> names;  ///< the entries' names, in feed order

  void Awake() override;
  void Start() override;
  /// Opens `data[index].link` through the safe opener. An index outside the list is a warning.
  void OpenURL(int index);
  void Fields(FieldVisitor& f) override;

 private:
  Routine GetFile();
  Routine GetTexture(int index, std::string url);
  static SpriteHandle SpriteFromTexture2D(const TextureHandle& texture);
};

}  // namespace cc
