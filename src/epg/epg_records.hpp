#pragma once
// The records that EPG commands receive inside their arguments: a library
// channel that a guide feed may fill, and a playlist source that a shared
// feed fills. Their JSON readers live in the .cpp so that code which only
// matches channels does not pull in the JSON layer.

#include <string>

namespace zelmo::base {
template <class T>
class RecordReader;
}

namespace zelmo::epg {

struct ChannelMapping {
  std::string epg_channel_id;
  std::string stream_id;
  std::string channel_name;

  static const base::RecordReader<ChannelMapping>& json_reader();
};

struct EpgSourceRef {
  std::string source_id;
  std::string source_name;
  bool advanced_epg_matching = false;
  double timeshift_hours = 0.0;
  bool clear_existing = false;

  static const base::RecordReader<EpgSourceRef>& json_reader();
};

}  // namespace zelmo::epg
