#include "commands/runtime.hpp"

#include <algorithm>

namespace zelmo::commands {

Runtime::Runtime(std::size_t task_threads, std::size_t io_threads)
    : tasks_(task_threads), io_work_(boost::asio::make_work_guard(io_)) {
  for (std::size_t i = 0; i < io_threads; ++i) io_threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { shutdown(); }

boost::asio::thread_pool& Runtime::transfers(const TransferLane& lane) {
  std::lock_guard lock(lanes_mutex_);
  auto found = lanes_.find(lane.name);
  if (found == lanes_.end()) {
    auto pool = std::make_unique<boost::asio::thread_pool>(std::max<std::size_t>(lane.threads, 1));
    // After the shutdown nothing runs any more, in a new lane neither.
    if (stopped_) pool->stop();
    found = lanes_.emplace(std::string(lane.name), std::move(pool)).first;
  }
  return *found->second;
}

void Runtime::shutdown() {
  {
    std::lock_guard lock(lanes_mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  io_work_.reset();
  io_.stop();
  for (auto& t : io_threads_) t.join();
  tasks_.join();
  // Lanes are only added, never removed: joined outside the lock, since a
  // job that ends may still look its lane up.
  std::vector<boost::asio::thread_pool*> lanes;
  {
    std::lock_guard lock(lanes_mutex_);
    for (auto& [name, pool] : lanes_) lanes.push_back(pool.get());
  }
  for (auto* pool : lanes) pool->join();
}

}  // namespace zelmo::commands
