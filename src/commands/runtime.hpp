#pragma once
// The desktop side's executors:
//   tasks      runs asynchronous command bodies and other blocking work
//              (SQLite, files, child processes) off the main thread;
//   transfers  runs the work that waits on an outside service for minutes
//              (a provider's playlist download and its sync, a download, a
//              probe), apart, so a slow or silent server never holds the
//              threads that answer the page's other commands. Each kind of
//              transfer has a lane of its own threads: eight trickling
//              downloads or thirty calls to a silent server fill only their
//              own lane, and a sync still starts at once;
//   io         drives sockets and timers (servers, clients).

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelmo::commands {

// A kind of transfer and how many of it run at once; the calls past that
// wait for a thread of their own lane only.
struct TransferLane {
  std::string_view name;
  std::size_t threads = 1;
};

// The lane of a transfer command that names none.
inline constexpr TransferLane kOtherTransfers{"transfers", 4};

class Runtime {
 public:
  Runtime(std::size_t task_threads, std::size_t io_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::thread_pool& tasks() { return tasks_; }
  // The lane's threads, started at its first use (with the size it was
  // first asked with); they live as long as the runtime, so that a child
  // process tied to the thread that started it lives as long as its work.
  boost::asio::thread_pool& transfers(const TransferLane& lane = kOtherTransfers);
  boost::asio::io_context& io() { return io_; }

  // Stops accepting work and joins every thread.
  void shutdown();

 private:
  boost::asio::thread_pool tasks_;
  std::mutex lanes_mutex_;
  std::map<std::string, std::unique_ptr<boost::asio::thread_pool>, std::less<>> lanes_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> io_work_;
  std::vector<std::thread> io_threads_;
  bool stopped_ = false;
};

}  // namespace zelmo::commands
