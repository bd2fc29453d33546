/*
 * Builds a guide document from two counts and hands it to the caller's write function piece by
 * piece. The generator appends to one buffer, passes it on when nearly full, and sends the rest
 * after the closing tag. Channel ids come from a helper that the parse benchmark also calls, so
 * its mappings name the same channels as the feed.
 */
#pragma once
// Writes a synthetic XMLTV feed shaped like a large provider feed: channels
// first, then each channel's programmes in time order, about 540 bytes per
// programme with entities and non-ASCII text. Deterministic, streamed out in
// pieces, so the feed never has to sit in memory.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zelmo::bench {

// The programme count is the total for the feed, not per channel: the defaults give 500 to each
// channel.
struct FeedShape {
  std::size_t channels = 1'000;
  std::size_t programmes = 500'000;
};

// Pads to at least four digits, so 7 gives "channel-0007.example"; larger numbers just grow
// longer.
inline std::string feed_channel_id(std::size_t i) {
  char id[48];
  std::snprintf(id, sizeof id, "channel-%04zu.example", i);
  return id;
}

// Needs at least one channel, as the count is a divisor below. The view passed to write is valid
// only during that call, because the buffer is cleared and reused.
inline void generate_xmltv_feed(const FeedShape& shape, const std::function<void(std::string_view)>& write) {
  // Titles go into the XML as they stand, so a new one must already have its entities escaped.
  static constexpr std::string_view kTitles[] = {"Evening News &amp; Weather", "Caf\xC3\xA9 Society",
                                                 "The Great Outdoors", "Late Night Movie: \xE2\x80\x9CThe Heist\xE2\x80\x9D",
                                                 "Football Live", "Cooking with Ren\xC3\xA9"};
  static constexpr std::string_view kDescription =
      "An in-depth look at the stories of the day from around the country and the world, with reports from our "
      "correspondents, interviews with the people who shape events &amp; analysis from the studio. Followed by "
      "the regional forecast for the week ahead. Subtitles available.";
  std::string out;
  out.reserve(1 << 20);
  // The 4096 bytes of slack exceed any one element, so the check after each element keeps the
  // buffer within its reserved size.
  auto flush = [&](bool force) {
    if (force || out.size() > (1 << 20) - 4096) {
      write(out);
      out.clear();
    }
  };
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
         "<tv generator-info-name=\"bench\">\n";
  for (std::size_t c = 0; c < shape.channels; ++c) {
    std::string id = feed_channel_id(c);
    out += "  <channel id=\"" + id + "\">\n    <display-name lang=\"en\">Channel " + std::to_string(c) +
           "</display-name>\n    <icon src=\"https://img.example/logos/" + std::to_string(c) + ".png\"/>\n  </channel>\n";
    flush(false);
  }
  // Rounded up, with the running total as the cap: 10 programmes over 4 channels come out as 3, 3,
  // 3 and 1.
  const std::size_t per_channel = (shape.programmes + shape.channels - 1) / shape.channels;
  std::size_t written = 0;
  char line[512];
  for (std::size_t c = 0; c < shape.channels && written < shape.programmes; ++c) {
    std::string id = feed_channel_id(c);
    for (std::size_t p = 0; p < per_channel && written < shape.programmes; ++p, ++written) {
      std::size_t minutes = p * 30;
      // Half-hour slots count on from 1 January: slot 47 starts on day 1 at 23:30 and stops on day
      // 2 at 00:00. The month is fixed, so dates stay real only up to 1,487 slots per channel.
      std::size_t day = 1 + minutes / 1440;
      std::size_t start_minute = minutes % 1440;
      std::size_t stop_minute = start_minute + 30;
      std::size_t stop_day = day + stop_minute / 1440;
      stop_minute %= 1440;
      std::snprintf(line, sizeof line,
                    "  <programme start=\"202401%02zu%02zu%02zu00 +0100\" stop=\"202401%02zu%02zu%02zu00 +0100\" "
                    "channel=\"%s\">\n",
                    day, start_minute / 60, start_minute % 60, stop_day, stop_minute / 60, stop_minute % 60,
                    id.c_str());
      out += line;
      out += "    <title lang=\"en\">";
      out += kTitles[(c + p) % std::size(kTitles)];
      out += "</title>\n    <sub-title lang=\"en\">Episode " + std::to_string(p + 1) + "</sub-title>\n";
      out += "    <desc lang=\"en\">";
      out += kDescription;
      out += "</desc>\n    <category lang=\"en\">News</category>\n  </programme>\n";
      flush(false);
    }
  }
  out += "</tv>\n";
  flush(true);
}

}  // namespace zelmo::bench
