#pragma once
// The logo cache's four commands and their managed state. The state is made
// once at set-up; nothing reaches the disk until the first lookup or stats
// call. All four commands run one after the other, in the order they were
// called, on one strand of the logo lane, downloads included: at most
// one logo download is in flight, and a slow logo server never holds the
// threads that answer the page's other commands.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"
#include "logo_cache/logo_store.hpp"

namespace zelmo::logo_cache {

// The user agent logo requests send.
inline constexpr std::string_view kLogoUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
// The longest a logo request may take, from the request to its last byte.
inline constexpr std::chrono::seconds kLogoRequestTimeout{10};

class LogoCacheState {
 public:
  LogoCacheState(std::filesystem::path folder, boost::asio::thread_pool& pool)
      : store_(std::move(folder)), strand_(boost::asio::make_strand(pool)) {}

  const LogoStore& store() const { return store_; }
  boost::asio::strand<boost::asio::thread_pool::executor_type>& strand() { return strand_; }

 private:
  LogoStore store_;
  boost::asio::strand<boost::asio::thread_pool::executor_type> strand_;
};

// Registers the state for `<data folder>/logo_cache`; without a data folder
// it logs why and registers none, so the commands answer the missing-state
// error.
void manage_logo_cache_state(commands::AppHandle& app, const std::filesystem::path& data_folder);

void register_logo_cache_commands(commands::CommandTable& table);

}  // namespace zelmo::logo_cache
