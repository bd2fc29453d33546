/*
 * Supplies bytes from memory, from a file, or from another reader whose content may be gzip. A
 * result of size 0 without an error means the end. The gzip reader decides by the first two bytes,
 * then passes data through or inflates it; bytes fetched but not yet used lie between `input_pos_`
 * and `input_end_` and must be used up before newer ones.
 */
#include "epg/byte_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zlib.h>

namespace zelmo::epg {
namespace {
constexpr std::size_t kInputSize = 64 * 1024;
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
  // A read that fails after some bytes still returns those; the stream's error flag stays set, so
  // a later call that gets none reports it.
  if (n == 0 && std::ferror(file_)) return {0, std::string("file read failed: ") + std::strerror(errno)};
  return {n, std::nullopt};
}

// The zeroed stream lets `inflateEnd` run harmlessly even when `inflateInit2` failed.
struct GzipAutoReader::Inflater {
  z_stream stream{};
  bool member_open = false;
  ~Inflater() { inflateEnd(&stream); }
};

GzipAutoReader::GzipAutoReader(ByteReader& inner) : inner_(inner), input_(new char[kInputSize]) {}

GzipAutoReader::~GzipAutoReader() = default;

// Moves the unused bytes to the front and appends new ones. Callers come with fewer than two bytes
// pending, so there is always room; a full buffer would ask for zero bytes and be taken for the
// end.
ReadResult GzipAutoReader::fill_input() {
  if (input_pos_ > 0) {
    std::memmove(input_.get(), input_.get() + input_pos_, input_end_ - input_pos_);
    input_end_ -= input_pos_;
    input_pos_ = 0;
  }
  ReadResult r = inner_.read(std::span<char>(input_.get() + input_end_, kInputSize - input_end_));
  if (r.error) return r;
  if (r.size == 0) inner_ended_ = true;
  input_end_ += r.size;
  return r;
}

ReadResult GzipAutoReader::read(std::span<char> into) {
  // Size 0 here says nothing about the end of the data.
  if (into.empty()) return {};
  if (mode_ == Mode::undecided) {
    // Two bytes decide; a reader may hand them over one at a time.
    while (input_end_ < 2 && !inner_ended_) {
      ReadResult r = fill_input();
      if (r.error) return r;
    }
    bool gzip = input_end_ >= 2 && static_cast<unsigned char>(input_[0]) == 0x1F &&
                static_cast<unsigned char>(input_[1]) == 0x8B;
    mode_ = gzip ? Mode::gzip : Mode::plain;
    gzip_ = gzip;
    if (gzip) {
      inflater_ = std::make_unique<Inflater>();
      // Adding 16 to the window bits makes zlib expect a gzip header and check the trailer.
      if (inflateInit2(&inflater_->stream, 16 + MAX_WBITS) != Z_OK) return {0, std::string("gzip: cannot start")};
    }
  }
  if (mode_ == Mode::plain) {
    // The bytes read for the decision are part of the content and go out first.
    if (input_pos_ < input_end_) {
      std::size_t n = std::min(into.size(), input_end_ - input_pos_);
      std::memcpy(into.data(), input_.get() + input_pos_, n);
      input_pos_ += n;
      return {n, std::nullopt};
    }
    return inner_.read(into);
  }
  if (mode_ == Mode::finished) return {};
  return read_gzip(into);
}

ReadResult GzipAutoReader::read_gzip(std::span<char> into) {
  z_stream& z = inflater_->stream;
  while (true) {
    if (input_pos_ == input_end_) {
      if (inner_ended_) {
        // Input may end between members, but not inside one.
        if (inflater_->member_open) return {0, std::string("gzip stream ended early")};
        mode_ = Mode::finished;
        return {};
      }
      ReadResult r = fill_input();
      if (r.error) return r;
      continue;
    }
    if (!inflater_->member_open) {
      // What follows a finished member is another member or, as gzip itself
      // allows, padding that ends the stream.
      if (input_end_ - input_pos_ < 2 && !inner_ended_) {
        ReadResult r = fill_input();
        if (r.error) return r;
        continue;
      }
      if (input_end_ - input_pos_ < 2 || static_cast<unsigned char>(input_[input_pos_]) != 0x1F ||
          static_cast<unsigned char>(input_[input_pos_ + 1]) != 0x8B) {
        mode_ = Mode::finished;
        return {};
      }
      // The first member comes through here too, since `member_open` starts false.
      inflateReset(&z);
      inflater_->member_open = true;
    }
    z.next_in = reinterpret_cast<Bytef*>(input_.get() + input_pos_);
    z.avail_in = static_cast<uInt>(input_end_ - input_pos_);
    z.next_out = reinterpret_cast<Bytef*>(into.data());
    // zlib's counters are `uInt`, narrower than `size_t` on 64-bit systems; the cap of 1 GiB keeps
    // the conversion exact.
    const std::size_t room = std::min<std::size_t>(into.size(), std::size_t{1} << 30);
    z.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z, Z_NO_FLUSH);
    // `avail_in` is what zlib left over: with an end of 1000 and 200 left, the position becomes
    // 800.
    input_pos_ = input_end_ - z.avail_in;
    std::size_t produced = room - z.avail_out;
    if (rc == Z_STREAM_END) {
      inflater_->member_open = false;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return {0, std::string("gzip: ") + (z.msg != nullptr ? z.msg : "corrupt data")};
    }
    // With nothing produced, for instance after header bytes alone, the loop goes on, as returning
    // 0 would signal the end.
    if (produced > 0) return {produced, std::nullopt};
  }
}

}  // namespace zelmo::epg
