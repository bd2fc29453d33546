#include "shows/tvmaze_client.hpp"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

#include "base/json_limits.hpp"
#include "base/redaction.hpp"
#include "config/test_endpoints.hpp"
#include "platform/transfer_deadline.hpp"

namespace zelmo::shows {
namespace {

constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::string_view kTimedOut = "TVmaze request timed out";

}  // namespace

std::shared_ptr<const ShowTrackingTiming> show_tracking_timing(const commands::AppHandle& app) {
  if (auto managed = app.states().try_get<ShowTrackingTiming>()) return managed;
  static const auto defaults = std::make_shared<const ShowTrackingTiming>();
  return defaults;
}

TvMazeAccess tvmaze_access(const commands::AppHandle& app, std::shared_ptr<platform::HttpClient> http) {
  return TvMazeAccess{std::move(http),
                      app.states().try_get<platform::ActiveProxy>(),
                      app.states().try_get<store::StoreRegistry>(),
                      app.states().try_get<platform::OwnListeningPorts>(),
                      show_tracking_timing(app),
                      config::endpoint_for(kTvMazeService, kTvMazeBaseUrl)};
}

std::expected<std::string, std::string> TvMazeAccess::get(const std::string& path_and_query) const {
  platform::HttpRequest request;
  request.url = base_url + path_and_query;
  request.connect_timeout = timing->connect_timeout;
  request.head_timeout = timing->request_timeout;
  if (proxy) {
    platform::ProxyEnvironment current = proxy->current();
    request.proxy = current.proxy_url.value_or("");
    request.no_proxy = current.no_proxy.value_or("");
  }
  // The service is on the internet; this machine is only reached where the
  // user allows sources here, as for any other address.
  if (stores) {
    auto allowed = store::read_setting(*stores, "allowLanSources");
    request.addresses.allow_local_network = allowed && allowed->is_boolean() && allowed->get<bool>();
  }
  if (own_ports) request.addresses.own_ports = own_ports->list();

  auto started = http->start(std::move(request));
  if (!started) return std::unexpected(base::redact_secrets(started.error()));
  std::shared_ptr<platform::HttpTransfer> transfer = *started;
  platform::TransferDeadline deadline(transfer, timing->request_timeout);
  auto failure = [&](const std::string& reason) {
    if (deadline.fired() || reason == platform::kHttpHeadTimedOut) return std::string(kTimedOut);
    return base::redact_secrets(reason);
  };

  auto head = transfer->wait_head();
  if (!head) return std::unexpected(failure(head.error()));
  if (head->status < 200 || head->status > 299) {
    transfer->cancel();
    return std::unexpected("TVmaze HTTP " + std::to_string(head->status));
  }
  std::string body;
  for (;;) {
    auto chunk = transfer->read_body(kReadPiece);
    if (!chunk) return std::unexpected(failure(chunk.error()));
    body += chunk->data;
    if (body.size() > kMaxTvMazeAnswerBytes) {
      transfer->cancel();
      return std::unexpected(base::json_too_large(kMaxTvMazeAnswerBytes));
    }
    if (chunk->done) return body;
  }
}

std::expected<std::vector<TvMazeShowResult>, std::string> search_shows(const TvMazeAccess& tvmaze,
                                                                       std::string_view query) {
  auto body = tvmaze.get("/search/shows?q=" + platform::percent_encode(query));
  if (!body) return std::unexpected(body.error());
  return parse_tvmaze_search_json(*body);
}

std::expected<TvMazeShowDetails, std::string> fetch_show_details(const TvMazeAccess& tvmaze, std::int64_t tvmaze_id) {
  auto body = tvmaze.get("/shows/" + std::to_string(tvmaze_id));
  if (!body) return std::unexpected(body.error());
  return parse_tvmaze_show_details_json(*body);
}

std::expected<std::vector<TvMazeEpisode>, std::string> fetch_episode_list(const TvMazeAccess& tvmaze,
                                                                          std::int64_t tvmaze_id) {
  auto body = tvmaze.get("/shows/" + std::to_string(tvmaze_id) + "/episodes");
  if (!body) return std::unexpected(body.error());
  return decode_tvmaze_episode_list(*body);
}

std::expected<std::vector<TvMazeEpisode>, std::string> fetch_show_episodes(const TvMazeAccess& tvmaze,
                                                                           std::int64_t tvmaze_id) {
  auto episodes = fetch_episode_list(tvmaze, tvmaze_id);
  if (!episodes) return episodes;
  for (TvMazeEpisode& episode : *episodes) episode.summary.reset();
  return episodes;
}

std::expected<nlohmann::ordered_json, std::string> fetch_episode_details(const TvMazeAccess& tvmaze,
                                                                        std::int64_t episode_id) {
  auto body = tvmaze.get("/episodes/" + std::to_string(episode_id));
  if (!body) return std::unexpected(body.error());
  auto json = base::parse_json<nlohmann::ordered_json>(*body, {.max_bytes = kMaxTvMazeAnswerBytes});
  if (!json) return std::unexpected(base::refusal_text(json.error(), "TVmaze answered with something that is not JSON"));
  return std::move(*json);
}

}  // namespace zelmo::shows
