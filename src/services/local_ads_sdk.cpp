/*
 * Plays the part of an ad SDK for the ad objects, which reach the live instance through a
 * process-wide pointer and do nothing without one. Their calls only change records and timers
 * under mutex_. advance() turns due timers into state changes and queued events, while close() and
 * earn() end the open ad directly; all three hand over to the SDK thread through dispatch(). run()
 * raises the events one by one with the mutex released and reports progress in raised_, which
 * dispatch() waits on.
 */
#include "services/local_ads_sdk.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/log.h"

namespace cc {
namespace {

std::atomic<LocalAdsSdk*> liveSdk{nullptr};

// Ids are process-wide, not per SDK, so an ad object made under one SDK instance can never be
// mistaken for another ad by the next instance.
std::atomic<std::uint64_t> nextAdId{1};

// Index into fill_ and counts_, which have three entries each, so a format's value has to stay
// within 0 to 2.
int slot(LocalAdsSdk::Format format) { return static_cast<int>(format); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// platform/ads.h

namespace ads {

// Takes 15% of the width, rounded half up, and holds it between 50 and 90 dp. A width of 360 gives
// (5400 + 50) / 100 = 54, 320 gives 48 and is raised to 50, 728 gives 109 and is cut to 90.
AdSize AnchoredAdaptiveBannerSize(int widthDp) {
  if (widthDp <= 0) return {};
  // Integer rounding, so widths near a rounding edge give the same height on every machine.
  const long long height = (static_cast<long long>(widthDp) * 15 + 50) / 100;
  return {widthDp, static_cast<int>(std::clamp(height, 50LL, 90LL))};
}

// Works in whole dp, dropping the fraction, then scales back: 1080 pixels at density 3 are 360 dp,
// so 54 dp high, so 162 pixels.
float AnchoredAdaptiveBannerHeight(float widthPixels, float density) {
  return static_cast<float>(AnchoredAdaptiveBannerSize(static_cast<int>(widthPixels / density)).height) * density;
}

// Without a live SDK the callback is dropped and never runs.
void MobileAds::Initialize(std::function<void()> done) {
  if (LocalAdsSdk* sdk = LocalAdsSdk::current()) sdk->initialize(std::move(done));
}

void MobileAds::SetiOSAppPauseOnBackground(bool pause) {
  if (LocalAdsSdk* sdk = LocalAdsSdk::current()) sdk->setPauseOnBackground(pause);
}

float MobileAds::DeviceScale() {
  LocalAdsSdk* sdk = LocalAdsSdk::current();
  return sdk ? sdk->deviceScale() : 1.0f;
}

namespace detail {

// Ids start at 1, which leaves 0 free to mean "no ad" in openAd_, raising_ and the Initialize()
// events.
Ad::Ad(Format format, std::string unitId)
    : id_(nextAdId.fetch_add(1)), format_(format), unitId_(std::move(unitId)) {}

Ad::~Ad() { destroy(); }

void Ad::load(Handlers handlers) {
  if (destroyed_) return;
  if (LocalAdsSdk* sdk = LocalAdsSdk::current()) sdk->loadAd(id_, format_, std::move(handlers));
}

bool Ad::loaded() const {
  LocalAdsSdk* sdk = LocalAdsSdk::current();
  return !destroyed_ && sdk && sdk->isLoaded(id_);
}

void Ad::show() {
  if (destroyed_) return;
  if (LocalAdsSdk* sdk = LocalAdsSdk::current()) sdk->showAd(id_, format_);
}

void Ad::hide() {
  if (destroyed_) return;
  if (LocalAdsSdk* sdk = LocalAdsSdk::current()) sdk->hideBanner(id_);
}

// The flag makes this a one-time step: the destructor after an explicit Destroy() returns at once,
// and later loads and shows are ignored.
void Ad::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (LocalAdsSdk* sdk = LocalAdsSdk::current()) sdk->destroyAd(id_);
}

}  // namespace detail

BannerView::BannerView(std::string unitId, AdSize size, AdPosition)
    : Ad(detail::Format::Banner, std::move(unitId)), size_(size) {}

void BannerView::LoadAd(const AdRequest&) {
  load({.loaded = OnAdLoaded, .opening = OnAdOpening, .closed = OnAdClosed});
}
void BannerView::Show() { show(); }
void BannerView::Hide() { hide(); }
void BannerView::Destroy() { destroy(); }

InterstitialAd::InterstitialAd(std::string unitId)
    : Ad(detail::Format::Interstitial, std::move(unitId)) {}

void InterstitialAd::LoadAd(const AdRequest&) {
  load({.loaded = OnAdLoaded, .opening = OnAdOpening, .closed = OnAdClosed});
}
bool InterstitialAd::IsLoaded() const { return loaded(); }
void InterstitialAd::Show() { show(); }
void InterstitialAd::Destroy() { destroy(); }

RewardedAd::RewardedAd(std::string unitId) : Ad(detail::Format::Rewarded, std::move(unitId)) {}

// No opening handler is passed, matching advance(), which queues Opening for interstitials only.
void RewardedAd::LoadAd(const AdRequest&) {
  load({.loaded = OnAdLoaded, .closed = OnAdClosed, .earned = OnUserEarnedReward});
}
bool RewardedAd::IsLoaded() const { return loaded(); }
void RewardedAd::Show() { show(); }

}  // namespace ads

// ---------------------------------------------------------------------------------------------
// The SDK

LocalAdsSdk::LocalAdsSdk() : videoSeconds_(std::numeric_limits<double>::infinity()), thread_([this] { run(); }) {
  // The exchange claims the pointer only while it is null, so a second instance cannot displace
  // the first even where assert is compiled out.
  LocalAdsSdk* none = nullptr;
  [[maybe_unused]] const bool claimed = liveSdk.compare_exchange_strong(none, this);
  assert(claimed && "only one LocalAdsSdk may live at a time");
}

LocalAdsSdk::~LocalAdsSdk() {
  // Clears the pointer only if it names this instance, and does so first so that new ad calls stop
  // finding an SDK that is shutting down.
  LocalAdsSdk* self = this;
  liveSdk.compare_exchange_strong(self, nullptr);
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a thread between testing its wait condition and going to sleep
    // cannot miss it. Both condition variables are then notified, because a caller may be waiting
    // in dispatch() for events that were just dropped.
    stopping_ = true;
    events_.clear();
  }
  work_.notify_all();
  done_.notify_all();
  thread_.join();
}

LocalAdsSdk* LocalAdsSdk::current() { return liveSdk.load(); }

void LocalAdsSdk::setLatency(double seconds) {
  // Written as a negated >= so that NaN is caught too; `seconds < 0` would let it through.
  if (!(seconds >= 0) || std::isinf(seconds)) {
    log::warning("ads: latency " + std::to_string(seconds) + " s is not a time; using 0");
    seconds = 0;
  }
  std::lock_guard lock(mutex_);
  latency_ = seconds;
}

void LocalAdsSdk::setFill(Format format, bool on) {
  std::lock_guard lock(mutex_);
  fill_[slot(format)] = on;
}

void LocalAdsSdk::setAutoComplete(bool on) {
  std::lock_guard lock(mutex_);
  autoComplete_ = on;
}

void LocalAdsSdk::setVideoSeconds(double seconds) {
  // Infinity passes this test, unlike in setLatency(), because here it means a video without an
  // end.
  if (!(seconds >= 0)) {
    log::warning("ads: video length " + std::to_string(seconds) + " s is not a time; videos play until closed");
    seconds = std::numeric_limits<double>::infinity();
  }
  std::lock_guard lock(mutex_);
  videoSeconds_ = seconds;
}

void LocalAdsSdk::setDeviceScale(float pixelsPerDp) {
  if (!(pixelsPerDp > 0) || std::isinf(pixelsPerDp)) {
    log::warning("ads: device scale " + std::to_string(pixelsPerDp) + " is not a scale; kept");
    return;
  }
  std::lock_guard lock(mutex_);
  deviceScale_ = pixelsPerDp;
}

void LocalAdsSdk::advance(double realNow) {
  std::unique_lock lock(mutex_);
  now_ = realNow;
  // Queued ahead of any ad event of this call. Id 0 matches no record, so run() keeps the callback
  // it is given.
  for (std::function<void()>& done : initializing_) queue(0, Event::Ready, std::move(done));
  initializing_.clear();

  // Due timers leave timers_ before any is acted on, and are then sorted, since timers_ is in
  // order of request. If the latency drops from 0.5 to 0.1 between two loads requested at 10.0,
  // the second is due first, at 10.1. Equal times fall back to request order.
  std::vector<Timer> due;
  std::erase_if(timers_, [&](const Timer& timer) {
    // Frame times add up with rounding: a load due within a hair of this frame is due now.
    if (timer.due > now_ + 1e-9) return false;
    due.push_back(timer);
    return true;
  });
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  for (const Timer& timer : due) {
    Ad& ad = ads_.at(timer.ad);  // a destroyed or reloaded ad's timers are already gone
    if (!timer.opens) {
      if (!fill_[slot(ad.format)]) {
        ad.state = State::Idle;
        continue;
      }
      ad.state = State::Loaded;
      ++counts_[slot(ad.format)].loads;
      queue(timer.ad, Event::Loaded);
      continue;
    }
    ad.state = State::Open;
    if (ad.format == Format::Interstitial) queue(timer.ad, Event::Opening);
    if (ad.format == Format::Rewarded) {
      // The length is fixed here, so a later setVideoSeconds() does not move a running video.
      // Opened at 12.0 with 30 s it ends at 42.0; with 0 s it is finished by the check after this
      // loop, in the same call. An infinite length makes the end infinite as well.
      videoLength_ = videoSeconds_;
      videoEnds_ = now_ + videoSeconds_;
      // finish() clears openAd_, so the check after the loop finds no open ad and the reward is
      // not paid twice.
      if (autoComplete_) finish(timer.ad, true);
    }
  }
  // A video watched to its end pays and closes, as the phone's video does once it has played.
  if (auto open = ads_.find(openAd_); open != ads_.end() && open->second.state == State::Open &&
                                      open->second.format == Format::Rewarded && now_ + 1e-9 >= videoEnds_)
    finish(openAd_, true);
  dispatch(lock);
}

bool LocalAdsSdk::close() {
  std::unique_lock lock(mutex_);
  auto it = ads_.find(openAd_);
  // openAd_ is already set from Show() on, so the state has to be tested as well: an ad still
  // waiting for advance() to open it cannot be closed.
  if (it == ads_.end() || it->second.state != State::Open) return false;
  finish(openAd_, false);
  dispatch(lock);
  return true;
}

bool LocalAdsSdk::earn() {
  std::unique_lock lock(mutex_);
  auto it = ads_.find(openAd_);
  if (it == ads_.end() || it->second.state != State::Open || it->second.format != Format::Rewarded)
    return false;
  finish(openAd_, true);
  dispatch(lock);
  return true;
}

bool LocalAdsSdk::adOpen() const {
  std::lock_guard lock(mutex_);
  auto it = ads_.find(openAd_);
  return it != ads_.end() && it->second.state == State::Open;
}

std::optional<LocalAdsSdk::Format> LocalAdsSdk::openFormat() const {
  std::lock_guard lock(mutex_);
  auto it = ads_.find(openAd_);
  if (it == ads_.end() || it->second.state != State::Open) return std::nullopt;
  return it->second.format;
}

std::optional<LocalAdsSdk::Countdown> LocalAdsSdk::videoCountdown() const {
  std::lock_guard lock(mutex_);
  auto it = ads_.find(openAd_);
  if (it == ads_.end() || it->second.state != State::Open || it->second.format != Format::Rewarded ||
      std::isinf(videoEnds_))
    return std::nullopt;
  // For a video of 30 s that ends at 42.0, a clock at 20.0 gives 22 seconds left of 30.
  return Countdown{.secondsLeft = std::max(0.0, videoEnds_ - now_), .seconds = videoLength_};
}

// A banner starts out not hidden, so it counts as visible once loaded, even without Show(). During
// a reload it is not visible, because its state goes back to Loading.
bool LocalAdsSdk::bannerVisible() const {
  std::lock_guard lock(mutex_);
  return std::any_of(ads_.begin(), ads_.end(), [](const auto& entry) {
    const Ad& ad = entry.second;
    return ad.format == Format::Banner && ad.state == State::Loaded && !ad.hidden;
  });
}

LocalAdsSdk::Counts LocalAdsSdk::counts(Format format) const {
  std::lock_guard lock(mutex_);
  return counts_[slot(format)];
}

bool LocalAdsSdk::pauseOnBackground() const {
  std::lock_guard lock(mutex_);
  return pauseOnBackground_;
}

void LocalAdsSdk::loadAd(std::uint64_t id, Format format, ads::detail::Handlers handlers) {
  std::lock_guard lock(mutex_);
  Ad& ad = record(id, format);
  // A phone SDK refuses to reload an ad that covers the screen; the game makes a new one instead.
  if (ad.state == State::Showing || ad.state == State::Open) return;
  ad.handlers = std::move(handlers);
  ad.state = State::Loading;
  // A repeated request replaces the pending one, so only the newest load completes and its latency
  // starts over.
  std::erase_if(timers_, [id](const Timer& timer) { return timer.ad == id; });
  // The clock stands still between frames, so latency counts from the last advance(): at 10.0 with
  // 0.5 s the load is due at 10.5.
  timers_.push_back({.due = now_ + latency_, .order = nextOrder_++, .ad = id});
  ++counts_[slot(format)].requests;
}

bool LocalAdsSdk::isLoaded(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = ads_.find(id);
  return it != ads_.end() && it->second.state == State::Loaded;
}

void LocalAdsSdk::showAd(std::uint64_t id, Format format) {
  std::lock_guard lock(mutex_);
  Ad& ad = record(id, format);
  // A banner needs no load first and has no opening step; showing it only lifts an earlier hide.
  if (format == Format::Banner) {
    ad.hidden = false;
    ++counts_[slot(format)].shows;
    return;
  }
  // One full-screen ad at a time, as on a phone: a second one stays loaded for later.
  if (ad.state != State::Loaded || openAd_ != 0) return;
  // Taking openAd_ now blocks other full-screen ads straight away, while the timer leaves the
  // opening itself to the next advance(). That holds for a Show() from inside a handler too, as
  // the running advance() has already collected its timers.
  ad.state = State::Showing;
  openAd_ = id;
  ++counts_[slot(format)].shows;
  timers_.push_back({.due = now_, .order = nextOrder_++, .ad = id, .opens = true});
}

void LocalAdsSdk::hideBanner(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Creates the record if there is none, so a hide before the first load is remembered.
  record(id, Format::Banner).hidden = true;
}

void LocalAdsSdk::destroyAd(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  ads_.erase(id);
  std::erase_if(timers_, [id](const Timer& timer) { return timer.ad == id; });
  // Frees the screen for the next ad. No Closed event is queued for an ad destroyed while open.
  if (openAd_ == id) openAd_ = 0;
  // Its queued events find no ad and are skipped; only a handler already running can still be
  // inside the game's code, so wait that one out — unless it is the caller.
  if (std::this_thread::get_id() != thread_.get_id())
    done_.wait(lock, [&] { return raising_ != id; });
}

void LocalAdsSdk::initialize(std::function<void()> done) {
  std::lock_guard lock(mutex_);
  initializing_.push_back(std::move(done));
}

void LocalAdsSdk::setPauseOnBackground(bool pause) {
  std::lock_guard lock(mutex_);
  pauseOnBackground_ = pause;
}

float LocalAdsSdk::deviceScale() const {
  std::lock_guard lock(mutex_);
  return deviceScale_;
}

// Call with mutex_ held. The format is set only on creation. The reference survives other
// insertions into the map but not the erasure of this ad.
LocalAdsSdk::Ad& LocalAdsSdk::record(std::uint64_t id, Format format) {
  auto [it, made] = ads_.try_emplace(id);
  if (made) it->second.format = format;
  return it->second;
}

// Call with mutex_ held and an id that has a record, as at() throws otherwise. State and openAd_
// are reset before the events go out, so a handler can already load this ad again or show another.
// The reward is queued before the close.
void LocalAdsSdk::finish(std::uint64_t id, bool reward) {
  ads_.at(id).state = State::Idle;
  openAd_ = 0;
  if (reward) queue(id, Event::Earned);
  queue(id, Event::Closed);
}

void LocalAdsSdk::queue(std::uint64_t id, Event event, std::function<void()> ready) {
  // Numbers start at 1 and rise by one, so raised_ equal to queued_ means that nothing is pending.
  events_.push_back({.seq = ++queued_, .ad = id, .event = event, .ready = std::move(ready)});
}

void LocalAdsSdk::dispatch(std::unique_lock<std::mutex>& lock) {
  if (raised_ == queued_) return;
  work_.notify_one();
  // Only run() moves raised_ forward, so the SDK thread would wait here for itself for ever.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  // Remembered because handlers may queue more during the wait. With events up to 7 queued, the
  // caller returns once raised_ reaches 7, even if a handler has added an 8th.
  const std::uint64_t last = queued_;
  done_.wait(lock, [&] { return raised_ >= last || stopping_; });
}

void LocalAdsSdk::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !events_.empty(); });
    // Tested before the queue is read, so stopping wins over events still waiting.
    if (stopping_) return;
    Raise raise = std::move(events_.front());
    events_.pop_front();
    // The handler is copied out of the record so it runs without the lock held: it may call the
    // SDK (destroy its own ad, load the next one), and a Destroy() of its ad meanwhile waits for it
    // through raising_.
    std::function<void()> handler = std::move(raise.ready);
    // Handlers are looked up when the event is raised, not when it was queued. For a destroyed ad
    // nothing is found, the handler stays empty and the event is only counted.
    if (auto it = ads_.find(raise.ad); it != ads_.end()) {
      const ads::detail::Handlers& handlers = it->second.handlers;
      switch (raise.event) {
        case Event::Ready: break;
        case Event::Loaded: handler = handlers.loaded; break;
        case Event::Opening: handler = handlers.opening; break;
        case Event::Earned: handler = handlers.earned; break;
        case Event::Closed: handler = handlers.closed; break;
      }
    }
    if (handler) {
      // Set before the lock is released, so destroyAd() on another thread cannot slip in between
      // and return while the handler is about to run.
      raising_ = raise.ad;
      lock.unlock();
      handler();
      lock.lock();
      raising_ = 0;
    }
    // Moves on even when there was no handler, or dispatch() would never wake. All waiters are
    // notified because they wait for different things: dispatch() for raised_, destroyAd() for
    // raising_.
    raised_ = raise.seq;
    done_.notify_all();
  }
}

}  // namespace cc
