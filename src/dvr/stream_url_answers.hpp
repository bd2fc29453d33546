#pragma once
// The interface's answers to `dvr:resolve_url_now`: a recording task that
// asked for a fresh live link waits here for `update_dvr_stream_url` of its
// schedule, and goes on as soon as the link is stored instead of after a
// fixed pause that a slow portal would miss.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace zelmo::dvr {

class StreamUrlAnswers {
  struct Slot {
    bool answered = false;
  };

 public:
  // Made before the request leaves, so that an answer faster than the
  // request's return is not lost.
  class Waiter {
   public:
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter();
    // True once the schedule's link was stored; false after `timeout`.
    bool wait_for(std::chrono::milliseconds timeout);

   private:
    friend class StreamUrlAnswers;
    Waiter(StreamUrlAnswers& answers, std::int64_t schedule_id, std::shared_ptr<Slot> slot);
    StreamUrlAnswers& answers_;
    std::int64_t schedule_id_;
    std::shared_ptr<Slot> slot_;
  };

  std::unique_ptr<Waiter> expect(std::int64_t schedule_id);
  // The schedule's link was stored: wakes every task waiting for it.
  void answered(std::int64_t schedule_id);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::int64_t, std::shared_ptr<Slot>> waiting_;
};

}  // namespace zelmo::dvr
