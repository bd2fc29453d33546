// The page-title channel of the embedded Jellyfin client, against a page
// that runs the transfer scripts in a real JavaScript engine.

#include <gtest/gtest.h>

#include "jellyfin/title_signal.hpp"
#include "support/jsc_embed_page.hpp"
#include "support/log_lines.hpp"

namespace zelmo::jellyfin {
namespace title_signal_test {

using Json = nlohmann::json;

// Titles go in through title() and events come out in emitted_, in the order they were sent. The
// page, the state and the event hub are handed to the handler directly, with no command in
// between.
class TitleSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    // Play requests are held against this origin, so the URLs in the tests must name the same host
    // and port to be accepted.
    state_.server_origin = "http://127.0.0.1:8096";
    for (const char* name : {"jellyfin:play", "jellyfin:bridge-diagnostic"})
      events_.listen_desktop(name, [this, name](const Json& payload) { emitted_.push_back({name, payload}); });
  }
  void title(const std::string& text) { handle_jellyfin_title_signal({page_, state_, events_}, text); }
  // Hands every title the page sets to the handler until the page is quiet.
  void follow_page() {
    while (auto next = page_.next_title()) title(*next);
  }
  // The page holds `payload` and signals it, as the hook does.
  void play(const std::string& payload) {
    // Dumping the text once more makes it a JavaScript string literal, so the page holds the
    // request as a string. It must be in place before the signal, as the handler's first script
    // reads it.
    page_.run("window.__zelmoPendingPayload = " + Json(payload).dump() + ";");
    title("zelmo-jf:play:");
    follow_page();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : emitted_) out.push_back(name);
    return out;
  }

  testing::JscEmbedPage page_;
  JellyfinEmbedState state_;
  commands::EventHub events_;
  std::vector<std::pair<std::string, Json>> emitted_;
  testing::LogLines logs_;
};

TEST_F(TitleSignal, APlayRequestTravelsInPiecesAndArrivesWhole) {
  Json request = {{"url", "http://127.0.0.1:8096/Videos/ab12cd34/stream?api_key=k"},
                  {"title", std::string(3500, 'x')},
                  {"diags", {{{"kind", "first"}}, {{"kind", "second"}}}}};
  play(request.dump());
  const auto scripts = page_.scripts();
  // Division rounded up. Bytes can stand for UTF-16 units here because the request is plain ASCII.
  const std::size_t pieces = (request.dump().size() + kTitlePieceUnits - 1) / kTitlePieceUnits;
  ASSERT_EQ(scripts.size(), pieces);
  EXPECT_EQ(scripts[0], kFirstTransferScript);
  // Each piece but the last asks for the next one, so there are as many scripts as pieces.
  for (std::size_t i = 1; i < pieces; ++i) EXPECT_EQ(scripts[i], kNextPieceScript);
  // The play event comes first, then one event for each entry of diags, in their order.
  ASSERT_EQ(names(), (std::vector<std::string>{"jellyfin:play", "jellyfin:bridge-diagnostic",
                                               "jellyfin:bridge-diagnostic"}));
  EXPECT_EQ(emitted_[0].second.size(), 26u);
  EXPECT_EQ(emitted_[0].second["title"], std::string(3500, 'x'));
  EXPECT_EQ(emitted_[1].second, Json({{"kind", "first"}}));
  EXPECT_EQ(emitted_[2].second, Json({{"kind", "second"}}));
  EXPECT_TRUE(logs_.has(base::LogLevel::info, "[Jellyfin] Play request forwarded to frontend"));
}

TEST_F(TitleSignal, ACharacterAtAPieceBoundaryArrivesIntact) {
  // The emoji's two UTF-16 units would stand at the last unit of the first
  // piece and the first of the second: the first piece ends before it.
  const std::string prefix = R"({"url":"http://127.0.0.1:8096/Videos/ab12cd34/s","title":")";
  // Prefix and letters fill all but one unit of the first piece, and the emoji needs two. Cutting
  // by count alone would split it.
  const std::string title = std::string(kTitlePieceUnits - 1 - prefix.size(), 'a') + "\xF0\x9F\x8E\xAC" + "b";
  play(prefix + title + "\"}");
  ASSERT_EQ(names(), std::vector<std::string>{"jellyfin:play"});
  EXPECT_EQ(emitted_[0].second["title"], title);
  // The first piece is one unit short and the second begins with the whole emoji, so two scripts
  // suffice.
  EXPECT_EQ(page_.scripts().size(), 2u);
}

