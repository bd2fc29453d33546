// The page channel through WebKitGTK's app scheme: a page of the scheme runs
// the interface's Channel (bundled from ui/src/bridge/channel.ts) and reads
// messages that another thread sends, as a frame thread does.

#include "webview/channel_scheme.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/main_loop.hpp"
#include "support/test_paths.hpp"

namespace zelmo::webview {
namespace channel_scheme_test {

using namespace std::chrono_literals;

// The interface's Channel as one page script setting `window.zelmoChannel`.
std::string channel_script() {
  // The ui folder is looked for two levels above the fixtures folder. The command changes into it
  // first, because both the esbuild package and the relative import are resolved from the working
  // folder.
  const auto ui = testing::fixtures_dir().parent_path().parent_path() / "ui";
  // With the iife format, globalName puts the bundle's exports into one global object, so the page
  // reaches the class as zelmoChannel.Channel. Since write is false, the bundle stays in memory
  // and goes to standard output, with no file left behind.
  const std::string command =
      "cd '" + ui.string() +
      "' && node -e \"const r=require('esbuild').buildSync({stdin:{contents:\\\"export { Channel } from "
      "'./src/bridge/channel.ts';\\\",resolveDir:'.',loader:'ts'},bundle:true,format:'iife',globalName:'zelmoChannel',"
      "write:false});process.stdout.write(r.outputFiles[0].text)\"";
  std::string script;
  // If the pipe cannot be opened or node prints nothing, the result is an empty string, which the
  // test catches by looking for the global's name.
  if (FILE* out = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;) script.append(chunk, n);
    pclose(out);
  }
  return script;
}

// Reads `count` messages and shows their FNV-1a sums in the title.
const char* kPageScript = R"(
  const sums = [];
  const channel = new zelmoChannel.Channel((message) => {
    let h = 0x811c9dc5;
    for (const b of new Uint8Array(message)) h = Math.imul(h ^ b, 0x01000193) >>> 0;
    sums.push(h + ':' + message.byteLength);
    if (sums.length === 50) document.title = 'sums ' + sums.join(',');
  });
  document.title = 'ready ' + channel.id;
)";

// Must give the same number as the page script: unsigned arithmetic wraps at 32 bits just as
// Math.imul with >>> 0 does. An empty message keeps the start value, so the page shows it as
// 2166136261:0.
std::uint32_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t h = 0x811c9dc5u;
  for (auto b : bytes) h = (h ^ b) * 0x01000193u;
  return h;
}

// The scheme handler gets this by raw pointer, so it has to outlive the loads of the web context.
struct Served {
  std::string page;
  std::shared_ptr<commands::PageChannels> channels;
};

// One scheme answers two kinds of request: a path that carries a channel id is a pull on that
// channel, and every other path gets the page.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* served = static_cast<Served*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto id = commands::PageChannels::pull_path_id(path ? path : "")) {
    serve_channel_pull(request, *id, served->channels);
    return;
  }
  // The stream owns a copy of the page and frees it with g_free. The copy stops at a null byte
  // while the size does not, so the page must not contain one.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(served->page.c_str()),
                                                             static_cast<gssize>(served->page.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(served->page.size()), "text/html");
  g_object_unref(stream);
}

std::string title_of(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  return title ? title : "";
}

TEST(ChannelScheme, APageReadsFiftyMessagesInOrderAndAReloadEndsTheChannel) {
  const std::string script = channel_script();
  ASSERT_NE(script.find("zelmoChannel"), std::string::npos) << "the Channel could not be bundled";
  // The bundle comes first because the second script uses its global at once.
  Served served{"<!doctype html><html><head><script>" + script + "</script><script>" + kPageScript +
                    "</script></head><body></body></html>",
                std::make_shared<commands::PageChannels>(1500ms)};
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "zelmo", serve, &served, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "zelmo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zelmo");
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  // A new widget has only a floating reference; sinking it gives the test a real one to release at
  // the end.
  g_object_ref_sink(view);
  webkit_web_view_load_uri(view, "zelmo://localhost/index.html");
  ASSERT_TRUE(testing::pump_until([&] { return title_of(view).starts_with("ready "); }, 30s)) << title_of(view);
  // Skips the six characters of "ready " to leave the channel id.
  auto channel = served.channels->open_id(title_of(view).substr(6));
  ASSERT_TRUE(channel);

  // Sizes from empty to a full 1280×720 frame, each with its own bytes.
  std::vector<std::vector<std::uint8_t>> messages;
  for (std::size_t i = 0; i < 50; ++i) {
    // Gives 0 bytes for i = 0, 7919 for i = 1, 1271 for i = 9 (71271 % 70000) and 3686408 for i =
    // 49.
    std::size_t size = i == 0 ? 0 : i == 49 ? 8 + 1280 * 720 * 4 : (i * 7919) % 70000;
    std::vector<std::uint8_t> m(size);
    // Without j >> 8 the bytes would repeat every 256, and a block lost or moved inside a message
    // would be harder to notice.
    for (std::size_t j = 0; j < size; ++j) m[j] = static_cast<std::uint8_t>((j * 31 + i * 17) ^ (j >> 8));
    messages.push_back(std::move(m));
  }
  std::atomic<int> refused = 0;
  std::thread sender([&] {
    for (auto& m : messages) {
      if (!channel->send(m)) ++refused;
      std::this_thread::sleep_for(2ms);
    }
  });
  // The result is kept and asserted only after the join: a failed ASSERT returns at once, and
  // destroying a joinable thread ends the program.
  const bool read = testing::pump_until([&] { return title_of(view).starts_with("sums "); }, 60s);
  sender.join();
  ASSERT_TRUE(read) << title_of(view).substr(0, 200);
  EXPECT_EQ(refused, 0);
  // The sums are joined in sending order, so a swapped, lost or damaged message changes the text.
  std::string expected = "sums ";
  for (std::size_t i = 0; i < messages.size(); ++i)
    expected += (i ? "," : "") + std::to_string(fnv1a(messages[i])) + ":" + std::to_string(messages[i].size());
  EXPECT_EQ(title_of(view), expected);

  // A reloaded page makes a channel of its own; the old one is gone soon after.
  EXPECT_TRUE(channel->alive());
  webkit_web_view_reload(view);
  EXPECT_TRUE(testing::pump_until([&] { return !channel->alive(); }, 10s));
  EXPECT_FALSE(channel->send({1, 2, 3}));

  g_object_unref(view);
  g_object_unref(context);
}

}  // namespace channel_scheme_test
}  // namespace zelmo::webview
