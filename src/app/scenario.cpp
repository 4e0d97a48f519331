#include "app/scenario.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/field_json.h"
#include "app/numbers.h"
#include "app/registry.h"
#include "core/log.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/quality_settings.h"
#include "platform/application.h"

namespace cc {

namespace {

using json = nlohmann::ordered_json;

enum class LineRead { Line, End, TooLong };

/// One line of a scenario or expectation file, without its newline. A line longer than
/// kMaxScenarioLineBytes is not kept whole: the rest of it is skipped and TooLong returned, so
/// a file of one endless line costs no more memory than the limit.
LineRead readLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  bool any = false, tooLong = false;
  for (int c = buf->sbumpc(); c != std::char_traits<char>::eof(); c = buf->sbumpc()) {
    any = true;
    if (c == '\n') return tooLong ? LineRead::TooLong : LineRead::Line;
    if (line.size() < kMaxScenarioLineBytes)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (!any) return LineRead::End;
  return tooLong ? LineRead::TooLong : LineRead::Line;
}

/// Splits on spaces; "quoted text" is one word; `#` outside quotes ends the line.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false, any = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"')
        quoted = false;
      else
        current += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == '#') {
      break;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (any) out.push_back(std::move(current));
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(std::move(current));
  return out;
}

template <class T>
bool parseNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

/// A scenario value: JSON where it parses (numbers, true, false, null, "text"), else plain text.
json parseValue(const std::string& text) {
  json v = json::parse(text, nullptr, false);
  return v.is_discarded() ? json(text) : v;
}

/// JSON text that never throws: a string holding bytes that are not UTF-8 shows U+FFFD there.
std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bool compare(const json& actual, const std::string& op, const json& expected) {
  if (actual.is_number() && expected.is_number()) {
    double a = actual.get<double>(), b = expected.get<double>();
    if (op == "==") return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
    if (op == "!=") return !(std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)));
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    return false;
  }
  if (op == "==") return actual == expected;
  if (op == "!=") return actual != expected;
  return false;
}

struct Stop {
  int status;
};

class Runner {
 public:
  Runner(GameApp& app, const ScenarioOptions& options, std::string source)
      : app_(app), out_(options.out), source_(std::move(source)), budget_(options.frameBudget),
        allowKill_(options.allowKill) {}

  int run(std::istream& in) {
    std::string line;
    for (LineRead read; (read = readLine(in, line)) != LineRead::End;) {
      ++lineNo_;
      if (read == LineRead::TooLong) return bad("the line is longer than 1 MiB");
      std::vector<std::string> w = words(line);
      if (w.empty()) continue;
      int status = command(w);
      if (budget_ == 0) return fail(1, "the run's frame budget is spent");
      if (status >= 0) return status;
      // The game asked to quit (its exit control): the run ends there, cleanly.
      if (rt().quitRequested) return 0;
    }
    return 0;
  }

 private:
  Runtime& rt() { return app_.runtime(); }

  /// The run stops: an `error` record, and the same on stderr where a person looks first.
  int fail(int status, const std::string& whole) {
    // A line may name a megabyte of text; a few hundred bytes of it say which line it was.
    constexpr size_t kShown = 300;
    const std::string text = whole.size() > kShown ? whole.substr(0, kShown) + "..." : whole;
    TraceRecord("error").add("line", lineNo_).add("text", text).emit();
    // Read back from the trace's quoting, so a stray byte of the file shows escaped here too.
    const json shown = json::parse(TraceRecord::quote(text), nullptr, false);
    std::fprintf(stderr, "catcrew: %s:%d: %s\n", source_.c_str(), lineNo_,
                 shown.is_string() ? shown.get<std::string>().c_str() : "(unprintable)");
    return status;
  }
  int bad(const std::string& text) { return fail(2, text); }

