/*
 * Hands player commands from the calling threads to one writer thread. send appends a line to a
 * bounded deque and write_loop passes the front line to the sink. One mutex and one condition
 * variable serve both directions: new lines wake the writer, freed room wakes waiting senders.
 */
#include "popout/popout_pipe.hpp"

#include "base/log.hpp"

namespace zelmo::popout {

std::string popout_command_line(std::string_view name, const nlohmann::json& args) {
  nlohmann::json command = nlohmann::json::array({name});
  for (const auto& arg : args) command.push_back(arg);
  return nlohmann::json{{"command", std::move(command)}}.dump();
}

// writer_ is declared last, so the thread starts once the mutex, the deque and the flag exist.
PopoutQueue::PopoutQueue(Sink sink, std::chrono::milliseconds full_wait)
    : sink_(std::move(sink)), full_wait_(full_wait), writer_([this] { write_loop(); }) {}

PopoutQueue::~PopoutQueue() {
  close();
  if (writer_.get_id() == std::this_thread::get_id())
    writer_.detach();
  else if (writer_.joinable())
    writer_.join();
}

bool PopoutQueue::send(std::string line) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, full_wait_, [&] { return closed_ || lines_.size() < kCapacity; })) {
    base::log_error("[MPV-POPOUT] The player reads no commands; dropped a command after " +
                    std::to_string(full_wait_.count()) + " ms");
    return false;
  }
  if (closed_) return false;
  lines_.push_back(std::move(line));
  changed_.notify_all();
  return true;
}

void PopoutQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  lines_.clear();
  changed_.notify_all();
}

void PopoutQueue::write_loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return closed_ || !lines_.empty(); });
    if (closed_) return;
    // Copied, since close may clear the deque while the sink runs unlocked.
    std::string line = lines_.front();
    lock.unlock();
    sink_(line);
    lock.lock();
    // After a close the deque is empty, and pop_front on it would be undefined.
    if (closed_) return;
    lines_.pop_front();
    changed_.notify_all();
  }
}

}  // namespace zelmo::popout