// A further "/9" in the header is ignored, a plus sign is accepted, and only the first colon after
// the numbers ends the header. Piece -1 is taken as the first and starts the list anew. An index
// or a total out of range empties the list. A last piece that arrives alone leaves empty strings
// for those before it and asks for nothing.
TEST_F(TitleSignal, ChunkHeadersAreReadAndBounded) {
  struct Case {
    std::vector<std::string> titles;
    std::vector<std::string> chunks;  // what the list holds after them
    std::size_t scripts;              // next-piece requests
  } cases[] = {
      {{"zelmo-jf:chunk:0/3:a", "zelmo-jf:chunk:1/3/9:b"}, {"a", "b"}, 2},
      {{"zelmo-jf:chunk:0/3:a", "zelmo-jf:chunk:+1/+3:b:c"}, {"a", "b:c"}, 2},
      {{"zelmo-jf:chunk:0/3:a", "zelmo-jf:chunk:-1/3:z"}, {"z"}, 2},
      {{"zelmo-jf:chunk:0/3:a", "zelmo-jf:chunk:5/3:z"}, {}, 1},
      {{"zelmo-jf:chunk:0/3:a", "zelmo-jf:chunk:1/999999:z"}, {}, 1},
      {{"zelmo-jf:chunk:2/3:abc"}, {"", "", "abc"}, 0},
  };
  for (const Case& c : cases) {
    state_.title_chunks.clear();
    // The page keeps the scripts of all cases, so only the difference belongs to this one.
    const std::size_t before = page_.scripts().size();
    for (const auto& t : c.titles) title(t);
    EXPECT_EQ(state_.title_chunks, c.chunks) << c.titles.back();
    EXPECT_EQ(page_.scripts().size() - before, c.scripts) << c.titles.back();
  }
  EXPECT_TRUE(logs_.has(base::LogLevel::warn, "[Jellyfin] Play payload transfer dropped: piece 5 of 3"));
  EXPECT_TRUE(logs_.has(base::LogLevel::warn, "[Jellyfin] Play payload transfer dropped: piece 1 of 999999"));
  // 6 MB in all is the most a transfer holds.
  state_.title_chunks.clear();
  title("zelmo-jf:chunk:0/2048:" + std::string(kMaxTitleTransferBytes - 10, 'a'));
  // Ten bytes are left and eleven come: one too many drops the whole transfer, not just this
  // piece.
  title("zelmo-jf:chunk:1/2048:" + std::string(11, 'a'));
  EXPECT_TRUE(state_.title_chunks.empty());
  EXPECT_TRUE(logs_.has(base::LogLevel::warn, "dropped: more than 6291456 bytes"));
  EXPECT_TRUE(emitted_.empty());
}

TEST_F(TitleSignal, OtherTitlesAndBrokenRequests) {
  title("zelmo-jf:pla");  // 12 bytes
  title("zelmo-jf:other:x");
  title("Jellyfin");
  EXPECT_TRUE(page_.scripts().empty());
  // A header without numbers still ends in an attempt to parse, which leaves an error in the log
  // and no event.
  title("zelmo-jf:chunk:");
  EXPECT_TRUE(logs_.has(base::LogLevel::error, "[Jellyfin] Failed to parse play payload: "));
  // Blanks around the JSON are accepted; the cut-off object after it sends no event, so one
  // diagnostic remains.
  title("zelmo-jf:diag: {\"kind\":\"x\"} ");
  title("zelmo-jf:diag:{");
  EXPECT_EQ(names(), std::vector<std::string>{"jellyfin:bridge-diagnostic"});
  // A request for a URL off the server, or another scheme, is not played.
  emitted_.clear();
  // The first URL differs from the server only in its port, which already makes it another origin.
  for (const char* url : {"http://127.0.0.1:9999/Videos/ab12cd34/s", "file:///etc/passwd", "edl://x"})
    play(Json({{"url", url}}).dump());
  EXPECT_TRUE(emitted_.empty());
  EXPECT_EQ(logs_.count(base::LogLevel::warn, "[Jellyfin] Refused play request for a URL off the Jellyfin server"), 3u);
}

TEST_F(TitleSignal, OnlyHttpsLinksToTheFourSitesOpen) {
  // The first colon after "open:" ends the token; the later ones belong to the URL.
  title("zelmo-jf:open:lx2k3:https://www.imdb.com/title/tt0111161/");
  title("zelmo-jf:open:lx2k4:http://www.imdb.com/title/tt0111161/");
  // Without that colon there is no URL to take, and no link opens.
  title("zelmo-jf:open:no-colon-here");
  EXPECT_EQ(page_.links(), std::vector<std::string>{"https://www.imdb.com/title/tt0111161/"});
  EXPECT_TRUE(logs_.has(base::LogLevel::warn, "[Jellyfin] Rejected external link with unsupported URL"));
  struct Case {
    const char* url;
    bool known;
  } cases[] = {{"https://trakt.tv/shows/x", true},       {"https://www.www.themoviedb.org/tv/1", true},
               {"https://API.TheTVDB.com/x", true},      {"https://notimdb.com/x", false},
               {"http://trakt.tv/x", false},             {"https://trakt.tv.example.com/", false},
               {"javascript:alert(1)", false}};
  for (const Case& c : cases) EXPECT_EQ(is_known_external_link(c.url), c.known) << c.url;
}

}  // namespace title_signal_test
}  // namespace zelmo::jellyfin
