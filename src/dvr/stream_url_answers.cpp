/*
 * Lets a thread wait until a schedule's link is reported stored. `expect` registers a slot under
 * the schedule id, `answered` marks the slots registered for that id, and a waiter's destructor
 * removes its own. One mutex guards the map and the flags, and a waiter refers back to its
 * `StreamUrlAnswers`, which must outlive it.
 */
#include "dvr/stream_url_answers.hpp"

namespace zelmo::dvr {

StreamUrlAnswers::Waiter::Waiter(StreamUrlAnswers& answers, std::int64_t schedule_id, std::shared_ptr<Slot> slot)
    : answers_(answers), schedule_id_(schedule_id), slot_(std::move(slot)) {}

StreamUrlAnswers::Waiter::~Waiter() {
  std::lock_guard lock(answers_.mutex_);
  auto [first, last] = answers_.waiting_.equal_range(schedule_id_);
  for (auto entry = first; entry != last; ++entry) {
    // Several waiters may share a schedule id; the slot pointer tells them apart.
    if (entry->second == slot_) {
      answers_.waiting_.erase(entry);
      break;
    }
  }
}

bool StreamUrlAnswers::Waiter::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(answers_.mutex_);
  // All schedules share one condition variable, so a wake-up may be for another one. An answer
  // given before the wait returns at once.
  return answers_.changed_.wait_for(lock, timeout, [&] { return slot_->answered; });
}

std::unique_ptr<StreamUrlAnswers::Waiter> StreamUrlAnswers::expect(std::int64_t schedule_id) {
  auto slot = std::make_shared<Slot>();
  std::lock_guard lock(mutex_);
  waiting_.emplace(schedule_id, slot);
  return std::unique_ptr<Waiter>(new Waiter(*this, schedule_id, std::move(slot)));
}

void StreamUrlAnswers::answered(std::int64_t schedule_id) {
  {
    std::lock_guard lock(mutex_);
    auto [first, last] = waiting_.equal_range(schedule_id);
    for (auto entry = first; entry != last; ++entry) entry->second->answered = true;
  }
  changed_.notify_all();
}

}  // namespace zelmo::dvr
