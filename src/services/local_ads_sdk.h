#pragma once
// The local stand-in for the phone's mobile ads SDK behind platform/ads.h. It serves test ads
// after a latency, with a fill switch per format, and raises every event on its own thread as a
// phone SDK does — yet deterministically: time is the run's real time as the frame loop hands it
// over in advance(), and advance() returns only once the SDK thread has raised every event that
// fell due. A scenario therefore replays exactly, and the game's hand-over of SDK events to its
// main thread is exercised for real.
//
// At most one instance lives at a time; the ad objects of platform/ads.h find it through a
// process-wide pointer. Create it before the game and destroy it after (the main thread owns it).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/ads.h"

namespace cc {

class LocalAdsSdk {
 public:
  using Format = ads::detail::Format;

  /// What one format has seen since the SDK started.
  struct Counts {
    int requests = 0;  ///< LoadAd() calls taken
    int loads = 0;     ///< loads that completed (OnAdLoaded raised)
    int shows = 0;     ///< Show() calls taken: a banner's every one, a full-screen ad's when loaded
  };

  /// Starts the SDK thread and becomes the SDK every ad object talks to. A second live instance is
  /// a programming error.
  LocalAdsSdk();
  /// Stops and joins the SDK thread. Events not yet raised are dropped; ad objects still alive
  /// stay harmless, their loads never complete.
  ~LocalAdsSdk();
  LocalAdsSdk(const LocalAdsSdk&) = delete;
  LocalAdsSdk& operator=(const LocalAdsSdk&) = delete;

  /// Seconds of real time from a load request to its completion, for loads requested from now on.
  /// [Limit: >= 0, default 0.5; anything else is logged and taken as 0]
  void setLatency(double seconds);
  /// Whether loads of a format are filled (on by default). Checked when a load falls due: one that
  /// falls due with fill off is a no-fill and never completes, even if fill comes back on (the
  /// game handles no failure event; its next request loads again).
  void setFill(Format format, bool on);
  /// When on, a shown rewarded video earns its reward and closes by itself at the next advance(),
  /// as if the player watched it through.
  void setAutoComplete(bool on);
  /// Seconds a rewarded video plays when it does not complete by itself: the first advance() at
  /// or past that much real time after it opened earns its reward and closes it; close() before
  /// then pays nothing. Applies to videos opened from now on. Infinity (the default): the video
  /// plays until earn() or close(). [Limit: >= 0; anything else is logged and taken as infinity]
  void setVideoSeconds(double seconds);
  /// Pixels per dp of the screen, as MobileAds::DeviceScale() reports it.
  /// [Limit: > 0, default 1; anything else is logged and ignored]
  void setDeviceScale(float pixelsPerDp);

  /// The frame loop's call, once per frame, with the run's real time in seconds (non-decreasing).
  /// Completes every load whose latency has run out (first Initialize() callbacks, then in order
  /// of due time and request), opens the full-screen ad shown since the last call, and returns
  /// only after the SDK thread has raised every resulting event. Called from the SDK thread
  /// itself (a handler), it queues the events without waiting.
  void advance(double realNow);
  /// Closes the open full-screen ad without a reward: OnAdClosed, raised before this returns.
  /// False, and nothing raised, when no ad is open.
  bool close();
  /// Ends the open rewarded video with its reward: OnUserEarnedReward then OnAdClosed, raised
  /// before this returns. False, and nothing raised, when no rewarded video is open.
  bool earn();

  /// A full-screen ad has opened and not closed yet (from the advance() after its Show() on).
  bool adOpen() const;
  /// The format of the open full-screen ad, when adOpen().
  std::optional<Format> openFormat() const;
  /// Where the open rewarded video's countdown stands, in seconds of real time.
  struct Countdown {
    double secondsLeft = 0;  ///< before it earns its reward; 0 or more
    double seconds = 0;      ///< the whole video
  };
  /// Nothing when no rewarded video is open or it plays until earn() or close().
  std::optional<Countdown> videoCountdown() const;
  /// A live banner is loaded and not hidden.
  bool bannerVisible() const;
  /// Requests, loads and shows of one format so far.
  Counts counts(Format format) const;
  /// The last value given to MobileAds::SetiOSAppPauseOnBackground (false until then).
  bool pauseOnBackground() const;

 private:
  friend class ads::detail::Ad;
  friend struct ads::MobileAds;

  enum class State { Idle, Loading, Loaded, Showing, Open };
  enum class Event { Ready, Loaded, Opening, Earned, Closed };

  struct Ad {
    Format format = Format::Banner;
    State state = State::Idle;
    bool hidden = false;
    ads::detail::Handlers handlers;
  };
  /// A load or an opening waiting for its time.
  struct Timer {
    double due = 0;
    std::uint64_t order = 0;
    std::uint64_t ad = 0;
    bool opens = false;
  };
  /// One event handed to the SDK thread: an ad's (`ad` > 0), or an Initialize() callback
  /// (`ad` 0, Event::Ready, `ready` set).
  struct Raise {
    std::uint64_t seq = 0;
    std::uint64_t ad = 0;
    Event event = Event::Ready;
    std::function<void()> ready;
  };

  /// The live instance, or null.
  static LocalAdsSdk* current();

  // The ad objects' side, keyed by the id each ad object got at creation.
  void loadAd(std::uint64_t id, Format format, ads::detail::Handlers handlers);
  bool isLoaded(std::uint64_t id) const;
  void showAd(std::uint64_t id, Format format);
  void hideBanner(std::uint64_t id);
  void destroyAd(std::uint64_t id);
  void initialize(std::function<void()> done);
  void setPauseOnBackground(bool pause);
  float deviceScale() const;

  Ad& record(std::uint64_t id, Format format);
  void finish(std::uint64_t id, bool reward);
  void queue(std::uint64_t id, Event event, std::function<void()> ready = {});
  /// Wakes the SDK thread and, off that thread, waits until it has raised everything queued.
  void dispatch(std::unique_lock<std::mutex>& lock);
  void run();

  mutable std::mutex mutex_;
  std::condition_variable work_;  ///< the SDK thread waits here for events
  std::condition_variable done_;  ///< callers wait here for events to be raised
  std::unordered_map<std::uint64_t, Ad> ads_;
  std::vector<Timer> timers_;
  std::vector<std::function<void()>> initializing_;
  std::deque<Raise> events_;
  std::uint64_t queued_ = 0;       ///< seq of the last event queued
  std::uint64_t raised_ = 0;       ///< seq of the last event the SDK thread finished
  std::uint64_t raising_ = 0;      ///< ad whose handler runs right now, or 0
  std::uint64_t openAd_ = 0;       ///< the full-screen ad showing or open, or 0
  double videoEnds_ = 0;           ///< real time at which the open rewarded video is watched
  double videoLength_ = 0;         ///< its seconds
  std::uint64_t nextOrder_ = 0;
  double now_ = 0;
  double latency_ = 0.5;
  bool fill_[3] = {true, true, true};
  Counts counts_[3];
  bool autoComplete_ = false;
  double videoSeconds_;  ///< infinity: until earn() or close()
  bool pauseOnBackground_ = false;
  float deviceScale_ = 1;
  bool stopping_ = false;
  std::thread thread_;  ///< last, so it starts after every member it reads
};

}  // namespace cc
