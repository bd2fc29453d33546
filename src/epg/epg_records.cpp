/*
 * Describes to the JSON layer how command arguments become channel mappings and source references,
 * tying each key to a struct member.
 */
#include "epg/epg_records.hpp"

#include "base/json_read.hpp"

namespace zelmo::epg {

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The keys are in snake case.
const base::RecordReader<ChannelMapping>& ChannelMapping::json_reader() {
  static const auto reader = base::RecordReader<ChannelMapping>("ChannelMapping")
                                 .field("epg_channel_id", &ChannelMapping::epg_channel_id)
                                 .field("stream_id", &ChannelMapping::stream_id)
                                 .field("channel_name", &ChannelMapping::channel_name);
  return reader;
}

// The keys are in camel case here, unlike those of ChannelMapping.
const base::RecordReader<EpgSourceRef>& EpgSourceRef::json_reader() {
  static const auto reader = base::RecordReader<EpgSourceRef>("EpgSourceRef")
                                 .field("sourceId", &EpgSourceRef::source_id)
                                 .field("sourceName", &EpgSourceRef::source_name)
                                 .field("advancedEpgMatching", &EpgSourceRef::advanced_epg_matching)
                                 .field("timeshiftHours", &EpgSourceRef::timeshift_hours)
                                 .field("clearExisting", &EpgSourceRef::clear_existing);
  return reader;
}

}  // namespace zelmo::epg
