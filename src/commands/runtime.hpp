#pragma once
// The desktop side's three executors:
//   tasks      runs asynchronous command bodies and other blocking work
//              (SQLite, files, child processes) off the main thread;
//   transfers  runs the work that waits on an outside service for minutes
//              (a provider's playlist download and its sync), apart, so a
//              slow or silent provider never holds the threads that answer
//              the page's other commands;
//   io         drives sockets and timers (servers, clients).

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>

#include <thread>
#include <vector>

namespace zelmo::commands {

class Runtime {
 public:
  Runtime(std::size_t task_threads, std::size_t io_threads, std::size_t transfer_threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::thread_pool& tasks() { return tasks_; }
  boost::asio::thread_pool& transfers() { return transfers_; }
  boost::asio::io_context& io() { return io_; }

  // Stops accepting work and joins every thread.
  void shutdown();

 private:
  boost::asio::thread_pool tasks_;
  boost::asio::thread_pool transfers_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> io_work_;
  std::vector<std::thread> io_threads_;
  bool stopped_ = false;
};

}  // namespace zelmo::commands
