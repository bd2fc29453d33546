#pragma once
// A feed long enough for several batches of the guide's parse: after
// `head` (the document's start and its channel elements), `count`
// one-minute programmes titled "Show <i>" for each channel of `channels`,
// one after the other in time.

#include <cstdio>
#include <string>
#include <vector>

#include "support/loopback_http_server.hpp"

namespace zelmo::testing {

inline std::string long_xmltv_feed(const std::string& head, int count,
                                   const std::vector<std::string>& channels = {"ch1"}) {
  std::string out = head;
  out.reserve(static_cast<std::size_t>(count) * channels.size() * 160);
  char element[256];
  for (const std::string& channel : channels) {
    for (int i = 0; i < count; ++i) {
      const int day = i / 1440;
      const int minute = i % 1440;
      std::snprintf(element, sizeof element,
                    "<programme start=\"2030%02d%02d%02d%02d00 +0000\" stop=\"2030%02d%02d%02d%02d59 +0000\" "
                    "channel=\"%s\"><title>Show %d</title></programme>\n",
                    1 + day / 28, 1 + day % 28, minute / 60, minute % 60, 1 + day / 28, 1 + day % 28, minute / 60,
                    minute % 60, channel.c_str(), i);
      out += element;
    }
  }
  return out + "</tv>\n";
}

// Serves `whole` with its Content-Length three ways: "/whole" as it is,
// "/cut" as its first 70 % before the connection closes, and any other path
// as those 70 % whole, ending inside a programme's title (a document that
// breaks midway).
inline LoopbackHttpServer::Handler feed_breaking_midway(const std::string& whole) {
  const std::string front = whole.substr(0, whole.size() * 7 / 10);
  return [whole, front](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response r;
    r.headers = {{"Content-Length", std::to_string(whole.size())}};
    if (request.target == "/whole") {
      r.body = whole;
    } else if (request.target == "/cut") {
      r.producer = [front, sent = false](std::string& piece) mutable {
        if (sent) return false;
        piece = front;
        sent = true;
        return true;
      };
    } else {
      r.body = front.substr(0, front.rfind("<title>") + 7);
      r.headers = {{"Content-Length", std::to_string(r.body.size())}};
    }
    return r;
  };
}

}  // namespace zelmo::testing