  /// One frame, unless the budget is spent.
  bool step() {
    if (budget_ == 0) return false;
    if (budget_ > 0) --budget_;
    // Frame k ends at exactly k / fps after the rate was set, whatever the rounding of the frames
    // before it: sixty frames at 28 fps are 60/28 s, and each frame's own rate reads as 28.
    ++ticks_;
    rt().frame(epoch_ + static_cast<double>(ticks_) / fps_ - rt().realTime());
    return true;
  }

  void frames(int64_t n) {
    for (int64_t i = 0; i < n && !rt().quitRequested && step(); ++i) {
    }
  }

  /// -1 to go on, else the exit status.
  int command(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    auto need = [&](size_t n) { return w.size() == n; };
    if (c == "seed" && need(2)) {
      std::optional<uint64_t> seed = parseSeed(w[1]);
      if (!seed) return bad(seedMessage("seed"));
      rt().seed(*seed);
    } else if (c == "fps" && need(2)) {
      // Down to a frame every 10 s: a rate below 1 is a case the frame-rate meter shows.
      std::optional<double> fps = parseNumberIn(w[1], 0.1, 1000);
      if (!fps) return bad(numberRangeMessage("fps", 0.1, 1000));
      fps_ = *fps;
      epoch_ = rt().realTime();
      ticks_ = 0;
    } else if (c == "config" && need(3)) {
      std::string error;
      if (!app_.assign(w[1], w[2], &error)) return bad(error);
    } else if (c == "prefs") {
      return prefs(w);
    } else if (c == "boot" && need(1)) {
      app_.boot();
    } else if (c == "load" && need(2)) {
      int index;
      if (!parseNumber(w[1], index)) index = rt().sceneIndexOf(w[1]);
      if (index < 0 || !rt().loadNow(index)) return bad("no scene " + w[1]);
    } else if (c == "run" && need(2)) {
      std::optional<double> seconds = parseNumberIn(w[1], 0, kMaxSeconds);
      if (!seconds) return bad(numberRangeMessage("run", 0, kMaxSeconds));
      frames(std::llround(*seconds * fps_));
    } else if (c == "frames" && need(2)) {
      std::optional<int64_t> n = parseWholeIn(w[1], 0, kMaxFrames);
      if (!n) return bad(wholeRangeMessage("frames", 0, kMaxFrames));
      frames(*n);
    } else if (c == "until" && need(5)) {
      return until(w);
    } else if (c == "call" && w.size() >= 2) {
      return call(w);
    } else if (c == "press" && need(2)) {
      GameObject* object = rt().findObject(w[1], true);
      Button* button = object ? object->GetComponent<Button>() : nullptr;
      if (!button) return bad("no button " + w[1]);
      if (!button->Press())
        log::warning("press " + w[1] + " refused: " + (button->isActiveAndEnabled() ? "not interactable" : "hidden"));
    } else if (c == "type" && need(3)) {
      return typeText(w[1], w[2]);
    } else if ((c == "show" || c == "hide") && need(2)) {
      // What a scene's own set-up would do to an object: show a panel that nothing in the game opens.
      GameObject* object = rt().findObject(w[1], true);
      if (!object) return bad("no object " + w[1]);
      object->SetActive(c == "show");
    } else if (c == "net" && need(2) && (w[1] == "online" || w[1] == "offline")) {
      AppInfo::overrideReachability(w[1] == "online" ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                     : NetworkReachability::NotReachable);
    } else if (c == "ads" && w.size() >= 2) {
      return adsCommand(w);
    } else if (c == "autoplay" && need(2) && (w[1] == "on" || w[1] == "off")) {
      app_.setAutoplay(w[1] == "on");
    } else if (c == "tap" && (need(2) || need(3))) {
      return tap(w);
    } else if (c == "pointer" && need(4)) {
      return pointer(w);
    } else if (c == "key" && need(2)) {
      if (w[1].size() > 32) return bad("key names are at most 32 characters");
      Input::KeyDown(w[1]);
    } else if (c == "pause" && need(1)) {
      rt().setApplicationPaused(true);
    } else if (c == "resume" && need(1)) {
      rt().setApplicationPaused(false);
    } else if (c == "dump" && need(2)) {
      return dump(w[1]);
    } else if (c == "quit" && need(1)) {
      rt().quitRequested = true;  // a clean exit: the player leaves the app
      return 0;
    } else if (c == "kill" && need(1)) {
      if (!allowKill_) return 0;
      // As a killed process: nothing is closed or flushed but the trace already written.
      std::fflush(stdout);
      _exit(0);
    } else {
      return bad("unknown command: " + c + (w.size() > 1 ? " ..." : ""));
    }
    return -1;
  }

