/*
 * Returns the last lines of a file as valid UTF-8 without reading the whole of a large one. Blocks
 * are read from the end backwards while line breaks are counted, then joined in file order,
 * stripped of carriage returns before line feeds, and decoded last. Decoding after the join keeps
 * a character that straddles two blocks whole.
 */
#include "platform/text_tail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/utf8.hpp"

namespace zelmo::platform {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Each byte that starts no valid sequence becomes one replacement character: `a`, 0xFF, `b` turns
// into five bytes.
std::string decode_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = base::utf8_sequence_length(p + i, bytes.size() - i);
    if (n == 0) {
      text += kReplacement;
      ++i;
    } else {
      text.append(bytes.substr(i, n));
      i += n;
    }
  }
  return text;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string read_text_tail_lines(const std::filesystem::path& file, std::size_t count) {
  if (count == 0) return {};
  Fd fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info {};
  // A missing file, a folder or a device gives the same empty text as an empty file.
  if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const auto size = static_cast<std::size_t>(info.st_size);

  // Blocks from the end backwards until `count` line breaks stand before the
  // last line (a final line feed does not count) or the file begins.
  std::vector<std::string> blocks;
  std::size_t position = size;
  std::size_t breaks = 0;
  bool skip_final = true;
  std::size_t cut = std::string::npos;  // in the earliest block: the start of the tail
  while (position > 0 && cut == std::string::npos) {
    // A file of 150000 bytes is read at 84464, then 18928, then 0, the last block being the short
    // one.
    std::size_t length = std::min(kBlock, position);
    position -= length;
    std::string block(length, '\0');
    std::size_t done = 0;
    while (done < length) {
      ssize_t got = ::pread(fd.fd, block.data() + done, length - done, static_cast<off_t>(position + done));
      if (got < 0) return {};
      if (got == 0) break;  // shrunk while read: what is there is the tail
      done += static_cast<std::size_t>(got);
    }
    block.resize(done);
    for (std::size_t i = block.size(); i-- > 0;) {
      if (block[i] != '\n') continue;
      // With `a\nb\nc\n` and a count of 2, the break at 5 is skipped, those at 3 and 1 are
      // counted, and the tail starts at 2.
      if (skip_final && position + i + 1 == size) continue;
      if (++breaks == count) {
        cut = i + 1;
        break;
      }
    }
    skip_final = false;
    blocks.push_back(std::move(block));
  }

  std::string bytes;
  // The block pushed last lies earliest in the file, so the reverse walk restores file order and
  // `cut` applies to its first block only.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    bytes.append(it == blocks.rbegin() && cut != std::string::npos ? std::string_view(*it).substr(cut)
                                                                   : std::string_view(*it));
  blocks.clear();
  if (bytes.ends_with('\n')) {
    bytes.pop_back();
    if (bytes.ends_with('\r')) bytes.pop_back();
  }

  std::string out;
  out.reserve(bytes.size());
  std::size_t start = 0;
  while (true) {
    std::size_t end = bytes.find('\n', start);
    std::string_view line = std::string_view(bytes).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only a carriage return before a line feed goes; one at the very end of an unfinished last
    // line stays.
    if (end != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.append(line);
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return decode_lossy(out);
}

}  // namespace zelmo::platform
