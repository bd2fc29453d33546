#pragma once
// `parse_epg_file`: one source's guide from an XMLTV file on the local
// disk, plain or gzip (told by its first bytes, not its name). The file must
// be a regular file the user picked in a dialog in this run (or one in a
// picked folder), else "forbidden path: <path>" whether or not it exists;
// its start must show XMLTV. The parsed programmes are
// held (within the spool budget) until the file was read cleanly to its end,
// and only then does the stored guide change, as for a downloaded feed: a
// cut gzip or an XML error leaves it as it was.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_handle.hpp"
#include "epg/epg_records.hpp"
#include "epg/epg_timing.hpp"
#include "epg/stream_parse.hpp"
#include "platform/fs_scope.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::epg {

struct FileParseRequest {
  std::string source_id;
  std::string file_path;
  std::vector<ChannelMapping> channel_mappings;
  bool advanced_epg_matching = false;
  // Accepted and not applied: times are stored as the file gives them.
  std::optional<double> timeshift_hours;
  bool clear_existing = false;
};

// The command's body; errors are the texts after "Parse EPG file failed: ".
std::expected<EpgTimingRecord, std::string> run_epg_file_parse(commands::AppHandle& app,
                                                               const store::DvrDatabase& database,
                                                               FileParseRequest request,
                                                               const platform::FsScope& scope,
                                                               const StreamParseOptions& options = {});

}  // namespace zelmo::epg