  /// A tap on an object's collider, through the camera like the player's finger: `tap NAME` or
  /// `tap tag:TAG K` (the K-th active object with the tag, from 0).
  int tap(const std::vector<std::string>& w) {
    GameObject* object = nullptr;
    if (w.size() == 3 && w[1].rfind("tag:", 0) == 0) {
      size_t k;
      if (!parseNumber(w[2], k)) return bad("tap tag:TAG takes an index");
      std::vector<GameObject*> tagged = rt().objectsWithTag(w[1].substr(4));
      if (k >= tagged.size()) return bad("no object " + w[2] + " with " + w[1]);
      object = tagged[k];
    } else if (w.size() == 2) {
      object = rt().findObject(w[1], false);
      if (!object) return bad("no active object " + w[1]);
    } else {
      return bad("tap NAME | tap tag:TAG K");
    }
    Camera* camera = Camera::main();
    if (!camera) return bad("no camera to tap through");
    glm::vec3 screen = camera->WorldToScreenPoint(object->transform.position());
    if (screen.z <= 0 || !Input::Tap({screen.x, screen.y}))
      log::warning("tap " + w[1] + " hit nothing");
    return -1;
  }

  /// `type NAME "text"`: the text of an input field, as the player would type it; `\n` in the text
  /// is a line break and `\\` a backslash.
  int typeText(const std::string& name, const std::string& text) {
    GameObject* object = rt().findObject(name, true);
    InputField* field = object ? object->GetComponent<InputField>() : nullptr;
    if (!field) return bad("no input field " + name);
    if (!field->isActiveAndEnabled() || !field->interactable) {
      log::warning("type " + name + " refused: " + (field->isActiveAndEnabled() ? "not interactable" : "hidden"));
      return -1;
    }
    std::string value;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
        value += text[++i] == 'n' ? '\n' : '\\';
      } else {
        value += text[i];
      }
    }
    field->SetText(std::move(value));
    return -1;
  }

  /// The player's pointer through the input queue, as the window feeds it: `pointer down|move|up X Y`
  /// in screen pixels from the bottom-left corner. It takes effect at the next frame's input step.
  int pointer(const std::vector<std::string>& w) {
    float x, y;
    if (!parseNumber(w[2], x) || !parseNumber(w[3], y) || !std::isfinite(x) || !std::isfinite(y))
      return bad("pointer takes screen pixels X Y");
    const glm::vec2 at(x, y);
    if (w[1] == "down")
      Input::PointerDown(at);
    else if (w[1] == "move")
      Input::PointerMove(at);
    else if (w[1] == "up")
      Input::PointerUp(at);
    else
      return bad("pointer down|move|up X Y");
    return -1;
  }

  int adsCommand(const std::vector<std::string>& w) {
    LocalAdsSdk& sdk = app_.ads();
    if (w.size() == 4 && w[1] == "fill" && (w[3] == "on" || w[3] == "off")) {
      LocalAdsSdk::Format format;
      if (w[2] == "banner")
        format = LocalAdsSdk::Format::Banner;
      else if (w[2] == "interstitial")
        format = LocalAdsSdk::Format::Interstitial;
      else if (w[2] == "rewarded")
        format = LocalAdsSdk::Format::Rewarded;
      else
        return bad("ads fill takes banner, interstitial or rewarded");
      sdk.setFill(format, w[3] == "on");
    } else if (w.size() == 3 && w[1] == "latency") {
      std::optional<double> seconds = parseNumberIn(w[2], 0, kMaxAdLatency);
      if (!seconds) return bad(numberRangeMessage("ads latency", 0, kMaxAdLatency));
      sdk.setLatency(*seconds);
    } else if (w.size() == 3 && w[1] == "autocomplete" && (w[2] == "on" || w[2] == "off")) {
      sdk.setAutoComplete(w[2] == "on");
    } else if (w.size() == 2 && w[1] == "earn") {
      if (!sdk.earn()) return bad("ads earn: no rewarded video is open");
    } else if (w.size() == 2 && w[1] == "close") {
      if (!sdk.close()) return bad("ads close: no ad is open");
    } else {
      return bad("ads fill FORMAT on|off | ads latency S | ads autocomplete on|off | ads earn | ads close");
    }
    return -1;
  }

  int prefs(const std::vector<std::string>& w) {
    PrefsStore& store = app_.prefs();
    if (w.size() == 5 && w[1] == "set") {
      const std::string &key = w[2], &type = w[3], &value = w[4];
      if (type == "int") {
        int32_t v;
        if (!parseNumber(value, v)) return bad("not an int: " + value);
        store.setInt(key, v);
      } else if (type == "float") {
        std::optional<double> v = parseNumberIn(value, -3.4e38, 3.4e38);
        if (!v) return bad(numberRangeMessage("prefs set float", -3.4e38, 3.4e38));
        store.setFloat(key, static_cast<float>(*v));
      } else if (type == "string") {
        store.setString(key, value);
      } else {
        return bad("prefs set takes int, float or string");
      }
    } else if (w.size() == 3 && w[1] == "delete") {
      store.deleteKey(w[2]);
    } else if (w.size() == 2 && w[1] == "clear") {
      store.deleteAll();
    } else {
      return bad("prefs set KEY TYPE VALUE | prefs delete KEY | prefs clear");
    }
    return -1;
  }

  std::vector<Component*> instances(const std::string& type) {
    std::vector<Component*> out;
    rt().forEachComponent([&](Component& c) {
      if (c.typeName() == type && !c.gameObject().destroying()) out.push_back(&c);
    });
    return out;
  }

  json engineFields() {
    return json{{"time", rt().time()},
                {"time_scale", rt().timeScale()},
                {"frame", rt().frameCount()},
                {"scene_index", rt().sceneIndex()},
                {"scene_name", rt().sceneName()}};
  }

  /// What the engine's quality and the screen are now: the level, the knobs the governor turns
  /// (shadow map side in texels, samples, the lights' shadows), the back buffer and the
  /// full-screen flag last asked for, and the rest of the preset.
  json qualityFields() {
    const RenderQuality& q = QualitySettings::current();
    return json{{"level", QualitySettings::GetQualityLevel()},
                {"shadow_resolution", q.shadowResolution},
                {"antialiasing", q.msaaSamples},
                {"shadows", q.shadows == ShadowType::None ? "none" : "hard"},
                {"width", Screen::width()},
                {"height", Screen::height()},
                {"fullscreen", Screen::fullScreen()},
                {"shadow_distance", std::round(static_cast<double>(q.shadowDistance) * 1e4) / 1e4},
                {"particles", q.maxParticles},
                {"texture_filtering", q.textureFiltering == TextureFiltering::Trilinear ? "trilinear" : "bilinear"},
                {"target_frame_rate", QualitySettings::targetFrameRate()}};
  }

  /// The value of TARGET.FIELD, or nothing (with *error) when it names nothing.
  std::optional<json> read(const std::string& target, const std::string& field, std::string* error) {
    if (target == "engine" || target == "QualitySettings") {
      json fields = target == "engine" ? engineFields() : qualityFields();
      if (fields.contains(field)) return fields[field];
    } else if (findComponentType(target)) {
      std::vector<Component*> live = instances(target);
      if (live.empty()) {
        *error = "no live " + target;
        return std::nullopt;
      }
      if (auto v = componentField(*live.front(), field)) return v;
    } else if (GameObject* object = rt().findObject(target, true)) {
      json state = objectState(*object);
      if (state.contains(field)) return state[field];
    } else {
      *error = "no type or object " + target;
      return std::nullopt;
    }
    *error = target + " has no field " + field;
    return std::nullopt;
  }

  int until(const std::vector<std::string>& w) {
    size_t dot = w[1].find('.');
    if (dot == std::string::npos) return bad("until takes TARGET.FIELD");
    std::string target = w[1].substr(0, dot), field = w[1].substr(dot + 1);
    const std::string& op = w[2];
    if (op != "==" && op != "!=" && op != "<" && op != "<=" && op != ">" && op != ">=")
      return bad("unknown comparison " + op);
    json expected = parseValue(w[3]);
    std::optional<double> seconds = parseNumberIn(w[4], 0, kMaxSeconds);
    if (!seconds) return bad(numberRangeMessage("until's time limit", 0, kMaxSeconds));
    int64_t limit = std::llround(*seconds * fps_);
    for (int64_t i = 0;; ++i) {
      std::string error;
      std::optional<json> actual = read(target, field, &error);
      // A target that is not there yet may come with a scene load; only a wrong field is bad.
      if (!actual && error.find("has no field") != std::string::npos) return bad(error);
      if (actual && compare(*actual, op, expected)) return -1;
      if (i >= limit)
        return fail(1, "until " + w[1] + " " + op + " " + w[3] + " did not hold within " + w[4] + " s" +
                           (actual ? " (last " + jsonText(*actual) + ")" : " (" + error + ")"));
      if (!step()) return -1;  // the budget's end is reported by the caller
    }
  }

  int call(const std::vector<std::string>& w) {
    size_t dot = w[1].find('.');
    if (dot == std::string::npos) return bad("call takes TYPE.OPERATION");
    std::string typeName = w[1].substr(0, dot), opName = w[1].substr(dot + 1);
    const ComponentType* type = findComponentType(typeName);
    if (!type) return bad("no component type " + typeName);
    auto op = type->operations.find(opName);
    if (op == type->operations.end()) return bad(typeName + " has no operation " + opName);
    std::vector<Component*> live = instances(typeName);
    if (live.empty()) return bad("no live " + typeName);
    std::string error;
    if (!op->second(*live.front(), {w.begin() + 2, w.end()}, &error)) return bad(w[1] + " " + error);
    return -1;
  }

  int dump(const std::string& what) {
    TraceRecord record("dump");
    record.add("of", what);
    if (what == "prefs") {
      json values = json::object();
      for (auto& [key, v] : app_.prefs().all()) {
        switch (v.type) {
          case PrefType::Int: values[key] = {{"type", "int"}, {"value", v.i}}; break;
          case PrefType::Float: values[key] = {{"type", "float"}, {"value", v.f}}; break;
          case PrefType::String: values[key] = {{"type", "string"}, {"value", v.s}}; break;
        }
      }
      record.addRaw("values", jsonText(values));
    } else if (what == "tags") {
      record.addRaw("counts", jsonText(json(rt().tagCounts())));
    } else if (what == "engine") {
      record.addRaw("fields", jsonText(engineFields()));
    } else if (what == "QualitySettings") {
      record.addRaw("fields", jsonText(qualityFields()));
    } else if (what.rfind("tag:", 0) == 0) {
      json list = json::array();
      for (GameObject* o : rt().objectsWithTag(what.substr(4))) list.push_back(objectState(*o));
      record.addRaw("objects", jsonText(list));
    } else if (findComponentType(what)) {
      json list = json::array();
      for (Component* c : instances(what)) list.push_back(componentFields(*c));
      record.addRaw("instances", jsonText(list));
    } else if (GameObject* object = rt().findObject(what, true)) {
      record.addRaw("object", jsonText(objectState(*object)));
    } else {
      return bad("nothing to dump named " + what);
    }
    record.emit();
    return -1;
  }

  // A scenario asks for game time in seconds or frames; past these it is a typing error.
  static constexpr int64_t kMaxFrames = 1'000'000'000;
  static constexpr double kMaxAdLatency = 3600;

  GameApp& app_;
  std::function<void(std::string_view)> out_;
  std::string source_;
  int64_t budget_;
  bool allowKill_;
  int lineNo_ = 0;
  double fps_ = 60;
  double epoch_ = 0;  // real time when the rate was last set
  int64_t ticks_ = 0;  // frames since then
};

