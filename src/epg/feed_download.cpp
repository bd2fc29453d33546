/*
 * Fetches one guide feed and hands its body to a parser as a stream of bytes. `fetch_epg_response`
 * sends the request and checks the status; `ChunkDownload` then moves the body on its own thread
 * into a bounded channel, and the parse side pulls it out through `ChunkChannelReader`, with
 * `open_xmltv_stream` layered on top to undo gzip and test the first bytes. The two threads share
 * only the channel, the transfer and the `DownloadStatus`. Drop the reader, call `join()`, and
 * only then pass the status to `verify_epg_download`, because the counters can still change before
 * that.
 */
#include "epg/feed_download.hpp"

#include <algorithm>
#include <cstring>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"

namespace zelmo::epg {

namespace {

// Body bytes taken from the client per chunk at most.
constexpr std::size_t kChunkPiece = 1024 * 1024;

// `name` must be given in lower case, since only the header's key is folded. The first matching
// header wins.
std::optional<std::string> header_of(const platform::HttpResponseHead& head, std::string_view name) {
  for (const auto& [key, value] : head.headers)
    if (base::ascii_lower(key) == name) return value;
  return std::nullopt;
}

// Accepts tab and 0x20 to 0x7e. The second test is needed because the first, on unsigned values,
// lets bytes from 0x80 up through.
bool printable_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f); }) &&
         std::none_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7e; });
}

// Fills the first two "{}" in order and leaves later ones as they are: "a {} b {} {}" with "true"
// and "gzip" gives "a true b gzip {}". Inserted text is not scanned again, so braces inside a
// header value stay literal.
std::string replace_braces(std::string_view pattern, std::string_view first, std::string_view second) {
  std::string out;
  int filled = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "{}") == 0 && filled < 2) {
      out += filled++ == 0 ? first : second;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

std::string resolve_epg_user_agent(const std::optional<std::string>& user_agent) {
  // Trimming only decides whether the value is blank; the agent is returned with its outer spaces
  // intact.
  if (user_agent && !base::trim_ascii_space(*user_agent).empty()) return *user_agent;
  return std::string(net::kDefaultUserAgent);
}

bool url_gzipped(std::string_view url) { return url.ends_with(".gz"); }

std::string content_encoding_text(const EpgFeedResponse& response) {
  auto value = header_of(response.head, "content-encoding");
  if (!value || !printable_header(*value)) return "none";
  return *value;
}

std::expected<EpgFeedResponse, std::string> fetch_epg_response(const net::Network& network, const std::string& url,
                                                               const std::string& user_agent,
                                                               const EpgDownloadOptions& options) {
  auto fail = [](std::string text) -> std::expected<EpgFeedResponse, std::string> {
    // The whole text: a client's message may quote the URL (or a redirect's)
    // outside the URL slot.
    text = base::redact_secrets(text);
    base::log_error("[EPG] " + text);
    return std::unexpected(std::move(text));
  };
  // Outside shared feeds the same error text appears twice, once as the message and once as the
  // kind.
  auto download_failed = [&](const std::string& error) {
    if (options.shared_feed) return fail("Failed to download EPG from " + url + ": " + error);
    return fail("Failed to download EPG from " + url + ": " + error + " (source: unknown, kind: " + error + ")");
  };
  auto started = net::start(network, net::Request{.url = url,
                                                  .user_agent = user_agent,
                                                  .connect_timeout = options.connect_timeout,
                                                  .head_timeout = options.deadline,
                                                  .max_redirections = kEpgMaxRedirections});
  if (!started) return download_failed(started.error());
  auto head = (*started)->wait_head();
  if (!head) return download_failed(head.error());
  // Only 400 to 599 fails here; any other final status goes on to the body, where the XMLTV sniff
  // can still turn it down.
  if (head->status >= 400 && head->status <= 599) {
    std::string status = "HTTP status " + std::to_string(head->status);
    if (!head->status_text.empty()) status += " " + head->status_text;
    return fail("HTTP error from EPG URL " + url + ": " + status + " for url (" + head->url + ")");
  }
  EpgFeedResponse response{*started, *head, std::nullopt};
  response.content_length = platform::announced_body_length(response.head);
  base::log_info("EPG download started, total size: " +
                 (response.content_length ? "Some(" + std::to_string(*response.content_length) + ")" : std::string("None")) +
                 " bytes");
  const std::string encoding_text = content_encoding_text(response);
  // The hint affects logging alone. Whether the body is decompressed is decided later from its own
  // bytes, so a wrong header or file ending does no harm.
  const bool gzip_hint = encoding_text != "none" && base::ascii_lower(encoding_text).find("gzip") != std::string::npos;
  if (!options.shared_feed && (gzip_hint || url_gzipped(url)))
    base::log_info(std::string("[EPG] Will decompress response (URL gzipped: ") + (url_gzipped(url) ? "true" : "false") +
                   ", Content-Encoding: " + encoding_text + ")");
  return response;
}

// Serves one chunk at a time, so reads may be short: a 10-byte chunk read into a 4-byte buffer
// gives 4, 4, then 2. An empty chunk would look like the end of the stream, which is why the
// sender skips those.
ReadResult ChunkChannelReader::read(std::span<char> into) {
  if (position_ >= chunk_.size()) {
    if (done_) return {};
    auto next = channel_->receive();
    if (!next) {
      done_ = true;
      chunk_.clear();
      return {};
    }
    chunk_ = std::move(*next);
    position_ = 0;
  }
  const std::size_t n = std::min(chunk_.size() - position_, into.size());
  std::memcpy(into.data(), chunk_.data() + position_, n);
  position_ += n;
  return {n, std::nullopt};
}

ChunkDownload::ChunkDownload(EpgFeedResponse response, const EpgDownloadOptions& options)
    : transfer_(std::move(response.transfer)), status_(std::make_shared<DownloadStatus>()) {
  auto channel = std::make_shared<ChunkChannel>();
  reader_ = std::make_unique<ChunkChannelReader>(channel);
  // The body's own time, counted from here: the head had its limit.
  transfer_->set_deadline(net::Transfer::Clock::now() + options.deadline);
  const auto limit = options.deadline;
  // The thread holds its own shared pointers and never touches `this`.
  thread_ = std::thread([transfer = transfer_, status = status_, channel, limit] {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      auto chunk = transfer->read_body(kChunkPiece);
      if (!chunk) {
        const bool took_too_long = transfer->deadline_fired();
        std::string reason =
            took_too_long ? "the download took longer than " +
                                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s"
                          : chunk.error();
        // A cancel from `join()` is not a network error and leaves both flags unset. A fired
        // deadline counts as one even when the client reports it as a cancel.
        if (chunk.error() != platform::kHttpCancelled || took_too_long) {
          base::log_warn("Download error: " + base::redact_secrets(reason));
          status->network_error = true;
        }
        break;
      }
      if (!chunk->data.empty()) {
        // The size is added before the move empties the string.
        status->bytes_downloaded += chunk->data.size();
        if (!channel->send(std::move(chunk->data))) break;
      }
      // Tested after the data is sent, since the last chunk can carry both bytes and the done
      // mark.
      if (chunk->done) {
        status->download_ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        status->completed = true;
        break;
      }
    }
    // Reached from every break, after the last status write; without it the reader would wait
    // forever for another chunk.
    channel->close_sender();
  });
}

