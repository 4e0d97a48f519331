// The online panels drawn in a real window (Xvfb and Mesa's software GL) and used as a player
// would, through the input queue the window feeds: the cross-promotion row from a local feed with
// its icons as buttons, the rating popup with its stars and a typed feedback text mailed to the
// local SMTP server, the gift button counting down on scripted server times, the gallery links.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "app/screenshot.h"
#include "app/window_renderer.h"
#include "backends/gl/gl_frame.h"
#include "backends/sdl/sdl_window.h"
#include "engine/canvas.h"
#include "engine/input.h"
#include "engine/input_field.h"
#include "../online/local_servers.h"  // the local servers live with the online scenarios
#include "platform/application.h"
#include "platform/engine.h"
#include "scenes/scenes.h"
#include "core/paths.h"
#include "window_picture.h"

namespace cc {
namespace {

constexpr int kWidth = 540, kHeight = 960;

class OnlineWindowTest : public ::testing::Test, protected WindowPicture {
 protected:
  void SetUp() override {
    servers_ = test::LocalServers::get();
    ASSERT_NE(servers_, nullptr) << test::LocalServers::error();
    std::string error;
    ASSERT_TRUE(window_.open(kWidth, kHeight, &error)) << error;
    auto dir = makeFreshDirectory("catcrew-online-window");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // Two server times: the claim's, then a check an hour and a half later the same day.
    std::ofstream(std::string(servers_->info()["time_answers"])) << "2024-03-07/14:00:00\n2024-03-07/14:00:00\n";

    AppOptions options;
    options.dataDir = dir_;
    const std::string https = servers_->https();
    options.assignments = {
        "net.ca_file=" + servers_->caFile(), "net.connect_timeout=2", "net.timeout=2",
        "app.bundle_id=com.catcrew.four", "online.feed_base_url=" + https + "/crosspromo/",
        "TimeManager._url=" + https + "/time/getTime.php", "DailyReward.hours=4",
        "mail.smtp_host=127.0.0.1", "mail.smtp_port=" + std::to_string(int(servers_->info()["smtp_port"])),
        "RateUs.mailFrom=" + std::string(servers_->info()["mail_user"]), "RateUs.mailTo=maker@catcrew.test",
        "RateUs.mailFromPassword=" + std::string(servers_->info()["mail_password"]),
        "online.instagram_url=https://instagram.com/catcrew", "online.facebook_url=https://facebook.com/catcrew"};
    ASSERT_TRUE(app_.init(options, &error)) << error;
    app_.trace().setSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(traceMutex_);
      trace_.emplace_back(line);
    });
    app_.prefs().setInt("version", 4);
    app_.prefs().setInt("loading", 0);
    picture_ = std::make_unique<WindowRenderer>(app_);
    ASSERT_TRUE(picture_->init(&error)) << error;
    int w = 0, h = 0;
    window_.drawableSize(&w, &h);
    picture_->resize(w, h);
    app_.boot();
    ASSERT_TRUE(app_.runtime().loadNow(kGameSceneIndex));
  }
  void TearDown() override {
    picture_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void seconds(double s) {
    for (int i = 0, n = static_cast<int>(s * 60 + 0.5); i < n; ++i) app_.runtime().frame(1.0 / 60);
  }
  void snap() {
    picture_->draw();
    readFrame(window_);
  }
  GameObject* object(const std::string& name) {
    GameObject* o = app_.runtime().findObject(name, true);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  /// The pixel box of a control as laid out now.
  glm::vec4 box(GameObject* o) {
    Canvas::UpdateLayout();
    const Rect r = ScreenRect(*o);
    return {r.min().x, r.min().y, r.max().x, r.max().y};
  }
  /// A click in the middle of the control, as the window hands it over, taken in by a frame.
  void click(GameObject* o) {
    Canvas::UpdateLayout();
    const glm::vec2 c = ScreenRect(*o).center();
    Input::PointerDown(c);
    Input::PointerUp(c);
    seconds(1.0 / 60);
  }
  void click(const std::string& name) {
    if (GameObject* o = object(name)) click(o);
  }
  /// The trace records of a kind seen so far.
  std::vector<nlohmann::json> records(const std::string& kind) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    std::vector<nlohmann::json> out;
    for (const std::string& line : trace_) {
      nlohmann::json r = nlohmann::json::parse(line, nullptr, false);
      if (r.is_object() && r.value("kind", "") == kind) out.push_back(r);
    }
    return out;
  }

  static bool isWhite(Rgb c) { return c.r > 235 && c.g > 235 && c.b > 235; }
  static bool isGold(Rgb c) { return c.r > 220 && c.g > 170 && c.g < 225 && c.b < 110; }

  test::LocalServers* servers_ = nullptr;
  SdlWindow window_;  // before the app: the context outlives the app's renderer and assets
  GameApp app_;
  std::unique_ptr<WindowRenderer> picture_;
  std::filesystem::path dir_;
  std::mutex traceMutex_;
  std::vector<std::string> trace_;
};

TEST_F(OnlineWindowTest, ThePromotedAppsShowTheirIconsAsButtonsThatOpenTheirLinks) {
  seconds(8);  // the feed, the icons a second later, the buttons 3 + 3 s after the feed
  click("CP_MoreGames");
  seconds(1);
  snap();
  GameObject* row = object("MoreGamesPanel");  // the ribbon's row
  ASSERT_EQ(row->transform.childCount(), 4);
  // Each icon is drawn in its own colour inside its button (a.png is brick red, b.png green,
  // c.png blue, d.png brick red again).
  int blue = 0, green = 0;
  for (int i = 0; i < 4; ++i) {
    GameObject* icon = row->transform.GetChild(i)->transform.GetChild(0)->transform.GetChild(0);
    const glm::vec4 b = box(icon);
    blue += count(b, [](Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; });
    green += count(b, [](Rgb c) { return c.g > 170 && c.r < 60 && c.b < 120; });
  }
  EXPECT_GT(blue, 200) << "c.png shows";
  EXPECT_GT(green, 200) << "b.png shows";

  GameObject* first = row->transform.GetChild(0);
  Text* label = first->GetComponentInChildren<Text>();
  ASSERT_NE(label, nullptr);
  const std::string name = label->text;
  click(first);
  const auto opened = records("open_url");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["url"], "https://example.com/app/" + std::string(1, char(std::tolower(name.back()))) + "?ref=catcrew")
      << "the button of " << name << " opens its own app";

