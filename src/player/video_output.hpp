#pragma once
// Where the embedded engine's picture goes. The window's video area draws the
// instance through libmpv's render API; headless runs set no output at all
// (vo=null, ao=null). The engine knows nothing of the toolkit behind it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct mpv_handle;

namespace zelmo::player {

class MpvInstance;

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;

  // Options set after the user's list, so that no list can change them.
  virtual std::vector<std::pair<std::string, std::string>> fixed_options() const = 0;
  // The instance is initialised: start drawing it. Returns once the output is
  // ready, so that the first load finds it.
  virtual std::expected<void, std::string> attach(std::shared_ptr<MpvInstance> instance) = 0;
  // The instance goes: stop drawing and free what drew it. Returns once that
  // is done, before the core is destroyed.
  virtual void detach() = 0;
  // Puts the picture at x, y with width and height, physical pixels of the
  // window's client area; width and height both 0 fill the whole area.
  // Returns once the picture was moved.
  virtual std::expected<void, std::string> place(int, int, int, int) { return {}; }
  // Whether the instance's frames are drawn. Off, the output shows its
  // background where the picture was (the engine turns them off the moment
  // a stop or a new load is asked, and on once the new file plays). Called
  // from any thread; returns without waiting for the redraw.
  virtual void show_frames(bool) {}
};

// No picture and no sound: for runs without a window.
class NullVideoOutput : public VideoOutput {
 public:
  std::vector<std::pair<std::string, std::string>> fixed_options() const override {
    return {{"vo", "null"}, {"ao", "null"}};
  }
  std::expected<void, std::string> attach(std::shared_ptr<MpvInstance>) override { return {}; }
  void detach() override {}
};

// Where the external engine's picture goes: a native window of the video
// area that mpv draws into (its --wid), seen through a hole in the page over
// the video's rectangle. The engine knows nothing of the toolkit behind it.
class ExternalVideoWindow {
 public:
  virtual ~ExternalVideoWindow() = default;
  // Shows the window at the last placement and answers its native id.
  virtual std::expected<std::uint64_t, std::string> open() = 0;
  // x, y, width and height in physical pixels of the window's client area;
  // width and height both 0 fill it. Kept for the next `open` while closed.
  virtual std::expected<void, std::string> place(int x, int y, int width, int height) = 0;
  // The player is gone: the window hides and the page is whole again.
  virtual void close() = 0;
};

}  // namespace zelmo::player
