#pragma once
// Buffered byte sources for the guide and playlist parsers: memory, a file,
// and a reader that undoes gzip when the stream starts with gzip's magic
// bytes.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelmo::base {

struct ReadResult {
  std::size_t size = 0;               // 0 with no error: the end of the stream
  std::optional<std::string> error;   // the stream cannot be read further
};

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual ReadResult read(std::span<char> into) = 0;
};

// Bytes read ahead from a reader, for the readers that look at them before
// passing them on (a gzip header, a byte-order mark).
struct ReadAhead {
  ReadAhead(ByteReader& from, std::size_t size) : inner(from), data(new char[size]), capacity(size) {}
  // Moves what is unread to the front and reads more after it; `ended` is
  // set when the inner reader has no more.
  ReadResult fill();
  std::string_view unread() const { return {data.get() + pos, end - pos}; }
  // Hands on the unread bytes first, then reads straight from the inner
  // reader.
  ReadResult pass_on(std::span<char> into);

  ByteReader& inner;
  std::unique_ptr<char[]> data;
  std::size_t capacity;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool ended = false;
};

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}
  ReadResult read(std::span<char> into) override;

 private:
  std::string_view bytes_;
};

class FileReader final : public ByteReader {
 public:
  // Null when the file cannot be opened; `error` then says why.
  static std::unique_ptr<FileReader> open(const std::string& path, std::string& error);
  ~FileReader() override;
  ReadResult read(std::span<char> into) override;

 private:
  explicit FileReader(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

// Passes plain bytes through and decodes gzip (concatenated members too)
// when the stream begins with 1f 8b. A gzip stream that ends before its last
// member does is a read error, so a cut download is not taken for a whole one.
class GzipAutoReader final : public ByteReader {
 public:
  explicit GzipAutoReader(ByteReader& inner);
  ~GzipAutoReader() override;
  ReadResult read(std::span<char> into) override;
  bool is_gzip() const { return gzip_; }

 private:
  enum class Mode { undecided, plain, gzip, finished };
  struct Inflater;

  ReadResult read_gzip(std::span<char> into);

  ReadAhead input_;
  Mode mode_ = Mode::undecided;
  bool gzip_ = false;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace zelmo::base