bool matches(const json& expected, const json& actual) {
  if (expected.is_object()) {
    if (!actual.is_object()) return false;
    for (auto& [key, value] : expected.items()) {
      auto it = actual.find(key);
      if (value == "$absent") {
        if (it != actual.end()) return false;
        continue;
      }
      if (it == actual.end() || !matches(value, *it)) return false;
    }
    return true;
  }
  if (expected.is_array()) {
    // Each expected element matches a later actual one, in order: "these, among others".
    if (!actual.is_array()) return false;
    size_t a = 0;
    for (const json& e : expected) {
      while (a < actual.size() && !matches(e, actual[a])) ++a;
      if (a == actual.size()) return false;
      ++a;
    }
    return true;
  }
  if (expected.is_number() && actual.is_number()) {
    double a = actual.get<double>(), b = expected.get<double>();
    return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b));
  }
  return expected == actual;
}

}  // namespace

int runScenario(const std::filesystem::path& file, ScenarioOptions options) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "catcrew: cannot read scenario %s\n", file.c_str());
    return 2;
  }
  GameApp app;
  app.trace().setSink(options.out);
  std::string error;
  if (!app.init(options.app, &error)) {
    std::fprintf(stderr, "catcrew: %s\n", error.c_str());
    return 2;
  }
  Runner runner(app, options, file.filename().string());
  return runner.run(in);
}

