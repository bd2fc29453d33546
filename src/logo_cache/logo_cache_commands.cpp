/*
 * Answers the page's logo commands by posting each one's work to the strand of the shared
 * LogoCacheState and settling the responder from there. The handlers return at once, so a
 * command's result or error text reaches the page only when its turn on the strand has come. The
 * store does the disk and database work; this code lends it the clock and the network download.
 * The state must be managed before the commands can find it.
 */
#include "logo_cache/logo_cache_commands.hpp"

#include <boost/asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/log.hpp"
#include "net/request.hpp"
#include "platform/folders.hpp"

namespace zelmo::logo_cache {

namespace {

using commands::AnswerJson;
using commands::AppHandle;
using commands::CommandKind;
using commands::Deferred;
using commands::Responder;
using StatePtr = std::shared_ptr<LogoCacheState>;

// One GET through the network: a 2xx answer within the time limit and the
// size cap is the logo.
std::expected<std::string, std::string> fetch_logo(const net::Network& network, const std::string& url) {
  // The deadline bounds the whole transfer, so a server that connects quickly and then sends its
  // body slowly is still cut off after kLogoRequestTimeout.
  auto started = net::start(network, net::Request{.url = url,
                                                  .user_agent = std::string(kLogoUserAgent),
                                                  .connect_timeout = kLogoRequestTimeout,
                                                  .head_timeout = kLogoRequestTimeout,
                                                  .deadline = kLogoRequestTimeout});
  if (!started) return std::unexpected(started.error());
  net::Transfer& transfer = **started;
  auto head = transfer.wait_head();
  if (!head) return std::unexpected(head.error());
  // The status is checked before the body is read, so an error page is never stored as a logo. The
  // texts returned here stay inside: get_cached_logo replaces them, and after a 404 the page reads
  // "Failed to cache logo: Failed to download logo from network".
  if (head->status < 200 || head->status > 299) return std::unexpected("HTTP " + std::to_string(head->status));
  auto body = net::read_whole_body(transfer, kMaxLogoBytes);
  if (body) return std::move(*body);
  if (body.error().kind == net::BodyFailure::Kind::too_large) return std::unexpected(std::string("logo too large"));
  return std::unexpected(std::move(body.error().reason));
}

// Seconds since 1970, with a clock set before that year counted as 0, so the store never gets a
// negative time.
std::int64_t unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

// Runs `work` on the state's strand and answers with its result, the error
// text after `prefix`.
template <class Work>
Deferred on_strand(const StatePtr& state, Responder responder, std::string prefix, Work work) {
  // The job owns all it needs, because the caller may have returned before it runs. Its copy of
  // the shared pointer keeps the state alive until the work is done.
  boost::asio::post(state->strand(), [state, responder = std::move(responder), prefix = std::move(prefix),
                                      work = std::move(work)]() mutable {
    std::expected<AnswerJson, std::string> result = work(*state);
    if (result) {
      responder.resolve(std::move(*result));
    } else {
      responder.reject(prefix + result.error());
    }
  });
  // The empty Deferred goes back right after the post; the answer itself comes later, through the
  // responder.
  return {};
}

}  // namespace

void manage_logo_cache_state(AppHandle& app, const std::filesystem::path& data_folder) {
  if (data_folder.empty()) {
    base::log_error("[LogoCache] Failed to get cache dir for LogoCacheState: unknown path");
    return;
  }
  // Logo downloads wait on outside servers one after the other, in a lane
  // of their own.
  app.states().manage(std::make_shared<LogoCacheState>(data_folder / platform::kLogoCacheFolderName,
                                                       app.runtime().transfers(commands::TransferLane{"logo", 1})));
  base::log_info("[LogoCache] Logo cache state initialized");
}

void register_logo_cache_commands(commands::CommandTable& table) {
  // Sync suits these handlers because they only post a job. The argument descriptors after each
  // lambda stand in the order of its parameters, so the two lists must change together.
  table.add(
      "get_cached_logo_path", CommandKind::Sync,
      [](AppHandle& app, StatePtr state, std::string url, Responder responder) {
        // The URL is copied into the job, but the app handle is held by reference and must outlive
        // the jobs on the strand.
        return on_strand(
            state, std::move(responder),
            "Failed to cache logo: ", [&app, url](LogoCacheState& cache) -> std::expected<AnswerJson, std::string> {
              // Handed over as a callback, so the network is touched only when the store has no
              // usable file and the URL is not in its backoff window.
              auto fetch = [&app](const std::string& address) { return fetch_logo(net::network_of(app), address); };
              // The clock is read when the job runs, not when the page called, so time spent
              // waiting behind other logos counts.
              auto logo = cache.store().get_cached_logo(url, unix_now(), fetch);
              if (!logo) return std::unexpected(logo.error());
              return AnswerJson(*logo);
            });
      },
      commands::AppArg{}, commands::StateArg<LogoCacheState>{}, commands::Arg<std::string>{"url"},
      commands::ResponderArg{});

  table.add(
      "get_logo_cache_stats", CommandKind::Sync,
      [](StatePtr state, bool enabled, std::uint64_t max_bytes, std::uint32_t ttl_days, Responder responder) {
        return on_strand(state, std::move(responder), "Failed to get logo cache stats: ",
                         [=](LogoCacheState& cache) -> std::expected<AnswerJson, std::string> {
                           auto stats = cache.store().stats();
                           if (!stats) return std::unexpected(stats.error());
                           AnswerJson answer = AnswerJson::object();
                           // Only the two totals come from the cache. The other three fields
                           // repeat the page's own arguments and have no effect on the counting.
                           answer["total_files"] = stats->total_files;
                           answer["total_bytes"] = stats->total_bytes;
                           answer["enabled"] = enabled;
                           answer["max_bytes"] = max_bytes;
                           answer["ttl_days"] = ttl_days;
                           return answer;
                         });
      },
      commands::StateArg<LogoCacheState>{}, commands::Arg<bool>{"enabled"}, commands::Arg<std::uint64_t>{"maxBytes"},
      commands::Arg<std::uint32_t>{"ttlDays"}, commands::ResponderArg{});

  table.add(
      "prune_logo_cache", CommandKind::Sync,
      [](StatePtr state, std::uint64_t max_bytes, std::uint32_t ttl_days, Responder responder) {
        return on_strand(state, std::move(responder), "Failed to prune logo cache: ",
                         [=](LogoCacheState& cache) -> std::expected<AnswerJson, std::string> {
                           if (auto pruned = cache.store().prune(max_bytes, ttl_days, unix_now()); !pruned)
                             return std::unexpected(pruned.error());
                           // Success carries no data, so the page gets null; a failure arrives as
                           // a rejection with the prefix above.
                           return AnswerJson(nullptr);
                         });
      },
      commands::StateArg<LogoCacheState>{}, commands::Arg<std::uint64_t>{"maxBytes"},
      commands::Arg<std::uint32_t>{"ttlDays"}, commands::ResponderArg{});

  table.add(
      "clear_logo_cache", CommandKind::Sync,
      [](StatePtr state, Responder responder) {
        return on_strand(state, std::move(responder), "Failed to clear logo cache: ",
                         [](LogoCacheState& cache) -> std::expected<AnswerJson, std::string> {
                           if (auto cleared = cache.store().clear(); !cleared) return std::unexpected(cleared.error());
                           return AnswerJson(nullptr);
                         });
      },
      commands::StateArg<LogoCacheState>{}, commands::ResponderArg{});
}

}  // namespace zelmo::logo_cache
