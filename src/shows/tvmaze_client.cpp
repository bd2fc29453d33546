/*
 * Asks TVmaze over HTTP and turns the answers into records or JSON. tvmaze_access collects the
 * network source, the time limits and the base URL once, and the search and fetch functions hand a
 * path to TvMazeAccess::get. That method drives one transfer from start through head and status to
 * the body, and gives back the body or an error text. The callers pass such an error on unchanged
 * and decode only a body that arrived whole.
 */
#include "shows/tvmaze_client.hpp"

#include <utility>

#include "base/json_limits.hpp"
#include "base/redaction.hpp"
#include "config/test_endpoints.hpp"
#include "net/request.hpp"
#include "platform/http_client.hpp"

namespace zelmo::shows {
namespace {

constexpr std::string_view kTimedOut = "TVmaze request timed out";

}  // namespace

std::shared_ptr<const ShowTrackingTiming> show_tracking_timing(const commands::AppHandle& app) {
  if (auto managed = app.states().try_get<ShowTrackingTiming>()) return managed;
  // Built on first use and shared by later callers, which is fine because it is const.
  static const auto defaults = std::make_shared<const ShowTrackingTiming>();
  return defaults;
}

TvMazeAccess tvmaze_access(const commands::AppHandle& app) {
  return TvMazeAccess{net::NetworkSource(app.states()), show_tracking_timing(app),
                      config::endpoint_for(kTvMazeService, kTvMazeBaseUrl)};
}

std::expected<std::string, std::string> TvMazeAccess::get(const std::string& path_and_query) const {
  // The network is looked up anew for each request, so a change applies from the next one. The
  // request limit is set twice: for the head, and as a deadline for the transfer, so a body that
  // trickles in is cut off too.
  auto started = net::start(network.current(), net::Request{.url = base_url + path_and_query,
                                                            .user_agent = std::nullopt,
                                                            .connect_timeout = timing->connect_timeout,
                                                            .head_timeout = timing->request_timeout,
                                                            .deadline = timing->request_timeout});
  if (!started) return std::unexpected(base::redact_secrets(started.error()));
  net::Transfer& transfer = **started;
  // Gives both kinds of time-out the same text, whichever stage they hit. The transfer is asked
  // whether its deadline fired, so the wording of `reason` need not be relied on. Other reasons
  // have secrets removed before they leave.
  auto failure = [&](const std::string& reason) {
    if (transfer.deadline_fired() || reason == platform::kHttpHeadTimedOut) return std::string(kTimedOut);
    return base::redact_secrets(reason);
  };

  auto head = transfer.wait_head();
  if (!head) return std::unexpected(failure(head.error()));
  if (head->status < 200 || head->status > 299) {
    // Stops the transfer, since the body of a refused answer is not read. An unknown show id, for
    // example, would end as "TVmaze HTTP 404".
    transfer.cancel();
    return std::unexpected("TVmaze HTTP " + std::to_string(head->status));
  }
  auto body = net::read_whole_body(transfer, kMaxTvMazeAnswerBytes);
  if (body) return std::move(*body);
  // Handled apart from failure(), so that an oversized answer names the limit instead of looking
  // like a network error.
  if (body.error().kind == net::BodyFailure::Kind::too_large)
    return std::unexpected(base::json_too_large(kMaxTvMazeAnswerBytes));
  return std::unexpected(failure(body.error().reason));
}

std::expected<std::vector<TvMazeShowResult>, std::string> search_shows(const TvMazeAccess& tvmaze,
                                                                       std::string_view query) {
  // Encoding keeps the title inside the q parameter: a bare "&" in "Tom & Jerry" would end the
  // value after "Tom ".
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
  // Drops the summaries after decoding, in place; upsert_episodes does not store them.
  for (TvMazeEpisode& episode : *episodes) episode.summary.reset();
  return episodes;
}

std::expected<nlohmann::ordered_json, std::string> fetch_episode_details(const TvMazeAccess& tvmaze,
                                                                        std::int64_t episode_id) {
  auto body = tvmaze.get("/episodes/" + std::to_string(episode_id));
  if (!body) return std::unexpected(body.error());
  // Uses the same size limit as get, and ordered_json so that the keys keep the order in which the
  // service sent them.
  auto json = base::parse_json<nlohmann::ordered_json>(*body, {.max_bytes = kMaxTvMazeAnswerBytes});
  if (!json) return std::unexpected(base::refusal_text(json.error(), "TVmaze answered with something that is not JSON"));
  return std::move(*json);
}

}  // namespace zelmo::shows