std::vector<std::string> checkExpectations(const std::filesystem::path& expectFile,
                                           const std::vector<std::string>& trace, int exitStatus) {
  std::vector<std::string> problems;
  std::ifstream in(expectFile);
  if (!in) return {"cannot read " + expectFile.string()};

  std::vector<json> records;
  for (const std::string& line : trace) records.push_back(json::parse(line, nullptr, false));

  struct Negative {
    json pattern;
    int line;
  };
  std::vector<Negative> pending;
  size_t pos = 0;
  int wantedExit = 0, lineNo = 0;
  auto where = [&](int line) { return expectFile.filename().string() + ":" + std::to_string(line); };
  auto checkNegatives = [&](size_t end) {
    for (const Negative& n : pending)
      for (size_t i = pos; i < end; ++i)
        if (matches(n.pattern, records[i])) problems.push_back(where(n.line) + ": unwanted record " + trace[i]);
    pending.clear();
  };

  std::string line;
  for (LineRead read; (read = readLine(in, line)) != LineRead::End;) {
    ++lineNo;
    if (read == LineRead::TooLong) {
      problems.push_back(where(lineNo) + ": the line is longer than 1 MiB");
      continue;
    }
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    std::string_view text = std::string_view(line).substr(start);
    if (text.rfind("# exit ", 0) == 0) {
      wantedExit = std::atoi(std::string(text.substr(7)).c_str());
      continue;
    }
    if (text[0] == '#') continue;
    bool negative = text[0] == '!';
    json pattern = json::parse(negative ? text.substr(1) : text, nullptr, false);
    if (pattern.is_discarded() || !pattern.is_object()) {
      problems.push_back(where(lineNo) + ": not a JSON object");
      continue;
    }
    if (negative) {
      pending.push_back({pattern, lineNo});
      continue;
    }
    size_t found = pos;
    while (found < records.size() && !matches(pattern, records[found])) ++found;
    if (found == records.size()) {
      problems.push_back(where(lineNo) + ": no record after the previous match holds " + jsonText(pattern));
      return problems;
    }
    checkNegatives(found);
    pos = found + 1;
  }
  checkNegatives(records.size());
  if (exitStatus != wantedExit)
    problems.push_back("exit status " + std::to_string(exitStatus) + ", expected " + std::to_string(wantedExit));
  return problems;
}

}  // namespace cc
