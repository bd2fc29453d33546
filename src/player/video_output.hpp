#pragma once
// Where the embedded engine's picture goes. The window's video area draws the
// instance through libmpv's render API; headless runs set no output at all
// (vo=null, ao=null). The engine knows nothing of the toolkit behind it.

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

}  // namespace zelmo::player
