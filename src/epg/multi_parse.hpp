#pragma once
// `stream_parse_epg_multi`: one XMLTV feed (a provider's or a global EPG
// link's) downloaded and parsed once for several playlist sources. The
// channels each source needs come from the library (feed pins, overrides,
// run-out guides); every matched programme is routed to each source whose
// channels it fills. As in the single-source parse nothing is committed
// until the download is verified whole and the feed read to its end: a
// guide as large as the rest of the programme table goes into one
// transaction for all the sources as the feed is parsed (once its rest is
// expected soon, see `OverlappedGuideWrite`), so that a broken feed rolls
// every source back; a smaller one is held and written source after source,
// batch by batch. Then the channels the feed filled are recorded (and, for a
// global link, pinned to it).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_handle.hpp"
#include "epg/epg_records.hpp"
#include "epg/epg_timing.hpp"
#include "epg/stream_parse.hpp"
#include "store/dvr_database.hpp"
#include "net/provider_fetch.hpp"

namespace zelmo::epg {

struct MultiParseRequest {
  std::string epg_url;
  std::vector<EpgSourceRef> sources;
  std::optional<std::string> user_agent;
  // The name of this feed in feed pins: "global_epg_" and the link id for
  // a global EPG link, else a source id.
  std::optional<std::string> feed_ref;
  // Feeds that no longer exist; pins naming them are ignored.
  std::vector<std::string> unservable_feeds;
};

// The command's body: one record per source that needed guide data, in the
// order of `sources`; errors are the texts after "Stream parse EPG multi failed: ".
// The spool budget counts the programmes held, each once however many
// sources it fills.
std::expected<std::vector<EpgTimingRecord>, std::string> run_epg_multi_parse(
    commands::AppHandle& app, const store::DvrDatabase& database, const net::Network& network,
    MultiParseRequest request, const StreamParseOptions& options = {});

}  // namespace zelmo::epg
