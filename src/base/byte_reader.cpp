/*
 * Serves bytes from memory, a file or another reader through one `read` call, where a size of 0
 * without an error means the end. GzipAutoReader fills its ReadAhead until two bytes are there,
 * settles its mode from them, and then either passes bytes through or inflates them member by
 * member. The unread bytes lie between `pos` and `end`; a fill moves them to the front, so
 * pointers into the buffer do not outlive it.
 */
#include "base/byte_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zlib.h>

namespace zelmo::base {
namespace {
constexpr std::size_t kInputSize = 64 * 1024;
}

ReadResult ReadAhead::fill() {
  // With pos 65535 and end 65536 one byte is left; it moves to index 0 and frees 65535. The ranges
  // may overlap, hence memmove.
  if (pos > 0) {
    std::memmove(data.get(), data.get() + pos, end - pos);
    end -= pos;
    pos = 0;
  }
  ReadResult r = inner.read(std::span<char>(data.get() + end, capacity - end));
  if (r.error) return r;
  if (r.size == 0) ended = true;
  end += r.size;
  return r;
}

ReadResult ReadAhead::pass_on(std::span<char> into) {
  // Buffered and fresh bytes are not joined in one call, so a result shorter than `into` is no
  // sign of the end.
  if (pos < end) {
    std::size_t n = std::min(into.size(), end - pos);
    std::memcpy(into.data(), data.get() + pos, n);
    pos += n;
    return {n, std::nullopt};
  }
  if (ended) return {};
  return inner.read(into);
}

ReadResult MemoryReader::read(std::span<char> into) {
  std::size_t n = std::min(into.size(), bytes_.size());
  std::memcpy(into.data(), bytes_.data(), n);
  bytes_.remove_prefix(n);
  return {n, std::nullopt};
}

std::unique_ptr<FileReader> FileReader::open(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileReader>(new FileReader(file));
}

FileReader::~FileReader() { std::fclose(file_); }

ReadResult FileReader::read(std::span<char> into) {
  std::size_t n = std::fread(into.data(), 1, into.size(), file_);
  if (n == 0 && std::ferror(file_)) return {0, std::string("file read failed: ") + std::strerror(errno)};
  return {n, std::nullopt};
}

struct GzipAutoReader::Inflater {
  z_stream stream{};
  bool member_open = false;
  ~Inflater() { inflateEnd(&stream); }
};

GzipAutoReader::GzipAutoReader(ByteReader& inner) : input_(inner, kInputSize) {}

// Defined here because the header only declares Inflater, and unique_ptr needs the whole type to
// delete it.
GzipAutoReader::~GzipAutoReader() = default;

ReadResult GzipAutoReader::read(std::span<char> into) {
  // With no room for output inflate could make no progress, and the loop in read_gzip would not
  // end.
  if (into.empty()) return {};
  if (mode_ == Mode::undecided) {
    // Two bytes decide; a reader may hand them over one at a time.
    while (input_.end < 2 && !input_.ended) {
      ReadResult r = input_.fill();
      if (r.error) return r;
    }
    bool gzip = input_.end >= 2 && static_cast<unsigned char>(input_.data[0]) == 0x1F &&
                static_cast<unsigned char>(input_.data[1]) == 0x8B;
    mode_ = gzip ? Mode::gzip : Mode::plain;
    gzip_ = gzip;
    if (gzip) {
      inflater_ = std::make_unique<Inflater>();
      if (inflateInit2(&inflater_->stream, 16 + MAX_WBITS) != Z_OK) return {0, std::string("gzip: cannot start")};
    }
  }
  if (mode_ == Mode::plain) {
    return input_.pass_on(into);
  }
  if (mode_ == Mode::finished) return {};
  return read_gzip(into);
}

ReadResult GzipAutoReader::read_gzip(std::span<char> into) {
  z_stream& z = inflater_->stream;
  while (true) {
    if (input_.pos == input_.end) {
      if (input_.ended) {
        if (inflater_->member_open) return {0, std::string("gzip stream ended early")};
        mode_ = Mode::finished;
        return {};
      }
      ReadResult r = input_.fill();
      if (r.error) return r;
      continue;
    }
    if (!inflater_->member_open) {
      // What follows a finished member is another member or, as gzip itself
      // allows, padding that ends the stream.
      if (input_.end - input_.pos < 2 && !input_.ended) {
        ReadResult r = input_.fill();
        if (r.error) return r;
        continue;
      }
      if (input_.end - input_.pos < 2 || static_cast<unsigned char>(input_.data[input_.pos]) != 0x1F ||
          static_cast<unsigned char>(input_.data[input_.pos + 1]) != 0x8B) {
        mode_ = Mode::finished;
        return {};
      }
      inflateReset(&z);
      inflater_->member_open = true;
    }
    z.next_in = reinterpret_cast<Bytef*>(input_.data.get() + input_.pos);
    z.avail_in = static_cast<uInt>(input_.end - input_.pos);
    z.next_out = reinterpret_cast<Bytef*>(into.data());
    // avail_out can be narrower than size_t; the 1 GiB cap keeps the cast from cutting the count.
    const std::size_t room = std::min<std::size_t>(into.size(), std::size_t{1} << 30);
    z.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z, Z_NO_FLUSH);
    // inflate leaves unused input at the tail: end 100 with avail_in 40 puts pos at 60, where
    // another member may begin.
    input_.pos = input_.end - z.avail_in;
    std::size_t produced = room - z.avail_out;
    if (rc == Z_STREAM_END) {
      inflater_->member_open = false;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return {0, std::string("gzip: ") + (z.msg != nullptr ? z.msg : "corrupt data")};
    }
    // A header or an empty member yields no bytes; returning 0 for it would read as the end, so
    // the loop goes on.
    if (produced > 0) return {produced, std::nullopt};
  }
}

}  // namespace zelmo::base
