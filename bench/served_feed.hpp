#pragma once
// A generated feed written once to a file, and a handler that serves it from
// 127.0.0.1 in 1 MiB pieces with its length, as a provider would.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "support/loopback_http_server.hpp"
#include "xmltv_feed_generator.hpp"

namespace zelmo::bench {

// Writes the feed of `shape` to `path`; answers its size in bytes.
inline std::size_t write_generated_feed(const FeedShape& shape, const std::filesystem::path& path) {
  std::size_t bytes = 0;
  std::ofstream out(path, std::ios::binary);
  generate_xmltv_feed(shape, [&](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    bytes += piece.size();
  });
  return bytes;
}

inline testing::LoopbackHttpServer::Handler serve_feed_file(std::filesystem::path path, std::size_t bytes) {
  return [path = std::move(path), bytes](const testing::LoopbackHttpServer::Request&) {
    testing::LoopbackHttpServer::Response response;
    response.headers = {{"Content-Length", std::to_string(bytes)}};
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    response.producer = [file](std::string& piece) {
      piece.resize(1 << 20);
      file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
      piece.resize(static_cast<std::size_t>(file->gcount()));
      return !piece.empty();
    };
    return response;
  };
}

}  // namespace zelmo::bench
