#pragma once
// The records of media downloads: the request the interface sends
// (`DownloadRequest`), the progress every `download:event` carries
// (`DownloadProgress`), the control value that pauses or cancels a running
// download and the channel it travels on, and what a transfer engine gives
// back (`DownloadOutcome`).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelmo::base {
template <class T>
class RecordReader;
}

namespace zelmo::downloads {

inline constexpr std::string_view kDownloadEvent = "download:event";

// The argument `request` of `download_media`: an object with these keys, or
// an array of all eight values in this order.
struct DownloadRequest {
  std::string id;
  std::string title;
  std::string url;
  std::string save_path;
  std::optional<std::string> user_agent;
  std::optional<std::uint64_t> duration_secs;
  std::optional<bool> resume;
  std::optional<bool> extract_subtitles;

  static const base::RecordReader<DownloadRequest>& json_reader();
  bool operator==(const DownloadRequest&) const = default;
};

struct DownloadProgress {
  std::string id;
  std::string title;
  std::string status;  // "downloading", "completed", "paused", "canceled" or "failed"
  double progress = 0;  // percent
  std::uint64_t bytes_written = 0;
  std::optional<std::uint64_t> total_bytes;
  std::uint64_t speed_bytes = 0;
  std::string file_path;
  std::optional<std::string> error;
  std::optional<std::string> status_text;
  // On a "paused" or "failed" event: a resume (`download_media` with the same
  // id and `resume` true) goes on from the `bytes_written` kept. False on a
  // failure that kept nothing, and on a pause whose resume starts over.
  bool resumable = false;

  // The event's payload: these keys in this order, absent values as null.
  nlohmann::ordered_json to_json() const;
  bool operator==(const DownloadProgress&) const = default;
};

enum class DownloadControl { Run, Pause, Cancel };

struct DownloadControlChannel;

// The sending side, kept by the registry of running downloads. Dropping it
// closes the channel; the receiving side then keeps its last value.
class DownloadControlSender {
 public:
  explicit DownloadControlSender(std::shared_ptr<DownloadControlChannel> channel);
  ~DownloadControlSender();
  DownloadControlSender(DownloadControlSender&&) noexcept = default;
  DownloadControlSender& operator=(DownloadControlSender&& other) noexcept;
  DownloadControlSender(const DownloadControlSender&) = delete;
  DownloadControlSender& operator=(const DownloadControlSender&) = delete;

  // Replaces the value and wakes the receiving side; false (nothing sent)
  // once the receiving side is gone.
  bool send(DownloadControl value);
  bool receiver_alive() const;

 private:
  void close();
  std::shared_ptr<DownloadControlChannel> channel_;
};

// The receiving side, handed to the download's engine.
class DownloadControlReceiver {
 public:
  explicit DownloadControlReceiver(std::shared_ptr<DownloadControlChannel> channel);
  ~DownloadControlReceiver();
  DownloadControlReceiver(DownloadControlReceiver&&) noexcept = default;
  DownloadControlReceiver& operator=(DownloadControlReceiver&&) noexcept = delete;
  DownloadControlReceiver(const DownloadControlReceiver&) = delete;
  DownloadControlReceiver& operator=(const DownloadControlReceiver&) = delete;

  // The latest value; it counts as seen from then on.
  DownloadControl current();
  // Whether a value was sent since the last `current`, also one sent
  // before anybody looked.
  bool changed() const;
  bool closed() const;

  // `wake` runs on the sending thread after every send and once when the
  // channel closes; it must not call back into the channel. One at a time;
  // an empty function ends the watching. After `watch({})` returns, the
  // previous function is never run again.
  void watch(std::function<void()> wake);
  // Asked to stop once a Cancel was sent: a step that only a Cancel ends
  // (the post-processing's ffmpeg runs) waits on it with the tool.
  std::stop_token cancel_token() const;

 private:
  std::shared_ptr<DownloadControlChannel> channel_;
  std::uint64_t seen_ = 0;
};

struct DownloadControlPair {
  DownloadControlSender sender;
  DownloadControlReceiver receiver;
};
// A channel that holds `Run`.
DownloadControlPair make_download_control();

// What a transfer engine ends with. `Paused` and `Canceled` carry the last
// values the engine knew; `Failed` carries the failure text, and the part
// kept when it is `resumable`.
struct DownloadOutcome {
  enum class Kind { Completed, Paused, Canceled, Failed };
  Kind kind = Kind::Completed;
  std::uint64_t bytes_written = 0;
  double progress = 0;
  std::optional<std::uint64_t> total_bytes;
  std::string error;
  // The working file holds `bytes_written` that a resume goes on from.
  bool resumable = false;

  static DownloadOutcome completed() { return {}; }
  static DownloadOutcome failed(std::string error) { return {Kind::Failed, 0, 0, std::nullopt, std::move(error)}; }
  // A transfer that broke off after writing a part worth keeping.
  static DownloadOutcome failed_keeping(std::string error, std::uint64_t bytes_written, double progress,
                                        std::optional<std::uint64_t> total_bytes) {
    return {Kind::Failed, bytes_written, progress, total_bytes, std::move(error), true};
  }
  static DownloadOutcome stopped(DownloadControl control, std::uint64_t bytes_written, double progress,
                                 std::optional<std::uint64_t> total_bytes) {
    const bool paused = control != DownloadControl::Cancel;
    return {paused ? Kind::Paused : Kind::Canceled, bytes_written, progress, total_bytes, {}, paused};
  }
  bool operator==(const DownloadOutcome&) const = default;
};

}  // namespace zelmo::downloads