  // The same tiles in the settings panel's strip and on the gallery page, in the same order.
  click("CP_MoreGames");
  click("SettingsButton");
  seconds(0.5);
  snap();
  for (const char* shelf : {"PanelCrossPromo", "PanelCrossButton"}) {
    if (std::string(shelf) == "PanelCrossButton") {
      click("GalleryButton");
      seconds(0.5);
      snap();
    }
    GameObject* other = object(shelf);
    ASSERT_EQ(other->transform.childCount(), 4) << shelf;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(other->transform.GetChild(i)->GetComponentInChildren<Text>()->text,
                row->transform.GetChild(i)->GetComponentInChildren<Text>()->text)
          << shelf << " tile " << i;
    GameObject* last = other->transform.GetChild(3);
    const glm::vec4 b = box(last->transform.GetChild(0)->transform.GetChild(0));
    EXPECT_GT(count(b, [](Rgb c) { return c.r > 170 && c.g < 110 && c.b < 80; }) +
                  count(b, [](Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; }) +
                  count(b, [](Rgb c) { return c.g > 170 && c.r < 60 && c.b < 120; }),
              200)
        << shelf << ": the last tile's icon is drawn";
    const size_t before = records("open_url").size();
    click(last);
    EXPECT_EQ(records("open_url").size(), before + 1) << shelf << ": the last tile opens its app";
  }
}

TEST_F(OnlineWindowTest, ALowRatingWithATypedMessageIsMailedAndAHighOneGoesToTheStore) {
  seconds(1);
  click("SettingsButton");
  click("RateButton");
  seconds(0.5);
  snap();
  EXPECT_TRUE(object("PanelRate")->activeInHierarchy());
  EXPECT_FALSE(object("AcceptButton")->GetComponent<Button>()->interactable) << "no stars yet";
  click("Star4");
  click("Star2");
  snap();
  int lit = 0;
  for (int k = 1; k <= 5; ++k) lit += object("Lit" + std::to_string(k))->activeInHierarchy() ? 1 : 0;
  EXPECT_EQ(lit, 2);
  EXPECT_GT(count(box(object("Star2")), isGold), 300) << "star 2 drawn lit";
  EXPECT_LT(count(box(object("Star3")), isGold), 20) << "star 3 drawn unlit";

  click("AcceptButton");
  ASSERT_TRUE(object("PanelFeedback")->activeInHierarchy()) << "two stars ask what was wrong";
  click("UserMessage");
  InputField* field = object("UserMessage")->GetComponent<InputField>();
  EXPECT_EQ(Input::focusedField(), field) << "clicking the field focuses it";
  for (const char* typed : {"More ", "cats", "!"}) Input::TypeText(typed);
  Input::KeyDown("enter");
  Input::TypeText("Thanks");
  seconds(0.2);
  snap();
  EXPECT_EQ(field->text, "More cats!\nThanks");
  click("SendFeedbackButton");
  seconds(0.5);
  const auto mails = servers_->mails();
  ASSERT_EQ(mails.size(), 1u);
  std::string body;
  for (char c : std::string(mails[0]["data"]))
    if (c != '\r') body += c;
  EXPECT_NE(body.find("Stars: 2\n"), std::string::npos) << body;
  EXPECT_NE(body.find("----\nMore cats!\nThanks\n----"), std::string::npos) << body;
}

TEST_F(OnlineWindowTest, TheGiftCountsDownOnTheServersClockAndTheGalleryLinksOpen) {
  seconds(1);
  snap();
  GameObject* label = object("GiftTime");
  EXPECT_EQ(label->GetComponent<Text>()->text, "FREE");
  EXPECT_GT(count(box(object("GiftButton")), isWhite), 100) << "the gift button and its label are drawn";
  click("GiftButton");
  seconds(2);
  snap();
  const std::string countdown = label->GetComponent<Text>()->text;
  EXPECT_TRUE(countdown == "59:58" || countdown == "59:59") << countdown << ": 4 h less 2 s, hours not shown";

  click("SettingsButton");
  click("GalleryButton");
  seconds(0.5);
  snap();
  EXPECT_TRUE(object("GalleryPage")->activeInHierarchy());
  click("InstaLike");
  click("FBLike");
  const auto opened = records("open_url");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]["url"], "https://instagram.com/catcrew");
  EXPECT_EQ(opened[1]["url"], "https://facebook.com/catcrew");
  click("GalleryCloseButton");
  EXPECT_FALSE(object("GalleryPage")->activeInHierarchy());
}

}  // namespace
}  // namespace cc
