#pragma once
// How far a body download has come, as its download thread reports it to
// the threads that wait on it, and the rule by which a writer that stores
// what the body holds decides to take the library's write lock while the
// rest still arrives: the interface's own writes wait behind that lock for
// at most their busy timeout, so it is taken only once the rest is near.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/http_client.hpp"

namespace zelmo::platform {

// How the download ended; final once the download thread has been joined.
struct DownloadStatus {
  std::atomic<std::uint64_t> bytes_downloaded{0};
  std::atomic<bool> completed{false};
  std::atomic<bool> network_error{false};
  std::atomic<std::uint64_t> download_ms{0};
};

// The longest the rest of a body may be expected to take for its writer to
// hold the database's write lock while it arrives.
inline constexpr std::chrono::seconds kOverlapHorizon{5};

// Whether the body is in, or, once a tenth of it has come, the rest (by its
// announced length) is expected within `horizon` at the rate since `since`.
// A body of unknown length is waited for whole.
bool rest_of_feed_arrives_soon(const DownloadStatus& status, std::optional<std::uint64_t> total_bytes,
                               std::chrono::steady_clock::time_point since, std::chrono::milliseconds horizon,
                               std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The body length a response announces, as the client hands the body on:
// none when it announces none, or sends the body encoded (the client
// decodes it, so the announced length is not what arrives).
std::optional<std::uint64_t> announced_body_length(const HttpResponseHead& head);

// The response's Content-Encoding when it names one other than identity:
// the client unpacks such a body as it arrives.
std::optional<std::string> announced_encoding(const HttpResponseHead& head);

}  // namespace zelmo::platform
