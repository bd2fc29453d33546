#include "commands/runtime.hpp"

namespace zelmo::commands {

Runtime::Runtime(std::size_t task_threads, std::size_t io_threads, std::size_t transfer_threads)
    : tasks_(task_threads), transfers_(transfer_threads), io_work_(boost::asio::make_work_guard(io_)) {
  for (std::size_t i = 0; i < io_threads; ++i) io_threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  io_work_.reset();
  io_.stop();
  for (auto& t : io_threads_) t.join();
  tasks_.join();
  transfers_.join();
}

}  // namespace zelmo::commands
