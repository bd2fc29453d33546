// The streaming M3U parser: attribute forms, the line kinds, chunking, and
// the bodies that are not playlists.

#include <gtest/gtest.h>

#include "sync/m3u_parser.hpp"

namespace zelmo::sync {
namespace {

std::string attr(const M3uAttributes& attributes, const std::string& key) {
  for (const auto& [k, v] : attributes)
    if (k == key) return v;
  return "<none>";
}

TEST(M3uAttributeParser, ReadsEveryForm) {
  struct Case {
    const char* line;
    double duration;
    bool comma;
    const char* name;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {R"(-1 tvg-id="a.b" group-title="News",BBC One)", -1, true, "BBC One", "group-title", "News"},
      {R"(-1 tvg-name="One, Two" tvg-id="x",Shown, with comma)", -1, true, "Shown, with comma", "tvg-name",
       "One, Two"},
      {R"(-1 tvg-id="x" group-title="News")", -1, false, "", "group-title", "News"},
      {R"(-1,Name tvg-logo="http://l/1.png" group-title="Late")", -1, true, "Name", "group-title", "Late"},
      {R"(  3600   TVG-ID = 'single'   ,  Spaced  Name  )", 3600, true, "Spaced Name", "tvg-id", "single"},
      {R"(-1 tvg-id=bare group-title="G",Bare)", -1, true, "Bare", "tvg-id", "bare"},
      {R"(-1 tvg-id="unclosed,Name)", -1, false, "", "tvg-id", "unclosed,Name"},
      {R"(0.5,Film "The Best" x=1)", 0.5, true, R"(Film "The Best" x=1)", "x", "<none>"},
      {R"(,No duration)", -1, true, "No duration", "tvg-id", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ExtinfLine line = parse_extinf(c.line);
    EXPECT_DOUBLE_EQ(line.duration, c.duration);
    EXPECT_EQ(line.has_comma, c.comma);
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(attr(line.attributes, c.key), c.value);
  }
}

struct Parsed {
  std::vector<M3uEntry> entries;
  bool playlist = false;
  std::size_t skipped = 0;
  std::optional<std::string> epg_url;
};

// Feeds `body` in pieces of `piece` bytes, so that lines break anywhere.
Parsed parse(const std::string& body, std::size_t piece) {
  Parsed parsed;
  M3uParser parser([&](M3uEntry&& e) { parsed.entries.push_back(std::move(e)); });
  for (std::size_t at = 0; at < body.size(); at += piece)
    if (!parser.feed(std::string_view(body).substr(at, piece))) break;
  parsed.playlist = parser.finish();
  parsed.skipped = parser.skipped();
  parsed.epg_url = parser.epg_url();
  return parsed;
}

const std::string kPlaylist =
    "\xEF\xBB\xBF#EXTM3U x-tvg-url=\"http://guide.example/a.xml\"\r\n"
    "#EXTINF:-1 tvg-id=\"one.uk\" tvg-name=\"One\" tvg-logo=\"http://l/1.png\" group-title=\"News\" "
    "catchup=\"shift\" catchup-days=\"7\" catchup-source=\"?utc={utc}\",One HD\r\n"
    "#EXTVLCOPT:http-user-agent=Agent/1.0\r\n"
    "#EXTVLCOPT:http-referrer=http://ref.example/\r\n"
    "http://s.example/live/u/p/1.ts\r\n"
    "#EXTINF:-1 tvg-id=\"two.uk\",Two\n"
    "#EXTGRP:Sports\n"
    "http://s.example/live/u/p/2.ts\n"
    "#EXTINF:-1 tvg-rec=\"3\",\n"
    "http://s.example/nameless.ts\n"
    "#EXTINF:-1,Lost stream line\n"
    "#EXTINF:-1,Not a URL\n"
    "just some words\n"
    "http://s.example/orphan.ts\n"
    "#EXTINF:-1 timeshift=\"2\" tvg-name=\"From tvg-name\"\n"
    "http://s.example/3.ts";

TEST(M3uParser, ReadsEntriesWhateverTheChunking) {
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    Parsed parsed = parse(kPlaylist, piece);
    ASSERT_TRUE(parsed.playlist);
    EXPECT_EQ(parsed.epg_url, "http://guide.example/a.xml");
    ASSERT_EQ(parsed.entries.size(), 3u);
    const M3uEntry& one = parsed.entries[0];
    EXPECT_EQ(one.name, "One HD");
    EXPECT_EQ(one.url, "http://s.example/live/u/p/1.ts");
    EXPECT_EQ(one.tvg_id, "one.uk");
    EXPECT_EQ(one.tvg_logo, "http://l/1.png");
    EXPECT_EQ(one.group, "News");
    EXPECT_EQ(one.catchup, "shift");
    EXPECT_EQ(one.catchup_days, 7);
    EXPECT_EQ(one.catchup_source, "?utc={utc}");
    EXPECT_EQ(one.user_agent, "Agent/1.0");
    EXPECT_EQ(one.referrer, "http://ref.example/");
    EXPECT_EQ(parsed.entries[1].group, "Sports");
    EXPECT_EQ(parsed.entries[1].user_agent, "");
    EXPECT_EQ(parsed.entries[2].name, "From tvg-name");
    EXPECT_EQ(parsed.entries[2].archive_days, 2);
    // The nameless entry, the one without a stream line, the one whose
    // stream line is not a URL and the orphan stream line.
    EXPECT_EQ(parsed.skipped, 4u);
  }
}

TEST(M3uParser, PutsEachAttributeInItsField) {
  struct Case {
    const char* attributes;
    std::string M3uEntry::*field;
    const char* value;
  };
  const Case cases[] = {
      {R"(tvg-id="a")", &M3uEntry::tvg_id, "a"},
      {R"(TVG-ID="upper")", &M3uEntry::tvg_id, "upper"},
      {R"(tvg-name="N")", &M3uEntry::tvg_name, "N"},
      {R"(tvg-logo="http://l/1.png")", &M3uEntry::tvg_logo, "http://l/1.png"},
      {R"(Group-Title="News")", &M3uEntry::group, "News"},
      {R"(catchup="shift")", &M3uEntry::catchup, "shift"},
      {R"(catchup-type="flussonic")", &M3uEntry::catchup, "flussonic"},
      {R"(catchup-source="?utc={utc}")", &M3uEntry::catchup_source, "?utc={utc}"},
      {R"(tvg-id="first" tvg-id="second")", &M3uEntry::tvg_id, "second"},
      {R"(tvg-idx="x" tvg-i="y")", &M3uEntry::tvg_id, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    Parsed parsed = parse(std::string("#EXTM3U\n#EXTINF:-1 ") + c.attributes + ",Name\nhttp://a.example/1\n", 4096);
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].*c.field, c.value);
  }

  struct DaysCase {
    const char* attributes;
    std::optional<int> catchup_days;
    std::optional<int> archive_days;
  };
  const DaysCase days_cases[] = {
      {R"(catchup-days="7")", 7, std::nullopt},
      {R"(CATCHUP-DAYS="7" catchup-days="soon")", std::nullopt, std::nullopt},
      {R"(tvg-rec="3")", std::nullopt, 3},
      {R"(timeshift="2" tvg-rec="none")", std::nullopt, 2},
  };
  for (const auto& c : days_cases) {
    SCOPED_TRACE(c.attributes);
    Parsed parsed = parse(std::string("#EXTM3U\n#EXTINF:-1 ") + c.attributes + ",Name\nhttp://a.example/1\n", 4096);
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].catchup_days, c.catchup_days);
    EXPECT_EQ(parsed.entries[0].archive_days, c.archive_days);
  }
}

// A sink that copies leaves the parser's entry as it was: nothing of one
// entry may show up in the next.
TEST(M3uParser, StartsEveryEntryEmpty) {
  std::vector<M3uEntry> entries;
  M3uParser parser([&](M3uEntry&& e) { entries.push_back(e); });
  parser.feed(kPlaylist);
  ASSERT_TRUE(parser.finish());
  ASSERT_EQ(entries.size(), 3u);
  const M3uEntry& two = entries[1];
  EXPECT_EQ(two.name, "Two");
  EXPECT_EQ(two.tvg_name, "");
  EXPECT_EQ(two.tvg_logo, "");
  EXPECT_EQ(two.catchup, "");
  EXPECT_EQ(two.catchup_source, "");
  EXPECT_EQ(two.catchup_days, std::nullopt);
  EXPECT_EQ(two.archive_days, std::nullopt);
  EXPECT_EQ(two.user_agent, "");
  EXPECT_EQ(two.referrer, "");
  EXPECT_EQ(two.duration, -1);
}

TEST(M3uParser, TellsWhatIsNotAPlaylist) {
  struct Case {
    const char* name;
    std::string body;
    bool playlist;
  };
  const Case cases[] = {
      {"an HTML error page", "<html><body>Access denied</body></html>\n", false},
      {"an empty body", "", false},
      {"only comments", "# nothing here\n", false},
      {"a header alone", "#EXTM3U\n", true},
      {"entries without a header", "#EXTINF:-1,A\nhttp://a.example/1\n", true},
      {"a binary body without line ends", std::string(2 * 1024 * 1024, '\x01'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.body, 65536).playlist, c.playlist);
  }
}

// Every way of ending lines gives the same entries, also when a CR LF is
// split between two chunks (pieces of one byte split every one).
TEST(M3uParser, ReadsEveryKindOfLineEnd) {
  const std::vector<std::string> lines = {
      "#EXTM3U url-tvg=\"http://guide.example/g.xml\"", "#EXTINF:-1 group-title=\"News\",One", "http://a.example/1",
      "",                                             "#EXTINF:-1,Two",                        "http://a.example/2",
      "#EXTINF:-1,Three",                             "http://a.example/3"};
  struct Case {
    const char* name;
    std::vector<std::string> ends;  // used in turn, one after each line
  };
  const Case cases[] = {
      {"LF", {"\n"}},
      {"CR LF", {"\r\n"}},
      {"CR alone", {"\r"}},
      {"mixed", {"\r", "\n", "\r\n", "\n\r"}},
      {"CR LF, the last line open", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", ""}},
  };
  for (const auto& c : cases) {
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) body += lines[i] + c.ends[i % c.ends.size()];
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Parsed parsed = parse(body, piece);
      ASSERT_TRUE(parsed.playlist);
      EXPECT_EQ(parsed.epg_url, "http://guide.example/g.xml");
      ASSERT_EQ(parsed.entries.size(), 3u);
      EXPECT_EQ(parsed.entries[0].name, "One");
      EXPECT_EQ(parsed.entries[0].group, "News");
      EXPECT_EQ(parsed.entries[1].url, "http://a.example/2");
      EXPECT_EQ(parsed.entries[2].name, "Three");
      EXPECT_EQ(parsed.entries[2].url, "http://a.example/3");
      EXPECT_EQ(parsed.skipped, 0u);
    }
  }
}

