// The HTTP client against a loopback server: answers of every status,
// redirects, decoding, streaming under the buffer bound, refused schemes,
// headers both ways, and cancels that free a waiting reader.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/http_client.hpp"
#include "support/loopback_http_server.hpp"

namespace zelmo::platform {
namespace {

using testing::LoopbackHttpServer;

// The whole body, or the error that ended it.
std::expected<std::string, std::string> read_all(HttpTransfer& transfer, std::size_t chunk_size = 64 * 1024) {
  std::string body;
  for (;;) {
    auto chunk = transfer.read_body(chunk_size);
    if (!chunk) return std::unexpected(chunk.error());
    EXPECT_LE(chunk->data.size(), chunk_size);
    body += chunk->data;
    if (chunk->done) return body;
  }
}

std::optional<std::string> header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

class HttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<HttpTransfer> start(HttpRequest request) {
    auto transfer = client->start(std::move(request));
    EXPECT_TRUE(transfer.has_value()) << (transfer ? "" : transfer.error());
    return transfer ? *transfer : nullptr;
  }

  LoopbackHttpServer server{testing::sample_route};
  std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>();
};

TEST_F(HttpClientTest, AnswersStatusFinalUrlAndDecodedBody) {
  struct Case {
    const char* path;
    std::size_t max_redirections;
    int status;
    const char* status_text;
    const char* final_path;
    std::string body;
  };
  const Case cases[] = {
      {"/missing", kDefaultMaxRedirections, 404, "Not Found", "/missing", "no such page"},
      {"/moved", kDefaultMaxRedirections, 200, "OK", "/final", "arrived"},
      {"/moved", 0, 302, "Found", "/moved", "see /final"},
      {"/gzip", kDefaultMaxRedirections, 200, "OK", "/gzip", testing::compressible_text()},
      {"/large", kDefaultMaxRedirections, 200, "OK", "/large", testing::large_body()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " redirections " + std::to_string(c.max_redirections));
    HttpRequest request;
    request.url = server.url(c.path);
    request.max_redirections = c.max_redirections;
    auto transfer = start(request);
    ASSERT_TRUE(transfer);
    auto head = transfer->wait_head();
    ASSERT_TRUE(head.has_value()) << head.error();
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(head->status_text, c.status_text);
    EXPECT_EQ(head->url, server.url(c.final_path));
    auto body = read_all(*transfer);
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(body->size(), c.body.size());
    EXPECT_TRUE(*body == c.body);
  }
}

TEST_F(HttpClientTest, ResponseHeadersAreThoseOfTheFinalResponse) {
  auto transfer = start({.url = server.url("/moved")});
  ASSERT_TRUE(transfer);
  auto head = transfer->wait_head();
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_EQ(header(head->headers, "X-Served-By"), "loopback");
  EXPECT_EQ(header(head->headers, "Location"), std::nullopt);
}

TEST_F(HttpClientTest, SendsMethodBodyAndTheCallersHeaders) {
  HttpRequest request;
  request.method = "PUT";
  request.url = server.url("/echo");
  request.body = std::string("payload\0with nul", 16);
  // A stale Content-Length from the caller must not override the real one.
  request.headers = {{"User-Agent", "ZelmoTest/1.0"}, {"X-Token-Check", "abc"}, {"Content-Length", "3"}};
  auto transfer = start(request);
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->wait_head().has_value());
  EXPECT_EQ(read_all(*transfer).value_or(""), "PUT " + *request.body);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent"), "ZelmoTest/1.0");
  EXPECT_EQ(seen[0].header("X-Token-Check"), "abc");
  EXPECT_EQ(seen[0].header("Content-Length"), "16");
  EXPECT_NE(seen[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, RefusesOtherSchemesAndMalformedRequests) {
  struct Case {
    HttpRequest request;
    const char* error;
  };
  const Case cases[] = {
      {{.url = "file:///etc/passwd"}, "scheme not allowed: file"},
      {{.url = "FTP://127.0.0.1/x"}, "scheme not allowed: ftp"},
      {{.url = "javascript:alert(1)"}, "scheme not allowed: javascript"},
      {{.url = "/relative"}, "invalid URL: /relative"},
      {{.method = "GET\r\nX-Evil: 1", .url = server.url("/final")}, "invalid method: GET\r\nX-Evil: 1"},
      {{.url = server.url("/final"), .headers = {{"X-A", "b\r\nX-Evil: 1"}}}, "invalid value for header X-A"},
      {{.url = server.url("/final"), .headers = {{"Bad Name", "b"}}}, "invalid header name: Bad Name"},
  };
  for (const Case& c : cases) {
    auto transfer = client->start(c.request);
    ASSERT_FALSE(transfer.has_value()) << c.request.url;
    EXPECT_EQ(transfer.error(), c.error);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, RedirectToAnotherSchemeFails) {
  auto transfer = start({.url = server.url("/to-file")});
  ASSERT_TRUE(transfer);
  auto head = transfer->wait_head();
  ASSERT_FALSE(head.has_value());
  EXPECT_FALSE(head.error().empty());
}

TEST_F(HttpClientTest, CancelFreesAReaderWaitingForTheHead) {
  auto transfer = start({.url = server.url("/silent")});
  ASSERT_TRUE(transfer);
  auto waiting = std::async(std::launch::async, [&] { return transfer->wait_head(); });
  transfer->cancel();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto head = waiting.get();
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), kHttpCancelled);
}

// The engine goes with the application's client; a transfer still running
// then ends instead of leaving its reader waiting.
TEST_F(HttpClientTest, DroppingTheClientCancelsItsTransfers) {
  auto transfer = start({.url = server.url("/silent")});
  ASSERT_TRUE(transfer);
  auto waiting = std::async(std::launch::async, [&] { return transfer->wait_head(); });
  client.reset();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto head = waiting.get();
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), kHttpCancelled);
  transfer->cancel();
}

TEST_F(HttpClientTest, CancelFreesAReaderWaitingForBody) {
  auto transfer = start({.url = server.url("/hold")});
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->wait_head().has_value());
  auto first = transfer->read_body(1024);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->data, "first");
  EXPECT_FALSE(first->done);

  auto waiting = std::async(std::launch::async, [&] { return transfer->read_body(1024); });
  transfer->cancel();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto next = waiting.get();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error(), kHttpCancelled);
  EXPECT_EQ(transfer->read_body(1024).error(), kHttpCancelled);
}

TEST_F(HttpClientTest, ConnectionFailureIsAnError) {
  // A port that was just free: nothing listens there.
  std::string url;
  {
    LoopbackHttpServer gone{testing::sample_route};
    url = gone.url("/final");
  }
  auto transfer = start({.url = url});
  ASSERT_TRUE(transfer);
  auto head = transfer->wait_head();
  ASSERT_FALSE(head.has_value());
  EXPECT_NE(head.error().find("onnect"), std::string::npos) << head.error();
}

}  // namespace
}  // namespace zelmo::platform
