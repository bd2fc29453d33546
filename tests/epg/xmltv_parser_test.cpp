/*
 * Feeds in-memory XMLTV documents through the streaming parser and checks the rows, channels,
 * counters, warnings and log lines that come out. Small builders assemble the XML, a reader hands
 * it over in chosen pieces, and a wrapper runs the single-source entry point and gathers what its
 * callbacks receive into one record. Tests of gzip input and of several sources at once call the
 * library directly, because the wrapper covers neither. Many tests read one document again in
 * different piece sizes, since a result must not depend on where a read happens to end. Each run
 * has its own reader, sink and log, so tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::string_literals;

#include "epg/xmltv_parser.hpp"
#include "support/loopback_http_server.hpp"

namespace zelmo::epg {
namespace {

// Hands the document over in pieces of the given sizes (the last size
// repeats), so every cut position can be tried.
class PieceReader final : public ByteReader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader. An empty size list means a read
  // asks for all that is left.
  PieceReader(std::string_view bytes, std::vector<std::size_t> sizes) : bytes_(bytes), sizes_(std::move(sizes)) {}
  ReadResult read(std::span<char> into) override {
    // Clamping the index makes the last size repeat: with sizes {3, 10} the first read asks for 3
    // bytes and all later ones for 10.
    std::size_t want = sizes_.empty() ? bytes_.size() : sizes_[std::min(next_, sizes_.size() - 1)];
    ++next_;
    // Neither the caller's buffer nor the remaining bytes may be overrun. Once the bytes are used
    // up n is 0 with no error, which marks the end of input. A listed size of 0 would look the
    // same in mid-document, so sizes have to be at least 1.
    std::size_t n = std::min({want, into.size(), bytes_.size()});
    std::copy_n(bytes_.data(), n, into.data());
    bytes_.remove_prefix(n);
    return {n, std::nullopt};
  }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
};

// What one parse produced. Batches stay separate so tests can check where they were split; rows()
// joins them for tests that care about content alone.
struct ParseRun {
  XmltvParseOutcome outcome;
  std::vector<ProgramBatch> batches;
  // One pair for each progress call: programmes read so far, then how many of them matched.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::vector<std::string> log;

  // Builds a new vector on each call, so a reference into the result needs a named copy, as in
  // `auto rows = run.rows()`.
  std::vector<ProgramRow> rows() const {
    std::vector<ProgramRow> all;
    for (const auto& b : batches) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
};

struct RunOptions {
  // Turns on matching by display name in addition to channel id; see
  // DisplayNamesMatchOnlyBeforeTheFirstProgramme.
  bool advanced = false;
  std::vector<std::size_t> pieces;
  int refuse_at_call = 0;  // the sink answers false on this call (1-based); 0: never
  // 512 MiB, far more than the documents here need. HeldBytesAreBounded lowers it to reach the
  // limit.
  std::size_t max_held_bytes = std::size_t{512} << 20;
};

// Runs the single-source parser to its end and returns all it reported. The callbacks write into
// the local `run` by reference, which works because they are called during parse_xmltv_stream and
// the outcome is assigned before the return.
ParseRun parse(std::string_view xml, std::vector<ChannelMapping> mappings, RunOptions ro = {}) {
  ParseRun run;
  PieceReader reader(xml, ro.pieces);
  XmltvParseOptions options;
  options.max_held_bytes = ro.max_held_bytes;
  options.log = [&](ParserLogLevel, const std::string& line) { run.log.push_back(line); };
  int calls = 0;
  run.outcome = parse_xmltv_stream(
      reader, build_channel_lookup(std::move(mappings)), ro.advanced,
      [&](ProgramBatch batch) {
        // Stored before the answer is worked out, so a batch the sink refuses still shows up in
        // run.batches.
        run.batches.push_back(std::move(batch));
        // The count is raised first, so the first call compares 1. With refuse_at_call at 0 the
        // two numbers cannot be equal and the sink accepts everything.
        return ++calls != ro.refuse_at_call;
      },
      [&](std::uint64_t total, std::uint64_t matched) { run.progress.emplace_back(total, matched); }, options);
  return run;
}

// Wraps the body in a declaration without an encoding and a tv root. The body goes in unescaped,
// so tests can place damaged markup inside an otherwise sound document.
std::string feed(std::string_view body) { return "<?xml version=\"1.0\"?>\n<tv>\n" + std::string(body) + "\n</tv>\n"; }

// Channel and title are inserted as given, without escaping; the tests with a stray '<' or '&'
// rely on that.
std::string programme(std::string_view channel, std::string_view title, int n = 0) {
  // The remainder keeps the hour at two digits for n from 0 up: n = 3 gives 13, n = 12 gives 12.
  // The default n = 0 gives a programme from 10:00 to 10:30.
  std::string hour = std::to_string(10 + n % 10);
  return "<programme start=\"20240101" + hour + "0000 +0000\" stop=\"20240101" + hour + "3000 +0000\" channel=\"" +
         std::string(channel) + "\"><title>" + std::string(title) + "</title></programme>\n";
}

// `count` programmes, the i-th on channel a when i % every == 0, else on b.
std::string many_programmes(std::size_t count, std::size_t every = 1) {
  std::string body;
  // One programme takes 97 bytes, so 120 each avoids regrowing the string in the runs with
  // hundreds of thousands of them.
  body.reserve(count * 120);
  // With every = 1 the remainder is 0 for each i and all programmes go to channel a; with every =
  // 2 they alternate, starting with a.
  for (std::size_t i = 0; i < count; ++i)
    body += "<programme start=\"20240101120000\" stop=\"20240101130000\" channel=\"" +
            std::string(i % every == 0 ? "a" : "b") + "\"><title>T</title></programme>\n";
  return feed(body);
}

// Compares just the start of a line, so a test can pin the stable part of a message and leave the
// rest open.
bool has_line_starting(const std::vector<std::string>& log, std::string_view prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(XmltvParserTest, MatchedProgrammeBecomesUtcRow) {
  ParseRun run = parse(feed(R"(<programme start="20240101120000 +0100" stop="20240101130000 +0100" channel="one_tv">
      <title lang="en">News</title><sub-title>Late</sub-title><desc>About the day.</desc></programme>)"),
                  {{"one_tv", "s_1", ""}});
  // The streamed `*run.outcome.error` is evaluated only when the assertion fails, which is exactly
  // when the optional holds a message. The same pattern is used throughout.
  ASSERT_FALSE(run.outcome.error) << *run.outcome.error;
  auto rows = run.rows();
  // An ASSERT, because the lines below index into rows and must not run on an empty vector.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].stream_id, "s_1");
  // The feed says 12:00 at +0100, so the offset is subtracted to give 11:00 UTC, written with
  // milliseconds and a Z.
  EXPECT_EQ(rows[0].start, "2024-01-01T11:00:00.000Z");
  EXPECT_EQ(rows[0].end, "2024-01-01T12:00:00.000Z");
  EXPECT_EQ(rows[0].title, "News");
  EXPECT_EQ(rows[0].subtitle, "Late");
  EXPECT_EQ(rows[0].description, "About the day.");
  EXPECT_EQ(run.outcome.total_programs, 1u);
  EXPECT_EQ(run.outcome.matched_programs, 1u);
  EXPECT_TRUE(has_line_starting(run.log, "[EPG] Parser finished: 1 programs, 1 matched, 0 unmatched channels, 1 matched channels"));
}

// Separates four counts that are easy to mix up. Six programmes are read, one matches, and that
// one yields two rows because two streams are mapped to its channel.
TEST(XmltvParserTest, CountsMatchesAndUnmatchedChannels) {
  std::string body = programme("two", "A") + programme("x_tv", "B") + programme("x_tv", "C") +
                     programme("x_tv", "D") + programme("y_tv", "E") + "<programme><title>F</title></programme>";
  ParseRun run = parse(feed(body), {{"two", "s2", ""}, {"two", "s1", ""}});
  EXPECT_EQ(run.outcome.total_programs, 6u);
  EXPECT_EQ(run.outcome.matched_programs, 1u);
  // One feed channel matched, yet 2 is expected: the streams s1 and s2 count separately here.
  EXPECT_EQ(run.outcome.matched_channels, 2u);
  EXPECT_EQ(run.outcome.unmatched_channels, 3u);  // x_tv, y_tv and the empty id
  auto rows = run.rows();
  ASSERT_EQ(rows.size(), 2u);
  // s2 was mapped first but s1 comes out first, so the rows of one programme do not follow the
  // order of the mappings.
  EXPECT_EQ(rows[0].stream_id, "s1");
  EXPECT_EQ(rows[1].stream_id, "s2");
  EXPECT_EQ(rows[0].title, "A");
  EXPECT_EQ(rows[1].start, rows[0].start);
}

TEST(XmltvParserTest, BatchesOfTwentyFiveThousand) {
  struct Case {
    std::size_t programmes;
    std::vector<std::size_t> batch_sizes;
  };
  // A batch goes out when it holds 25,000 rows and the remainder follows at the end. An exact
  // multiple must not add an empty batch, and a guide without programmes must not call the sink at
  // all.
  const Case cases[] = {{60'000, {25'000, 25'000, 10'000}}, {25'000, {25'000}}, {0, {}}};
  for (const auto& c : cases) {
    ParseRun run = parse(many_programmes(c.programmes), {{"a", "s", ""}});
    std::vector<std::size_t> sizes;
    for (const auto& b : run.batches) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.batch_sizes) << c.programmes;
    EXPECT_EQ(run.outcome.matched_programs, c.programmes);
  }
}

TEST(XmltvParserTest, ProgressEveryHundredTwentyFiveThousand) {
  // Half of the programmes match. After 125,000 of them the even indexes 0 to 124,998 have
  // matched, which is 62,500. The last 10,000 bring no closing report.
  ParseRun run = parse(many_programmes(260'000, 2), {{"a", "s", ""}});
  using Point = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(run.progress, (std::vector<Point>{{125'000, 62'500}, {250'000, 125'000}}));
  EXPECT_TRUE(parse(many_programmes(100'000), {{"a", "s", ""}}).progress.empty());
}

// A refusal ends the run at once: the full batch goes out at programme 25,000 and the other 35,000
// are not counted. It is no error, and the refusing sink is not called again for a final flush.
TEST(XmltvParserTest, SinkThatRefusesStopsTheRun) {
  ParseRun run = parse(many_programmes(60'000), {{"a", "s", ""}}, {.refuse_at_call = 1});
  ASSERT_EQ(run.batches.size(), 1u);
  EXPECT_EQ(run.batches[0].size(), 25'000u);
  EXPECT_EQ(run.outcome.total_programs, 25'000u);
  EXPECT_EQ(run.outcome.matched_programs, 25'000u);
  EXPECT_FALSE(run.outcome.error);
  EXPECT_TRUE(has_line_starting(run.log, "Batch sink stopped, stopping parser"));
}

// The first display name that is not blank wins, and so does the first icon that has a src. A
// channel with blank names or without an id is left out, and a channel nested in another gets no
// entry of its own. With no mappings given, channels are still collected.
TEST(XmltvParserTest, ChannelsDisplayNamesAndIcons) {
  ParseRun run = parse(feed(R"(
    <channel id="one"><display-name> </display-name><display-name>One</display-name><display-name>Uno</display-name>
      <icon src="a.png"/><icon src="b.png"/></channel>
    <channel id="two"><icon/><icon src="b.png"></icon><display-name>
        Two &amp; Co </display-name></channel>
    <channel id="empty"><display-name>  </display-name></channel>
    <channel><display-name>No id</display-name></channel>
    <channel id="three"><display-name>Three</display-name><channel id="inner"/></channel>)"),
                  {});
  ASSERT_FALSE(run.outcome.error) << *run.outcome.error;
  const auto& ch = run.outcome.channels;
  ASSERT_EQ(ch.size(), 3u);
  EXPECT_EQ(ch[0].id, "one");
  EXPECT_EQ(ch[0].display_name, "One");
  EXPECT_EQ(ch[0].icon_url, "a.png");
  EXPECT_EQ(ch[1].id, "two");
  // Line break and indentation around the name are trimmed and the entity is decoded.
  EXPECT_EQ(ch[1].display_name, "Two & Co");
  EXPECT_EQ(ch[1].icon_url, "b.png");
  EXPECT_EQ(ch[2].id, "three");
  EXPECT_FALSE(ch[2].icon_url);
  EXPECT_TRUE(run.batches.empty());
  EXPECT_EQ(run.outcome.total_programs, 0u);
}

// One programme on channel c, its title element written as given.
struct TitleCase {
  // The complete element markup, so a case can repeat the title, prefix it or nest other elements
  // in it.
  std::string title_xml;
  std::string expected;
};

TEST(XmltvParserTest, ProgrammeTexts) {
  // Markup splits a title into runs of text. Each plain run is trimmed and CDATA is kept as it
  // stands, so "Tom <!-- c --> Jerry" becomes "TomJerry", while "A <![CDATA[ B ]]> C" keeps the
  // inner spaces. A repeated title replaces the first. Literals with a \0 need the s suffix, or
  // they would end at that byte; some are split in two so that a hex escape does not swallow the
  // next letter.
  const TitleCase cases[] = {
      {"<title>First</title><title>Second</title>", "Second"},
      {"<title></title>", ""},
      {"<title>Tom &amp; Jerry &lt;&gt;&quot;&apos;</title>", "Tom & Jerry <>\"'"},
      {"<title>&#65;&#x42;&#x1F600;</title>", "AB\U0001F600"},
      {"<title>a&nbsp;b</title>", "a&nbsp;b"},  // unknown entity: kept as written
      {"<title>&#0;</title>", ""},              // a character XML forbids
      {"<title>ok <!--x--> &bogus;</title>", "ok&bogus;"},
      // A '&' that starts no reference is text.
      {"<title>Tom & Jerry</title>", "Tom & Jerry"},
      {"<title>AT&T &amp; more &#x41;&#66;</title>", "AT&T & more AB"},
      {"<title>&unknown; &amp &#; &#x; &#12a; &</title>", "&unknown; &amp &#; &#x; &#12a; &"},
      {"<title>a &lt;b&gt; &amp;amp;</title>", "a <b> &amp;"},
      // Control characters are dropped, tab, line feed and carriage return kept.
      {"<title>\x01News\x02 at\x0B ten\x1F</title>", "News at ten"},
      {"<title>a\0b\x0C\x0E\x08" "c</title>"s, "abc"},
      {"<title>a\tb&#1;c&#9;d&#x1B;\r\ne</title>", "a\tbc\td\r\ne"},
      {"<title><![CDATA[a\x01" "b\0c\td]]></title>"s, "abc\td"},
      {"<title>caf\xC3\xA9\x07 \x10" "cr\xC3\xA8me</title>", "caf\xC3\xA9 cr\xC3\xA8me"},
      {"<title><![CDATA[a & <b> &amp;]]></title>", "a & <b> &amp;"},
      {"<title> <![CDATA[ spaced ]]> </title>", " spaced "},
      {"<title>Tom <!-- c --> Jerry</title>", "TomJerry"},
      {"<title>A <![CDATA[ B ]]> C</title>", "A B C"},
      {"<title>\n  Two\n  lines\n</title>", "Two\n  lines"},
      {"<title>caf\xC3\xA9</title>", "caf\xC3\xA9"},
      {"<title>bad \xC3 byte</title>", ""},     // not UTF-8: skipped whole
      {"<title><![CDATA[bad \xC3 byte]]></title>", "bad \xEF\xBF\xBD byte"},
      {"<title>x<b>y</b>z</title>", "xyz"},
      {"<tv:title>Prefixed</tv:title>", "Prefixed"},
  };
  for (const auto& c : cases) {
    // The programme has no start or stop and in some cases ends up with an empty title; a row is
    // expected all the same.
    std::string xml = feed(std::string("<programme channel=\"c\">") + c.title_xml + "</programme>");
    ParseRun run = parse(xml, {{"c", "s", ""}});
    // The title XML is streamed so that a failure names its case, as the loop shares one
    // assertion.
    ASSERT_EQ(run.rows().size(), 1u) << c.title_xml;
    EXPECT_EQ(run.rows()[0].title, c.expected) << c.title_xml;
    EXPECT_FALSE(run.outcome.error) << c.title_xml;
  }
}

TEST(XmltvParserTest, ProgrammeElementEdgeCases) {
  // Seven programme elements give five rows. The self-closed one and the outer one of the nested
  // pair yield nothing and are not counted, while the inner one is kept. The raw string is
  // interrupted near the end because a raw literal cannot express the byte 0xC3 as an escape.
  ParseRun run = parse(feed(R"(
    <tv:programme start="20240101100000" channel="c"><title>Prefixed</title></tv:programme>
    <programme start="20240101110000" channel="c"/>
    <programme start="20240101120000" start="20240101230000" channel="c"><title>Two starts</title></programme>
    <programme start="20240101130000" channel="c"><title>Dropped</title>
      <programme start="20240101140000" channel="c"><title>Inner</title></programme>
    </programme>
    <programme start=20240101150000 stop='20240101160000' channel="c"><title>Unquoted</title></programme>
    <programme start="2024)" "\xC3" R"(" channel="c"><title>Bad value</title></programme>)"),
                  {{"c", "s", ""}});
  ASSERT_FALSE(run.outcome.error) << *run.outcome.error;
  auto rows = run.rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(run.outcome.total_programs, 5u);
  EXPECT_EQ(rows[0].title, "Prefixed");
  EXPECT_EQ(rows[1].title, "Two starts");
  // Of two start attributes the first counts: 12:00, not 23:00.
  EXPECT_EQ(rows[1].start, "2024-01-01T12:00:00.000Z");
  EXPECT_EQ(rows[2].title, "Inner");
  // The unquoted start is read as absent, but the parser recovers in time to read the stop
  // attribute after it.
  EXPECT_EQ(rows[3].start, "");
  EXPECT_EQ(rows[3].end, "2024-01-01T16:00:00.000Z");
  // A value that is not valid UTF-8 is dropped and the programme kept with no start. A readable
  // string that is no time is treated differently, see
  // ProgrammesWithUnreadableTimesAreSkippedAndCounted.
  EXPECT_EQ(rows[4].start, "");
  EXPECT_FALSE(rows[0].subtitle);
  EXPECT_FALSE(rows[0].description);
}

// Names are tied to streams when the first programme arrives. "BBC One" is known by then and b1
// maps to s3; "Late TV" is declared later, so the programme on zz9 finds no stream even though its
// channel element precedes it.
TEST(XmltvParserTest, DisplayNamesMatchOnlyBeforeTheFirstProgramme) {
  std::string xml = feed(R"(
    <channel id="b1"><display-name>BBC One</display-name></channel>
    <programme channel="b1"><title>A</title></programme>
    <channel id="zz9"><display-name>Late TV</display-name></channel>
    <programme channel="zz9"><title>B</title></programme>)");
  std::vector<ChannelMapping> mappings = {{"", "s3", "BBC One"}, {"", "s4", "Late TV"}};
  ParseRun advanced = parse(xml, mappings, {.advanced = true});
  auto rows = advanced.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].stream_id, "s3");
  EXPECT_EQ(rows[0].title, "A");
  // Without the advanced flag the same names match nothing.
  EXPECT_TRUE(parse(xml, mappings).rows().empty());
}

TEST(XmltvParserTest, DeclaredSingleByteEncodingsAreDecoded) {
  // The label ISO-8859-1 is read as windows-1252, so bytes 0x93 and 0x94 become curly quotes under
  // both. Under ISO-8859-15 they stay the control characters U+0093 and U+0094, which the filter
  // for control characters lets through.
  const std::pair<const char*, const char*> cases[] = {
      {"ISO-8859-1", "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"windows-1252", "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"ISO-8859-15", "Caf\xC3\xA9 \xC2\x93quoted\xC2\x94"},
  };
  for (const auto& [label, expected] : cases) {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + label +
                      "\"?><tv><channel id=\"c\"><display-name>Ch\xE2teau</display-name></channel>"
                      "<programme channel=\"c\"><title>Caf\xE9 \x93quoted\x94</title></programme></tv>";
    ParseRun run = parse(xml, {{"c", "s", ""}});
    ASSERT_EQ(run.rows().size(), 1u) << label;
    EXPECT_EQ(run.rows()[0].title, expected) << label;
    ASSERT_EQ(run.outcome.channels.size(), 1u) << label;
    EXPECT_EQ(run.outcome.channels[0].display_name, "Ch\xC3\xA2teau") << label;
  }
}

TEST(XmltvParserTest, EveryCutPositionGivesTheSameResult) {
  // Packs in the constructs a read boundary could break: a byte order mark, characters of two to
  // four bytes, a comment with dashes and '>', references, a CDATA section full of ']' and a '>'
  // inside a quoted attribute.
  std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                    "<tv generator-info-name=\"x\">\n"
                    "<channel id=\"c\"><display-name>Ch\xC3\xA2teau \xF0\x9F\x93\xBA</display-name>"
                    "<icon src=\"i.png\"/></channel>\n"
                    "<!-- a comment with -- dashes and > signs -->\n"
                    "<programme start=\"20240101120000 +0100\" stop=\"20240101130000 +0100\" channel=\"c\">"
                    "<title>Tom &amp; Jerry \xE2\x82\xAC</title>"
                    "<desc><![CDATA[a ]] b ]]]> and &#x20AC; more</desc></programme>\n"
                    "<programme channel=\"c\"><title attr='a>b'>Second</title></programme>\n"
                    "</tv>\n";
  // The uncut run is the yardstick for the others. It is checked against literal values first, so
  // the comparison cannot pass on results that are equally wrong.
  ParseRun whole = parse(xml, {{"c", "s", ""}});
  ASSERT_FALSE(whole.outcome.error) << *whole.outcome.error;
  auto expected = whole.rows();
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[0].title, "Tom & Jerry \xE2\x82\xAC");
  // CDATA ends at the first "]]>", which leaves "a ]] b ]". The text after it is a run of its own
  // and loses its leading space, hence "]and".
  EXPECT_EQ(expected[0].description, "a ]] b ]and \xE2\x82\xAC more");
  EXPECT_EQ(expected[1].title, "Second");
  ASSERT_EQ(whole.outcome.channels.size(), 1u);
  EXPECT_EQ(whole.outcome.channels[0].display_name, "Ch\xC3\xA2teau \xF0\x9F\x93\xBA");

  // A lambda returning void, so a failed ASSERT leaves this one check and the loop goes on to the
  // next cut. `what` names the cut that failed.
  auto same = [&](const ParseRun& run, const std::string& what) {
    ASSERT_FALSE(run.outcome.error) << what << ": " << *run.outcome.error;
    auto rows = run.rows();
    ASSERT_EQ(rows.size(), expected.size()) << what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].title, expected[i].title) << what;
      EXPECT_EQ(rows[i].description, expected[i].description) << what;
      EXPECT_EQ(rows[i].start, expected[i].start) << what;
    }
    ASSERT_EQ(run.outcome.channels.size(), 1u) << what;
    EXPECT_EQ(run.outcome.channels[0].display_name, whole.outcome.channels[0].display_name) << what;
    EXPECT_EQ(run.outcome.channels[0].icon_url, "i.png") << what;
  };
  // Two pieces, split after each byte in turn. Starting at 0 would give an empty first read, which
  // means end of input.
  for (std::size_t cut = 1; cut < xml.size(); ++cut)
    same(parse(xml, {{"c", "s", ""}}, {.pieces = {cut, xml.size()}}), "cut at " + std::to_string(cut));
  // Small equal pieces put several boundaries inside one token, which a single cut cannot do; at
  // size 1 each byte arrives alone.
  for (std::size_t size = 1; size <= 7; ++size)
    same(parse(xml, {{"c", "s", ""}}, {.pieces = {size}}), "pieces of " + std::to_string(size));
}

TEST(XmltvParserTest, BrokenDocumentsStopWithTheirError) {
  const std::string good = programme("c", "Kept");
  struct Case {
    std::string xml;
    const char* message_part;
  };
  // In these cases no further programme or channel follows the damage, unlike the ones in
  // DamagedMarkupIsSkippedToTheNextProgrammeOrChannel, where the parser has a place to resume. The
  // 70,000-byte attribute goes past the limit of 65,536 for a tag.
  const Case cases[] = {
      {"<tv>" + good + "<programme channel=\"c\"><title>Cut", "`<title>` is not closed"},
      {"<tv>" + good + "<programme channel=\"c\"", "inside a tag"},
      {"<tv>" + good + "<!-- never closed", "inside a comment"},
      {"<tv>" + good + "<programme channel=\"c\"><title>x</titel></programme></tv>", "expected `</title>`"},
      {"<tv>" + good + "</tv></tv>", "closes no element"},
      {"<tv>" + good + "<programme channel=\"c\" title=\"" + std::string(70'000, 'x') + "\"/></tv>",
       "longer than 65536"},
      {"<tv>" + good + "< programme/></tv>", "malformed start tag"},
      {"", "no root element"},
  };
  for (const auto& c : cases) {
    ParseRun run = parse(c.xml, {{"c", "s", ""}});
    ASSERT_TRUE(run.outcome.error) << c.xml.substr(0, 80);
    EXPECT_NE(run.outcome.error->find(c.message_part), std::string::npos) << *run.outcome.error;
    EXPECT_TRUE(has_line_starting(run.log, "XML parse error: ")) << c.message_part;
    // All cases but the empty document start with a sound programme. It must still reach the sink,
    // and the broken one after it must not be counted.
    if (!c.xml.empty()) {
      ASSERT_EQ(run.rows().size(), 1u) << c.message_part;
      EXPECT_EQ(run.rows()[0].title, "Kept");
      EXPECT_EQ(run.outcome.total_programs, 1u);
    }
  }
}

TEST(XmltvParserTest, NoEntityExpansionFromTheDocumentType) {
  // The declarations sit between brackets and contain '>' themselves, so the document type has to
  // be skipped up to its real end and not to the first '>'. Neither the internal nor the external
  // entity may leave a trace in the texts.
  ParseRun run = parse(R"(<?xml version="1.0"?>
<!DOCTYPE tv [ <!ENTITY boom "BOOM"> <!ENTITY ext SYSTEM "file:///etc/passwd"> ]>
<tv><programme channel="c"><title>&boom;</title><desc>&ext;</desc></programme></tv>)",
                  {{"c", "s", ""}});
  ASSERT_FALSE(run.outcome.error) << *run.outcome.error;
  ASSERT_EQ(run.rows().size(), 1u);
  // Not expanded: kept as written, as any unknown entity is.
  EXPECT_EQ(run.rows()[0].title, "&boom;");
  EXPECT_EQ(run.rows()[0].description, "&ext;");
}

TEST(XmltvParserTest, OversizedTextIsTruncatedOnACharacterBoundary) {
  // Ends a little over 1 MiB, so both texts exceed the limit for one text by at least 100 bytes.
  std::string big;
  while (big.size() < (std::size_t{1} << 20) + 100) big += "\xE2\x82\xAC";  // three-byte characters
  // Reads of 4096 bytes are not a multiple of three, so many of them end inside a character. The
  // title starts with a one-byte '&', which shifts its characters against the limit by one.
  ParseRun run = parse(feed("<programme channel=\"c\"><desc>" + big + "</desc><title>&amp;" + big +
                       "</title></programme>"),
                  {{"c", "s", ""}}, {.pieces = {4096}});
  ASSERT_FALSE(run.outcome.error) << *run.outcome.error;
  auto rows = run.rows();
  ASSERT_EQ(rows.size(), 1u);
  const ProgramRow& row = rows[0];
  ASSERT_TRUE(row.description);
  EXPECT_LE(row.description->size(), std::size_t{1} << 20);
  // 1 MiB is 1,048,576 bytes, one more than a multiple of three. Cutting between characters
  // therefore leaves 1,048,575 bytes, and these three checks together admit no other size.
  EXPECT_GT(row.description->size(), (std::size_t{1} << 20) - 3);
  EXPECT_EQ(row.description->size() % 3, 0u);
  EXPECT_EQ(row.title.substr(0, 4), "&\xE2\x82\xAC");
}

TEST(XmltvParserTest, HeldBytesAreBounded) {
  // 20,000 rows stay below the batch size of 25,000, so none are handed over early and they pile
  // up until the 1 MiB limit is met.
  ParseRun run = parse(many_programmes(20'000), {{"a", "s", ""}}, {.max_held_bytes = 1 << 20});
  ASSERT_TRUE(run.outcome.error);
  EXPECT_NE(run.outcome.error->find("bytes of channels and programme rows"), std::string::npos);
  EXPECT_LT(run.outcome.total_programs, 20'000u);
  ASSERT_EQ(run.batches.size(), 1u);  // what was parsed still reaches the sink
}

using testing::gzip;

TEST(XmltvParserTest, GzipFeedsAreDetectedAndChecked) {
  std::string xml = many_programmes(3'000);
  // Two members, as written by tools that append to a .gz file.
  std::string gz = gzip(xml.substr(0, 1000)) + gzip(xml.substr(1000));
  struct Case {
    std::string bytes;
    std::vector<std::size_t> pieces;
    bool whole;
  };
  // One-byte reads split even the gzip signature. Cutting four bytes removes the length field at
  // the very end: all the data is there, but the feed must still count as incomplete. The last
  // case keeps ten bytes of header and follows them with filler that does not inflate.
  const Case cases[] = {
      {gz, {}, true},
      {gz, {1}, true},
      {gz, {777}, true},
      {gz.substr(0, gz.size() / 2), {}, false},
      {gz.substr(0, gz.size() - 4), {}, false},
      {gz.substr(0, 10) + std::string(100, 'x'), {}, false},
  };
  for (const auto& c : cases) {
    PieceReader pieces(c.bytes, c.pieces);
    GzipAutoReader reader(pieces);
    std::uint64_t rows = 0;
    auto outcome = parse_xmltv_stream(
        reader, build_channel_lookup({{"a", "s", ""}}), false,
        [&](ProgramBatch b) {
          rows += b.size();
          return true;
        },
        {});
    EXPECT_TRUE(reader.is_gzip());
    EXPECT_EQ(!outcome.error, c.whole) << (outcome.error ? *outcome.error : "no error");
    if (c.whole) {
      EXPECT_EQ(rows, 3'000u);
    }
    // Holds for broken feeds as well: the rows parsed before the failure are handed over and match
    // the count.
    EXPECT_EQ(rows, outcome.matched_programs);
  }
  PieceReader plain(xml, {1});
  GzipAutoReader passthrough(plain);
  // Neither a sink nor a progress callback is given, and matches are counted nonetheless.
  auto outcome = parse_xmltv_stream(passthrough, build_channel_lookup({{"a", "s", ""}}), false, {}, {});
  EXPECT_FALSE(passthrough.is_gzip());
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.matched_programs, 3'000u);
}

TEST(XmltvParserTest, MultiSourceParse) {
  std::string xml = feed(R"(
    <channel id="bbc.one"><display-name>BBC One</display-name></channel>
    <programme start="20240101120000 +0100" channel="bbc.one"><title>A</title></programme>
    <programme start="20240101130000 +0100" channel="shared"><title>B</title></programme>
    <programme channel="nobody"><title>C</title></programme>)");
  std::vector<SourceLookup> sources;
  // The last field switches on display name matching per source, so "BBC One" finds s1_bbc but not
  // s2_bbc. The id src2 appears twice on purpose: both entries must feed one result.
  sources.push_back({"src1", build_channel_lookup({{"", "s1_bbc", "BBC One"}, {"shared", "s1_sh", ""}}), true});
  sources.push_back({"src2", build_channel_lookup({{"", "s2_bbc", "BBC One"}, {"shared", "s2_sh", ""}}), false});
  sources.push_back({"src2", build_channel_lookup({{"shared", "s2_other", ""}}), false});

  std::vector<std::pair<std::string, ProgramBatch>> batches;
  std::vector<ProgramRow> seen;
  std::vector<std::pair<std::string, std::string>> matches;
  PieceReader reader(xml, {5});
  auto outcome = parse_xmltv_multi(
      reader, std::move(sources),
      [&](const std::string& id, ProgramBatch b) {
        batches.emplace_back(id, std::move(b));
        return true;
      },
      {}, [&](const ProgramRow& row) { seen.push_back(row); },
      [&](const std::string& stream, const std::string& channel) { matches.emplace_back(stream, channel); });
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.total_programs, 3u);
  ASSERT_EQ(seen.size(), 3u);
  // The row hook sees all three programmes, including the one no source wants. Its rows carry the
  // feed's channel id in place of a stream id and keep the feed's own offset in the time.
  EXPECT_EQ(seen[0].stream_id, "bbc.one");
  EXPECT_EQ(seen[0].start, "2024-01-01T12:00:00+01:00");

  ASSERT_EQ(outcome.per_source.size(), 2u);
  EXPECT_EQ(outcome.per_source.at("src1").matched_programs, 2u);
  EXPECT_EQ(outcome.per_source.at("src1").matched_streams, (std::unordered_set<std::string>{"s1_bbc", "s1_sh"}));
  // A single programme on "shared" counts twice for src2, once for each of its two entries.
  EXPECT_EQ(outcome.per_source.at("src2").matched_programs, 2u);
  EXPECT_EQ(outcome.per_source.at("src2").matched_streams, (std::unordered_set<std::string>{"s2_sh", "s2_other"}));
  EXPECT_EQ(matches.size(), 4u);
  EXPECT_EQ(matches[0], (std::pair<std::string, std::string>{"s1_bbc", "bbc.one"}));

  // One batch per source id, not per entry: the two src2 entries share theirs.
  ASSERT_EQ(batches.size(), 2u);
  for (const auto& [id, batch] : batches) {
    ASSERT_EQ(batch.size(), 2u) << id;
    // The first row for src1 is the BBC programme, 12:00 at +0100; the first for src2 is the
    // shared one, 13:00 at +0100.
    EXPECT_EQ(batch[0].start, id == "src1" ? "2024-01-01T11:00:00.000Z" : "2024-01-01T12:00:00.000Z");
    for (const auto& row : batch) EXPECT_TRUE(row.stream_id.starts_with(id == "src1" ? "s1_" : "s2_"));
  }
}

// Both sources match all programmes. At number 25,000 the batch of "one" fills and is refused
// before "two" gets its row for that programme. The run stops there, and the 24,999 rows held for
// "two" are still handed over.
TEST(XmltvParserTest, MultiSourceSinkRefusalStillHandsOverOtherSources) {
  std::vector<SourceLookup> sources;
  sources.push_back({"one", build_channel_lookup({{"a", "s1", ""}}), false});
  sources.push_back({"two", build_channel_lookup({{"a", "s2", ""}}), false});
  std::string xml = many_programmes(30'000);
  PieceReader reader(xml, {});
  std::vector<std::pair<std::string, std::size_t>> calls;
  std::vector<std::string> log;
  XmltvParseOptions options;
  options.log = [&](ParserLogLevel, const std::string& line) { log.push_back(line); };
  auto outcome = parse_xmltv_multi(
      reader, std::move(sources),
      [&](const std::string& id, ProgramBatch b) {
        calls.emplace_back(id, b.size());
        return id != "one";
      },
      {}, {}, {}, options);
  EXPECT_EQ(outcome.total_programs, 25'000u);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::size_t>>{{"one", 25'000}, {"two", 24'999}}));
  EXPECT_TRUE(has_line_starting(log, "Batch sink stopped for source one, stopping parser"));
}

// UTF-16 bytes of a text the compiler encoded, as a feed would hold them.
std::string utf16(std::u16string_view text, bool big_endian, bool mark) {
  std::string out;
  auto put = [&](char16_t unit) {
    char hi = static_cast<char>(unit >> 8);
    char lo = static_cast<char>(unit & 0xFF);
    // 0x041F becomes 04 1F in big-endian order and 1F 04 in little-endian order.
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  };
  if (mark) put(0xFEFF);
  for (char16_t unit : text) put(unit);
  return out;
}

struct EncodedFeed {
  std::string name;
  std::string xml;
  std::string title;         // as UTF-8
  std::string display_name;  // as UTF-8
};

// Title and name must already be bytes of the encoding named by the label; nothing is converted
// here. The " &amp; more" at the end makes the parser find a reference and the closing tag after
// the encoded text.
std::string declared(std::string_view label, std::string_view title, std::string_view name) {
  return "<?xml version=\"1.0\" encoding=\"" + std::string(label) + "\"?>\n<tv><channel id=\"c\"><display-name>" +
         std::string(name) + "</display-name></channel><programme channel=\"c\"><title>" + std::string(title) +
         " &amp; more</title></programme></tv>\n";
}

std::vector<EncodedFeed> encoded_feeds() {
  // The emoji lies outside the basic plane and takes two UTF-16 units, so a cut can fall between
  // them as well as inside one.
  const std::u16string wide =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tv><channel id=\"c\"><display-name>\u041F\u0435\u0440\u0432\u044B\u0439"
      u"</display-name></channel><programme channel=\"c\"><title>\u041D\u043E\u0432\u043E\u0441\u0442\u0438 \U0001F4FA"
      u" &amp; more</title></programme></tv>\n";
  const std::string novosti = "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8";
  const std::string pervyi = "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9";
  // In the Shift_JIS text the second byte of some characters is an ASCII value, such as 'j' or
  // '[', so pairs must stay together across reads. UTF-16 without a mark has to be recognised from
  // the bytes themselves. A UTF-16 label that can be read byte by byte cannot be true, and the
  // text is then taken as UTF-8.
  return {
      {"windows-1251", declared("windows-1251", "\xCD\xEE\xE2\xEE\xF1\xF2\xE8", "\xCF\xE5\xF0\xE2\xFB\xE9"),
       novosti + " & more", pervyi},
      {"ISO-8859-2", declared("ISO-8859-2", "\xA3\xF3" "d\xBC", "\xA3\xF3" "d\xBC"),
       "\xC5\x81\xC3\xB3" "d\xC5\xBA & more", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {"Shift_JIS", declared("Shift_JIS", "\x83j\x83\x85\x81[\x83X", "\x83j\x83\x85\x81[\x83X"),
       "\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xB9 & more", "\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xB9"},
      {"UTF-16LE with a mark", utf16(wide, false, true), novosti + " \xF0\x9F\x93\xBA & more", pervyi},
      {"UTF-16BE without a mark", utf16(wide, true, false), novosti + " \xF0\x9F\x93\xBA & more", pervyi},
      // Said to be UTF-16 but written in UTF-8, as some tools do.
      {"UTF-16 label on UTF-8", declared("UTF-16", novosti, pervyi), novosti + " & more", pervyi},
      {"windows-1252", declared("windows-1252", "Caf\xE9", "Caf\xE9"), "Caf\xC3\xA9 & more", "Caf\xC3\xA9"},
      {"no declaration", "<tv><channel id=\"c\"><display-name>" + pervyi +
                             "</display-name></channel><programme channel=\"c\"><title>" + novosti +
                             " &amp; more</title></programme></tv>",
       novosti + " & more", pervyi},
  };
}

TEST(XmltvParserTest, DeclaredEncodingsAreDecodedWhereverTheReadsAreCut) {
  // Inside this loop `feed` is the table entry and hides the helper function of that name.
  for (const EncodedFeed& feed : encoded_feeds()) {
    auto check = [&](const ParseRun& run, const std::string& how) {
      ASSERT_FALSE(run.outcome.error) << feed.name << how << ": " << *run.outcome.error;
      ASSERT_EQ(run.rows().size(), 1u) << feed.name << how;
      EXPECT_EQ(run.rows()[0].title, feed.title) << feed.name << how;
      ASSERT_EQ(run.outcome.channels.size(), 1u) << feed.name << how;
      EXPECT_EQ(run.outcome.channels[0].display_name, feed.display_name) << feed.name << how;
    };
    check(parse(feed.xml, {{"c", "s", ""}}), "");
    for (std::size_t cut = 1; cut < feed.xml.size(); ++cut)
      check(parse(feed.xml, {{"c", "s", ""}}, {.pieces = {cut, feed.xml.size()}}), " cut at " + std::to_string(cut));
    for (std::size_t size = 1; size <= 5; ++size)
      check(parse(feed.xml, {{"c", "s", ""}}, {.pieces = {size}}), " pieces of " + std::to_string(size));
  }
}

TEST(XmltvParserTest, UnknownEncodingIsRefusedByName) {
  // Names must match as a whole: a known name with a suffix is refused too and not read as plain
  // UTF-8. The message quotes the label unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"x-foo", "The guide's encoding \"x-foo\" is not supported"},
      {"UTF-8//TRANSLIT", "The guide's encoding \"UTF-8//TRANSLIT\" is not supported"},
      {"../../tmp/gconv", "The guide's encoding \"../../tmp/gconv\" is not supported"},
  };
  for (const auto& [label, message] : cases) {
    ParseRun run = parse(declared(label, "News", "One"), {{"c", "s", ""}});
    ASSERT_TRUE(run.outcome.error) << label;
    EXPECT_EQ(*run.outcome.error, message);
    // The refusal comes before any content, so neither the channel nor the programme gets through.
    EXPECT_TRUE(run.rows().empty()) << label;
    EXPECT_TRUE(run.outcome.channels.empty()) << label;
  }
}

// Each undecodable unit costs one U+FFFD and the text around it survives, whereas a plain run of
// invalid UTF-8 in ProgrammeTexts is dropped whole.
TEST(XmltvParserTest, BytesAnEncodingDoesNotHaveBecomeReplacementCharacters) {
  // 0x98 is unassigned in windows-1251; a lone high surrogate in UTF-16.
  ParseRun cyrillic = parse(declared("windows-1251", "a\x98" "b", "One"), {{"c", "s", ""}});
  ASSERT_EQ(cyrillic.rows().size(), 1u);
  EXPECT_EQ(cyrillic.rows()[0].title, "a\xEF\xBF\xBD" "b & more");
  std::u16string wide = u"<tv><programme channel=\"c\"><title>a";
  wide += char16_t{0xD800};
  wide += u"b</title></programme></tv>";
  ParseRun utf16_run = parse(utf16(wide, false, true), {{"c", "s", ""}}, {.pieces = {3}});
  ASSERT_EQ(utf16_run.rows().size(), 1u);
  EXPECT_EQ(utf16_run.rows()[0].title, "a\xEF\xBF\xBD" "b");
}

// The ampersand rule for text applies to attribute values too. The channel id has to come out as
// "AT&T" or the mapping would not match, and the icon address mixes a bare '&' with an escaped
// one; both end up as '&'.
TEST(XmltvParserTest, StrayAmpersandsInAttributesAreKept) {
  ParseRun run = parse(feed(R"(<channel id="AT&T"><display-name>AT&T Sports</display-name>
      <icon src="http://logos.test/l.png?a=1&b=2&amp;c=3"/></channel>
      <programme channel="AT&T"><title>Tom & Jerry</title></programme>)"),
                       {{"AT&T", "s", ""}});
  ASSERT_FALSE(run.outcome.error) << *run.outcome.error;
  ASSERT_EQ(run.outcome.channels.size(), 1u);
  EXPECT_EQ(run.outcome.channels[0].id, "AT&T");
  EXPECT_EQ(run.outcome.channels[0].display_name, "AT&T Sports");
  EXPECT_EQ(run.outcome.channels[0].icon_url, "http://logos.test/l.png?a=1&b=2&c=3");
  ASSERT_EQ(run.rows().size(), 1u);
  EXPECT_EQ(run.rows()[0].title, "Tom & Jerry");
}

std::vector<std::string> titles(const ParseRun& run) {
  std::vector<std::string> out;
  for (const ProgramRow& row : run.rows()) out.push_back(row.title);
  return out;
}

// Damage costs the entry it sits in, even if its title was readable, and parsing resumes at the
// next programme or channel start tag. That may be inside the broken entry, as with the channel
// after "cut <".
TEST(XmltvParserTest, DamagedMarkupIsSkippedToTheNextProgrammeOrChannel) {
  struct Case {
    std::string body;
    std::vector<std::string> titles;
    std::vector<std::string> channels;
    std::uint64_t damaged;
  };
  const std::string a = programme("c", "A");
  const std::string z = programme("c", "Z");
  const std::string channel_y = "<channel id=\"y\"><display-name>Y</display-name></channel>\n";
  // In "Rock <b it's" the apostrophe looks like the start of a quoted value that would run on to
  // the one in "Tom's day" and swallow the tags between. A '<' between elements counts as one
  // damaged entry although no programme is lost.
  const Case cases[] = {
      {a + programme("c", "Tom < Jerry") + z, {"A", "Z"}, {}, 1},
      {a + programme("c", "1<2 apples") + z, {"A", "Z"}, {}, 1},
      {a + programme("c", "a <b c") + z, {"A", "Z"}, {}, 1},
      {a + "<programme channel=\"c\"><title>T</title><desc>one<br>two</desc></programme>\n" + z, {"A", "Z"}, {}, 1},
      // An apostrophe after the stray '<' must not hide the programmes that follow.
      {a + programme("c", "Rock <b it's") + programme("c", "Tom's day") + z, {"A", "Tom's day", "Z"}, {}, 1},
      {a + programme("c", "x < y") + programme("c", "p <= q") + z, {"A", "Z"}, {}, 2},
      {"<channel id=\"x\"><display-name>A < B</display-name></channel>\n" + channel_y + a, {"A"}, {"y"}, 1},
      {a + "<programme channel=\"c\"><title>cut <" + channel_y + z, {"A", "Z"}, {"y"}, 1},
      {"stray < text between elements\n" + a, {"A"}, {}, 1},
  };
  for (const auto& c : cases) {
    // 0 stands for an empty size list, that is one uncut read; it must not be put into the list,
    // where it would end the input.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      std::vector<std::size_t> pieces;
      if (piece != 0) pieces.push_back(piece);
      ParseRun run = parse(feed(c.body), {{"c", "s", ""}}, {.pieces = pieces});
      // Damage that can be skipped is reported through the count, the warning and the log, and
      // leaves the error unset.
      ASSERT_FALSE(run.outcome.error) << c.body << ": " << *run.outcome.error;
      EXPECT_EQ(titles(run), c.titles) << c.body;
      std::vector<std::string> channels;
      for (const EpgChannel& ch : run.outcome.channels) channels.push_back(ch.id);
      EXPECT_EQ(channels, c.channels) << c.body;
      EXPECT_EQ(run.outcome.damaged_elements, c.damaged) << c.body;
      EXPECT_EQ(run.outcome.total_programs, c.titles.size()) << c.body;
      ASSERT_TRUE(run.outcome.warning) << c.body;
      EXPECT_EQ(*run.outcome.warning, "The guide was read without " + std::to_string(c.damaged) +
                                          (c.damaged == 1 ? " damaged entry" : " damaged entries"));
      EXPECT_TRUE(has_line_starting(run.log, "[EPG] The guide was read without ")) << c.body;
    }
  }
  // A sound guide must not carry a warning, or the checks above would prove little.
  ParseRun clean = parse(feed(a + z), {{"c", "s", ""}});
  EXPECT_EQ(clean.outcome.damaged_elements, 0u);
  EXPECT_FALSE(clean.outcome.warning);
}

TEST(XmltvParserTest, ProgrammesWithUnreadableTimesAreSkippedAndCounted) {
  struct Case {
    const char* start;
    const char* stop;
    const char* stored_start;  // nullptr: the programme is skipped
  };
  // Start and stop must both be readable, so "junk" in the stop alone drops a programme. Zone
  // names work in either case: 07:00 EST is 12:00 UTC. In the CET and CEST row both times come to
  // 11:00 UTC, and this programme of no length is still stored.
  const Case cases[] = {
      {"20240101120000 +0100", "20240101130000 +0100", "2024-01-01T11:00:00.000Z"},
      {"20240101120000 BST", "20240101130000 BST", "2024-01-01T11:00:00.000Z"},
      {"20240101120000 CET", "20240101130000 CEST", "2024-01-01T11:00:00.000Z"},
      {"20240101070000 EST", "20240101080000 est", "2024-01-01T12:00:00.000Z"},
      {"20240101120000 UTC", "20240101130000 GMT", "2024-01-01T12:00:00.000Z"},
      {"2024-01-01 12:00:00 +0100", "2024-01-01 13:00:00 +0100", "2024-01-01T11:00:00.000Z"},
      {"2024-01-01T12:00:00+01:00", "2024-01-01T13:00:00+01:00", "2024-01-01T11:00:00.000Z"},
      {"2024010112", "20240101130000", nullptr},
      {"20240101120000", "junk", nullptr},
      {"20240101120000 XYZ", "20240101130000", nullptr},
      {"20241301120000", "20240101130000", nullptr},
  };
  std::string body;
  // The start text doubles as the title, which shows exactly which cases came through.
  for (const auto& c : cases)
    body += std::string("<programme start=\"") + c.start + "\" stop=\"" + c.stop +
            "\" channel=\"c\"><title>" + c.start + "</title></programme>\n";
  ParseRun run = parse(feed(body), {{"c", "s", ""}});
  ASSERT_FALSE(run.outcome.error) << *run.outcome.error;
  std::vector<std::string> expected_titles;
  std::vector<std::string> expected_starts;
  std::uint64_t skipped = 0;
  for (const auto& c : cases) {
    if (c.stored_start == nullptr) {
      ++skipped;
      continue;
    }
    expected_titles.push_back(c.start);
    expected_starts.push_back(c.stored_start);
  }
  std::vector<std::string> starts;
  for (const ProgramRow& row : run.rows()) starts.push_back(row.start);
  EXPECT_EQ(titles(run), expected_titles);
  EXPECT_EQ(starts, expected_starts);
  EXPECT_EQ(run.outcome.skipped_programs, skipped);
  // Skipped programmes have a counter of their own and are left out of the total.
  EXPECT_EQ(run.outcome.total_programs, expected_titles.size());
  // The 4 is written out, so adding a skipped case to the table means changing this text as well.
  EXPECT_EQ(run.outcome.warning, "The guide was read without 4 programmes whose times could not be read");

  // The multi-source parse skips them before its hook sees them.
  std::vector<SourceLookup> sources;
  sources.push_back({"src", build_channel_lookup({{"c", "s", ""}}), false});
  const std::string xml = feed(body);
  MemoryReader reader(xml);
  std::vector<std::string> seen;
  auto multi = parse_xmltv_multi(
      reader, std::move(sources), [](const std::string&, ProgramBatch) { return true; }, {},
      [&](const ProgramRow& row) { seen.push_back(row.title); });
  EXPECT_EQ(seen, expected_titles);
  EXPECT_EQ(multi.skipped_programs, skipped);
  EXPECT_TRUE(multi.warning);
}

// The name of the root element decides. The <meta> left open would otherwise end in a complaint
// about a closing tag, so the exact message shows that the root is judged first. The channel
// element in the rss page must not be taken for a guide channel.
TEST(XmltvParserTest, APageThatIsNotAGuideIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><p>Hello</p></body></html>",
       "The guide is not an XMLTV feed (it starts with <html>)"},
      // Not well-formed past its first tag, as most pages are.
      {"<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>x</title></head></html>",
       "The guide is not an XMLTV feed (it starts with <html>)"},
      {"<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title></channel></rss>",
       "The guide is not an XMLTV feed (it starts with <rss>)"},
  };
  for (const auto& [page, message] : cases) {
    ParseRun run = parse(page, {{"c", "s", ""}});
    ASSERT_TRUE(run.outcome.error) << page;
    EXPECT_EQ(*run.outcome.error, message);
    EXPECT_TRUE(run.outcome.channels.empty());
  }
  // A guide with nothing in it is valid, unlike an empty document, and a namespace prefix on the
  // root is accepted.
  for (const char* guide : {"<tv/>", "<tv:tv xmlns:tv=\"urn:x\"></tv:tv>"}) {
    ParseRun run = parse(guide, {});
    EXPECT_FALSE(run.outcome.error) << guide << ": " << *run.outcome.error;
  }
}

}  // namespace
}  // namespace zelmo::epg
