#pragma once
// A guide feed from its URL to the parser: one GET through the network
// (net/request.hpp: http and https only, TLS verified, the user's proxy and
// address rules), a download thread that forwards the body through a channel
// of 16 chunks, a reader over that channel for the parse thread, the gzip
// and XMLTV sniff at the front of the body, and the check that the body
// arrived whole before anything of it is stored.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/bounded_channel.hpp"
#include "base/byte_reader.hpp"
#include "net/provider_fetch.hpp"
#include "net/request.hpp"
#include "platform/download_status.hpp"
#include "platform/http_client.hpp"

namespace zelmo::epg {

using base::ByteReader;
using base::GzipAutoReader;
using base::ReadAhead;
using base::ReadResult;
using base::BoundedChannel;
using platform::DownloadStatus;

inline constexpr std::chrono::seconds kEpgConnectTimeout{12};
inline constexpr std::size_t kEpgMaxRedirections = 10;
inline constexpr std::size_t kChunkChannelCapacity = 16;
// The front of the (decoded) body that must show XMLTV.
inline constexpr std::size_t kSniffBytes = 262'144;

struct EpgDownloadOptions {
  // From the request to the last body byte, however steadily the server trickles.
  std::chrono::milliseconds deadline{net::kProviderDownloadDeadline};
  // Until the server has accepted the connection.
  std::chrono::milliseconds connect_timeout{kEpgConnectTimeout};
  // A feed fetched once for several sources: a failed request is told
  // without the source and kind, and the decompress hint is left to the parse.
  bool shared_feed = false;
};

// The argument when it holds more than white space, else the default agent.
std::string resolve_epg_user_agent(const std::optional<std::string>& user_agent);
// Whether the URL text ends in ".gz" (byte-exact, query included).
bool url_gzipped(std::string_view url);

struct EpgFeedResponse {
  std::shared_ptr<net::Transfer> transfer;
  platform::HttpResponseHead head;
  // The announced length; none when the server announced none or sent the
  // body encoded (the client hands it on decoded, so no comparison holds).
  std::optional<std::uint64_t> content_length;
};

// The Content-Encoding header when it is printable ASCII, else "none".
std::string content_encoding_text(const EpgFeedResponse& response);

// GET and status check. Errors (redacted as a whole): "Failed to download
// EPG from {url}: {error} (source: {source}, kind: {details})", "HTTP error
// from EPG URL {url}: {error}".
std::expected<EpgFeedResponse, std::string> fetch_epg_response(const net::Network& network, const std::string& url,
                                                               const std::string& user_agent,
                                                               const EpgDownloadOptions& options = {});

// Body chunks from the download thread to the parse. Closed by the sender
// at the end of the body, or by the receiver when it stops reading early.
class ChunkChannel : public BoundedChannel<std::string> {
 public:
  ChunkChannel() : BoundedChannel(kChunkChannelCapacity) {}
};

// The receiving end of a chunk channel as a byte stream, for the parse
// thread. It never fails: 0 is the end of the stream. Dropping it tells the
// download to stop.
class ChunkChannelReader final : public ByteReader {
 public:
  explicit ChunkChannelReader(std::shared_ptr<ChunkChannel> channel) : channel_(std::move(channel)) {}
  ~ChunkChannelReader() override { channel_->close_receiver(); }
  ReadResult read(std::span<char> into) override;

 private:
  std::shared_ptr<ChunkChannel> channel_;
  std::string chunk_;
  std::size_t position_ = 0;
  bool done_ = false;
};

// The download of one feed body: a thread forwards the body into the
// channel, counting its bytes, and sets `completed` or `network_error`.
class ChunkDownload {
 public:
  explicit ChunkDownload(EpgFeedResponse response, const EpgDownloadOptions& options = {});
  ~ChunkDownload();  // as join()
  ChunkDownload(const ChunkDownload&) = delete;
  ChunkDownload& operator=(const ChunkDownload&) = delete;

  // The reader, taken once by the parse job.
  std::unique_ptr<ChunkChannelReader> take_reader() { return std::move(reader_); }
  const DownloadStatus& status() const { return *status_; }
  // Once the parse is over (its reader dropped): stops a body still
  // arriving and waits for the download thread, so that the status is final.
  void join();

 private:
  std::shared_ptr<net::Transfer> transfer_;
  std::shared_ptr<DownloadStatus> status_;
  std::unique_ptr<ChunkChannelReader> reader_;
  std::thread thread_;
};

// The byte count of a body that arrived whole, else (label: the run's name
// for the source) "EPG download for {label} was interrupted by a network
// error; keeping existing EPG data", "Incomplete EPG download: expected {n}
// bytes but got {m}; keeping existing EPG data" or "EPG download for {label}
// did not complete; keeping existing EPG data"; `kept` is the closing
// words of the texts.
std::expected<std::uint64_t, std::string> verify_epg_download(const DownloadStatus& status,
                                                              std::optional<std::uint64_t> content_length,
                                                              const std::string& label,
                                                              std::string_view kept = "keeping existing EPG data");

// The body as the parser reads it: gzip undone when the body starts with
// gzip's magic (several members one after another), and none when the first
// 256 KiB (decoded) hold neither "<tv" nor "<programme".
class XmltvStream final : public ByteReader {
 public:
  ReadResult read(std::span<char> into) override { return front_.pass_on(into); }

 private:
  friend std::unique_ptr<XmltvStream> open_xmltv_stream(ByteReader&, bool, const std::string&, std::string_view);
  explicit XmltvStream(ByteReader& body);
  std::unique_ptr<GzipAutoReader> gzip_;
  ReadAhead front_;
};

// `decompress_line` has two {} for url_gzipped and the content encoding.
std::unique_ptr<XmltvStream> open_xmltv_stream(ByteReader& body, bool url_gzipped, const std::string& content_encoding,
                                               std::string_view decompress_line);

}  // namespace zelmo::epg
