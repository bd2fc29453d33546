/*
 * Turns download requests and progress events into and out of JSON, and carries the run, pause or
 * cancel value from the registry's thread to the engine's. Sender and receiver share one channel
 * object and touch its mutable state under its mutex. A send replaces the value, so the receiver
 * sees the latest one and not a queue; a version counter tells it whether anything came since it
 * last looked. Either side may go first, as each leaves a flag that the other reads.
 */
#include "downloads/download_records.hpp"

#include <mutex>

#include "base/json_read.hpp"

namespace zelmo::downloads {

const base::RecordReader<DownloadRequest>& DownloadRequest::json_reader() {
  using R = DownloadRequest;
  static const auto reader = base::RecordReader<R>("DownloadRequest")
                                 .field("id", &R::id)
                                 .field("title", &R::title)
                                 .field("url", &R::url)
                                 .field("save_path", &R::save_path)
                                 .field("user_agent", &R::user_agent)
                                 .field("duration_secs", &R::duration_secs)
                                 .field("resume", &R::resume)
                                 .field("extract_subtitles", &R::extract_subtitles);
  return reader;
}

nlohmann::ordered_json DownloadProgress::to_json() const {
  // Dereferences inside the lambda so that an empty optional becomes JSON null and its key still
  // appears in the payload.
  auto optional = [](const auto& value) -> nlohmann::ordered_json {
    if (!value) return nullptr;
    return *value;
  };
  return nlohmann::ordered_json{
      {"id", id},
      {"title", title},
      {"status", status},
      {"progress", progress},
      {"bytes_written", bytes_written},
      {"total_bytes", optional(total_bytes)},
      {"speed_bytes", speed_bytes},
      {"file_path", file_path},
      {"error", optional(error)},
      {"status_text", optional(status_text)},
      {"resumable", resumable},
  };
}

struct DownloadControlChannel {
  std::mutex mutex;
  DownloadControl value = DownloadControl::Run;
  // Counts sends, not differing values: sending Pause twice raises it by 2. It starts equal to the
  // receiver's `seen_`, so a fresh channel does not count as changed.
  std::uint64_t version = 0;
  bool sender_alive = true;
  bool receiver_alive = true;
  // Run under `mutex`, so that it is never run once `watch` has replaced it.
  std::function<void()> wake;
  std::stop_source cancelled;  // asked at the first Cancel
};

DownloadControlSender::DownloadControlSender(std::shared_ptr<DownloadControlChannel> channel)
    : channel_(std::move(channel)) {}

DownloadControlSender::~DownloadControlSender() { close(); }

// A defaulted move would drop the old channel without marking it closed, and its receiver would
// never learn that the sender is gone.
DownloadControlSender& DownloadControlSender::operator=(DownloadControlSender&& other) noexcept {
  if (this != &other) {
    close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

void DownloadControlSender::close() {
  // A moved-from sender has no channel, so its destructor has nothing to close.
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->sender_alive = false;
  if (channel_->wake) channel_->wake();
}

bool DownloadControlSender::send(DownloadControl value) {
  if (!channel_) return false;
  std::lock_guard lock(channel_->mutex);
  if (!channel_->receiver_alive) return false;
  channel_->value = value;
  ++channel_->version;
  // Stop callbacks run right here, on the sending thread with the mutex held, so they must not
  // call back into the channel. The request is final: a later Run does not undo it.
  if (value == DownloadControl::Cancel) channel_->cancelled.request_stop();
  if (channel_->wake) channel_->wake();
  return true;
}

bool DownloadControlSender::receiver_alive() const {
  if (!channel_) return false;
  std::lock_guard lock(channel_->mutex);
  return channel_->receiver_alive;
}

DownloadControlReceiver::DownloadControlReceiver(std::shared_ptr<DownloadControlChannel> channel)
    : channel_(std::move(channel)) {}

DownloadControlReceiver::~DownloadControlReceiver() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->receiver_alive = false;
  // Also releases whatever the function captured, such as an engine's inbox.
  channel_->wake = nullptr;
}

// Value and version are read under one lock; a send just after it still shows up in `changed`.
// Unlike the sender, a moved-from receiver must not be asked, as the channel pointer is not
// checked.
DownloadControl DownloadControlReceiver::current() {
  std::lock_guard lock(channel_->mutex);
  seen_ = channel_->version;
  return channel_->value;
}

bool DownloadControlReceiver::changed() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->version != seen_;
}

bool DownloadControlReceiver::closed() const {
  std::lock_guard lock(channel_->mutex);
  return !channel_->sender_alive;
}

void DownloadControlReceiver::watch(std::function<void()> wake) {
  std::lock_guard lock(channel_->mutex);
  channel_->wake = std::move(wake);
}

std::stop_token DownloadControlReceiver::cancel_token() const { return channel_->cancelled.get_token(); }

DownloadControlPair make_download_control() {
  auto channel = std::make_shared<DownloadControlChannel>();
  return {DownloadControlSender(channel), DownloadControlReceiver(channel)};
}

}  // namespace zelmo::downloads