// Dropping an untaken reader closes the channel and frees a sender blocked on a full one. A reader
// that was taken must already be destroyed by its owner, or this could wait without end. A second
// call does nothing.
void ChunkDownload::join() {
  reader_.reset();
  // The reader has seen the end (the status is set by then) or stopped
  // early; either way nothing more of the body is wanted.
  if (thread_.joinable()) {
    // Wakes a thread that is still waiting for body bytes, which closing the channel cannot do.
    transfer_->cancel();
    thread_.join();
  }
}

ChunkDownload::~ChunkDownload() { join(); }

std::expected<std::uint64_t, std::string> verify_epg_download(const DownloadStatus& status,
                                                              std::optional<std::uint64_t> content_length,
                                                              const std::string& label, std::string_view kept) {
  const std::uint64_t bytes = status.bytes_downloaded;
  const std::string tail = "; " + std::string(kept);
  if (status.network_error)
    return std::unexpected("EPG download for " + label + " was interrupted by a network error" + tail);
  if (!status.completed) return std::unexpected("EPG download for " + label + " did not complete" + tail);
  // Only a shortfall fails: with 1000 announced, 900 is refused while 1000 or 1200 passes. With no
  // announced length, `completed` alone decides.
  if (content_length && bytes < *content_length)
    return std::unexpected("Incomplete EPG download: expected " + std::to_string(*content_length) + " bytes but got " +
                           std::to_string(bytes) + tail);
  base::log_info("[EPG] EPG Download verified successful (" + std::to_string(bytes) + " bytes).");
  return bytes;
}

// `front_` reads from `*gzip_`, so `gzip_` has to stay declared first.
XmltvStream::XmltvStream(ByteReader& body) : gzip_(std::make_unique<GzipAutoReader>(body)), front_(*gzip_, kSniffBytes) {}

// Returns null when the front shows no XMLTV, an empty body included; by then those bytes have
// been taken from `body`. Otherwise `body` must outlive the stream.
std::unique_ptr<XmltvStream> open_xmltv_stream(ByteReader& body, bool url_gzipped, const std::string& content_encoding,
                                               std::string_view decompress_line) {
  std::unique_ptr<XmltvStream> stream(new XmltvStream(body));
  ReadAhead& front = stream->front_;
  // A read error here is left for the parser to meet again and report.
  while (front.end < front.capacity && !front.ended)
    if (front.fill().error) break;
  if (stream->gzip_->is_gzip())
    base::log_info(replace_braces(decompress_line, url_gzipped ? "true" : "false", content_encoding));
  // Looks at the buffered bytes without consuming them, so the parser still gets the feed from its
  // first byte.
  const std::string_view sniffed = front.unread();
  if (sniffed.find("<programme") == std::string_view::npos && sniffed.find("<tv") == std::string_view::npos) return nullptr;
  return stream;
}

}  // namespace zelmo::epg