// One encoding holds for the whole body: UTF-8, or windows-1252 for a body
// that is not UTF-8. The parser, fed in any pieces, and the whole-text
// decoding of a local file read every case alike.
TEST(M3uParser, ReadsABodyThatIsNotUtf8AsWindows1252) {
  const std::string cafe_utf8 = "Caf\xC3\xA9";
  const std::string replacement = "\xEF\xBF\xBD";
  // ASCII lines that push what follows past the encoding's sniff window.
  std::string filler;
  for (std::size_t body = 0; body <= kPlaylistSniffBytes; body += 40) filler += "Filler\n";
  struct Case {
    const char* name;
    std::string names;  // one entry per line, each with a stream line made for it
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"UTF-8", "Caf\xC3\xA9\n\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9\n",
       {cafe_utf8, "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9"}},
      {"Latin-1", "Caf\xE9 Cr\xE8me\nSch\xF6n\n", {"Caf\xC3\xA9 Cr\xC3\xA8me", "Sch\xC3\xB6n"}},
      {"the letters only windows-1252 has", "\x80 \x93Quote\x94 \x99\x9D\n",
       {"\xE2\x82\xAC \xE2\x80\x9CQuote\xE2\x80\x9D \xE2\x84\xA2\xC2\x9D"}},
      // The decision holds for the whole body: a pair that would be UTF-8
      // inside a windows-1252 body is two letters.
      {"windows-1252 with a UTF-8 look-alike", "Caf\xE9 \xC3\xA9t\xE9\n",
       {"Caf\xC3\xA9 \xC3\x83\xC2\xA9t\xC3\xA9"}},
      // A UTF-8 body with a name cut inside a character keeps its other names.
      {"UTF-8 with one damaged name", "\xC3\x9Cnl\xC3\xBCt \xC3\xA9\nCaf\xC3\nCaf\xC3\xA9\n",
       {"\xC3\x9Cnl\xC3\xBCt \xC3\xA9", "Caf" + replacement, cafe_utf8}},
      {"a byte-order mark declares UTF-8", "Caf\xE9\n", {"Caf" + replacement}},
      {"decided before the window's end", filler + "Sch\xF6n\n" + filler + "Caf\xC3\xA9\n",
       {"Sch\xC3\xB6n", "Caf\xC3\x83\xC2\xA9"}},
  };
  for (const auto& c : cases) {
    std::string body = std::string(c.name).starts_with("a byte-order") ? "\xEF\xBB\xBF#EXTM3U\n" : "#EXTM3U\n";
    std::size_t at = 0;
    for (std::size_t end; (end = c.names.find('\n', at)) != std::string::npos; at = end + 1) {
      body += "#EXTINF:-1," + c.names.substr(at, end - at) + "\nhttp://a.example/" + std::to_string(at) + "\n";
    }
    auto names_of = [](const Parsed& parsed) {
      std::vector<std::string> names;
      for (const auto& e : parsed.entries)
        if (e.name != "Filler") names.push_back(e.name);
      return names;
    };
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, body.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(names_of(parse(body, piece)), c.expected);
    }
    SCOPED_TRACE(std::string(c.name) + ", decoded whole");
    EXPECT_EQ(names_of(parse(decode_playlist_text(body), 4096)), c.expected);
  }
}
}  // namespace
}  // namespace zelmo::sync
