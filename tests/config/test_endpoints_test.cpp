// The test endpoints file: what it may name, the errors that stop the start,
// and the page's copy of it in the bridge script.

#include <gtest/gtest.h>

#include <fstream>

#include "config/app_config.hpp"
#include "config/test_endpoints.hpp"
#include "support/temp_folder.hpp"
#include "webview/page_bridge.hpp"

namespace zelmo::config {
namespace {

TEST(TestEndpoints, TakesBaseUrlsOnThisMachineOnly) {
  struct Case {
    const char* text;
    const char* result;  // the endpoints as JSON, or the error
  };
  const Case cases[] = {
      {R"({})", "{}"},
      {R"({"metadata": "http://127.0.0.1:4321/", "tvmaze": "https://localhost:9/api//", "subs": "http://[::1]:80"})",
       R"({"metadata":"http://127.0.0.1:4321","subs":"http://[::1]:80","tvmaze":"https://localhost:9/api"})"},
      {R"({"x": "http://127.10.0.3"})", R"({"x":"http://127.10.0.3"})"},
      {"[", "not valid JSON"},
      {R"(["http://127.0.0.1"])", "not a JSON object of service name to base URL"},
      {R"({"": "http://127.0.0.1"})", "a service without a name"},
      {R"({"metadata": 8080})", R"("metadata": not a text)"},
      {R"({"metadata": "ftp://127.0.0.1/"})", R"("metadata": not an http or https URL: ftp://127.0.0.1/)"},
      {R"({"metadata": "http://api.example.org"})",
       R"("metadata": not an address on this machine (127.0.0.1, [::1] or localhost): http://api.example.org)"},
      {R"({"metadata": "http://10.0.0.1:80"})",
       R"("metadata": not an address on this machine (127.0.0.1, [::1] or localhost): http://10.0.0.1:80)"},
      {R"({"metadata": "http://127.1"})",
       R"("metadata": not an address on this machine (127.0.0.1, [::1] or localhost): http://127.1)"},
      {R"({"metadata": "http://127.0.0.1.example.org"})",
       R"("metadata": not an address on this machine (127.0.0.1, [::1] or localhost): http://127.0.0.1.example.org)"},
      {R"({"metadata": "http://user@127.0.0.1"})",
       R"("metadata": a base URL has no user, query or fragment: http://user@127.0.0.1)"},
      {R"({"metadata": "http://127.0.0.1/?key=1"})",
       R"("metadata": a base URL has no user, query or fragment: http://127.0.0.1/?key=1)"},
      {R"({"metadata": "http://127.0.0.1:99999"})", R"("metadata": not a port: :99999: http://127.0.0.1:99999)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto endpoints = parse_test_endpoints(c.text);
    EXPECT_EQ(endpoints ? nlohmann::json(*endpoints).dump() : endpoints.error(), c.result);
  }
}

TEST(TestEndpoints, AFileThatCannotBeReadOrIsMalformedNamesTheFile) {
  zelmo::testing::TempFolder folder;
  auto file = folder.path() / "endpoints.json";
  EXPECT_EQ(read_test_endpoints(file).error(), "ZELMO_TEST_ENDPOINTS: cannot read " + file.string());
  std::ofstream(file) << R"({"metadata": "http://127.0.0.1:1",})";
  EXPECT_EQ(read_test_endpoints(file).error(), "ZELMO_TEST_ENDPOINTS: " + file.string() + ": not valid JSON");
}

// Both halves see the same endpoints: the desktop's services and the bridge
// script the page starts with.
TEST(TestEndpoints, TheRunsEndpointsReachTheServicesAndThePage) {
  EXPECT_EQ(endpoint_for("updater", "https://updates.example/download"), "https://updates.example/download");
  EXPECT_EQ(test_endpoint("updater"), std::nullopt);
  EXPECT_NE(webview::socket_bridge_script("ws://127.0.0.1:1/bridge").find("Object.freeze({})"), std::string::npos);

  set_test_endpoints({{"updater", "http://127.0.0.1:4000"}, {"odd", "http://127.0.0.1:4001/</script>"}});
  EXPECT_EQ(endpoint_for("updater", "https://updates.example/download"), "http://127.0.0.1:4000");
  EXPECT_EQ(build_app_config().updater.endpoints, std::vector<std::string>{"http://127.0.0.1:4000/latest.json"});
  std::string script = webview::socket_bridge_script("ws://127.0.0.1:1/bridge");
  EXPECT_NE(script.find(R"(Object.freeze({"odd":"http://127.0.0.1:4001/\u003c/script>","updater":"http://127.0.0.1:4000"}))"),
            std::string::npos);
  EXPECT_EQ(script.find("</script>"), std::string::npos);
  set_test_endpoints({});
}

}  // namespace
}  // namespace zelmo::config
