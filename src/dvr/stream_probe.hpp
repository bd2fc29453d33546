#pragma once
// When the URL does not tell whether a recording's input is an HLS playlist,
// one small request does: GET with "Range: bytes=0-2047", the recording's
// user agent, at most 4 seconds. The server's content type decides when it
// names a playlist, else whether the first 2 KB start with "#EXTM3U".

#include <chrono>
#include <string>

#include "dvr/recording_input.hpp"
#include "net/network.hpp"

namespace zelmo::dvr {

inline constexpr std::chrono::seconds kStreamProbeTimeout{4};
inline constexpr std::size_t kStreamProbeBytes = 2048;

struct StreamProbe {
  std::string url;
  std::string user_agent;
};

// Never fails: a link that is not http(s) is answered without a request
// (kind not-http), and a request that cannot be made, fails or times out is
// a verdict of kind probe-failed, not HLS. `network` is the one the recording
// itself goes through: the user's proxy and where it may connect.
StreamKind probe_stream_kind(const net::Network& network, const StreamProbe& probe);

}  // namespace zelmo::dvr
