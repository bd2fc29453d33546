// libFuzzer target for the readers of the show-information service's
// answers: any bytes as a search answer, a show's details, an episode list
// and an episode's details (passed on as a document). A body that is read
// must write back as JSON that reads again, with the same records (the writer
// keeps every field), and with well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_limits.hpp"
#include "shows/record_json.hpp"
#include "shows/tvmaze_client.hpp"
#include "shows/tvmaze_records.hpp"
#include "well_formed_utf8.hpp"

namespace {

using namespace zelmo::shows;

void check_written(const std::string& written) {
  if (!zelmo::fuzzing::well_formed_utf8(written)) std::abort();
  if (!nlohmann::json::accept(written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto search = parse_tvmaze_search_json(body)) {
    const std::string written = search_results_json(*search);
    check_written(written);
    auto again = parse_tvmaze_search_json(written);
    // A score that is not finite cannot come from JSON, so the round trip holds.
    if (!again || *again != *search) std::abort();
  }
  if (auto details = parse_tvmaze_show_details_json(body)) {
    const std::string written = to_compact_json(*details);
    check_written(written);
    auto again = parse_tvmaze_show_details_json(written);
    if (!again || *again != *details) std::abort();
  }
  if (auto episodes = decode_tvmaze_episode_list(body)) {
    const std::string written = to_compact_json(*episodes);
    check_written(written);
    auto again = decode_tvmaze_episode_list(written);
    if (!again || *again != *episodes) std::abort();
  }
  using zelmo::base::parse_json;
  if (auto details = parse_json<nlohmann::ordered_json>(body, {.max_bytes = kMaxTvMazeAnswerBytes})) {
    const std::string written = details->dump();
    auto again = parse_json<nlohmann::ordered_json>(written, {.max_bytes = kMaxTvMazeAnswerBytes + written.size()});
    if (!again || *again != *details) std::abort();
  }
  return 0;
}
