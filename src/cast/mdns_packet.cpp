/*
 * Translates between DNS packets and Message, Question and Record values. Parsing moves one Reader
 * front to back through header, questions and records, so each part must be consumed exactly for
 * the next to be read at the right place; one failed read gives up the packet. Encoding appends to
 * a string and returns nothing if a name or record does not fit. Both directions use the same
 * escaped text for names, so a parsed name can be written out again.
 */
#include "cast/mdns_packet.hpp"

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"

namespace zelmo::cast::mdns {

namespace {

// Bounds-checked cursor over a packet it does not own, so the packet's bytes must outlive it. The
// offset must stay at or below the packet's size: the checks subtract it from the size, and an
// offset beyond the end would wrap round to a huge remainder.
class Reader {
 public:
  explicit Reader(std::string_view packet) : packet_(packet) {}

  std::size_t offset() const { return at_; }
  // Not checked here; callers pass offsets obtained from this reader.
  void seek(std::size_t at) { at_ = at; }
  bool skip(std::size_t count) {
    if (packet_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }
  std::optional<std::uint8_t> u8() {
    if (at_ >= packet_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(packet_[at_++]);
  }
  std::optional<std::uint16_t> u16() {
    if (packet_.size() - at_ < 2) return std::nullopt;
    auto value = static_cast<std::uint16_t>((byte(at_) << 8) | byte(at_ + 1));
    at_ += 2;
    return value;
  }
  std::optional<std::uint32_t> u32() {
    auto high = u16();
    auto low = u16();
    if (!high || !low) return std::nullopt;
    // Widened before the shift, since a high half of 0x8000 or more would not fit a signed int.
    return (std::uint32_t{*high} << 16) | *low;
  }
  std::optional<std::string_view> bytes(std::size_t count) {
    if (packet_.size() - at_ < count) return std::nullopt;
    auto out = packet_.substr(at_, count);
    at_ += count;
    return out;
  }

  // A name at the current offset, compression pointers followed; the offset
  // moves past the name as written here.
  std::optional<std::string> name() {
    std::string out;
    std::size_t wire_length = 1;  // the root's zero byte
    // The walk uses its own cursor, so at_ stays put if the name turns out to be malformed.
    std::size_t cursor = at_;
    std::optional<std::size_t> resume;
    std::size_t jumps = 0;
    for (;;) {
      if (cursor >= packet_.size()) return std::nullopt;
      const std::uint8_t length = byte(cursor);
      // Both top bits set mark a pointer, and the other 14 bits are an offset from the packet's
      // start: 0xC0 0x0C leads to offset 12.
      if ((length & 0xC0) == 0xC0) {
        if (cursor + 1 >= packet_.size() || ++jumps > kMaxPointerJumps) return std::nullopt;
        // The first pointer alone decides where reading goes on: one at offset 45 leaves the
        // reader at 47, wherever it and later pointers lead.
        if (!resume) resume = cursor + 2;
        cursor = (std::size_t{length & 0x3Fu} << 8) | byte(cursor + 1);
        continue;
      }
      if (length & 0xC0) return std::nullopt;  // reserved label types
      if (length == 0) {
        at_ = resume.value_or(cursor + 1);
        // The root has no labels; "." keeps it distinct from an empty string, and put_name accepts
        // it.
        if (out.empty()) out = ".";
        return out;
      }
      if (length > kMaxLabel || cursor + 1 + length > packet_.size()) return std::nullopt;
      // Counts bytes as on the wire, without the escapes: "Fake-1._googlecast._tcp.local." makes 1
      // + 7 + 12 + 5 + 6 = 31. Checked before the label is appended, which also bounds the text
      // built.
      wire_length += 1 + length;
      if (wire_length > kMaxName) return std::nullopt;
      // A dot inside a label is written "\\." so the text splits back
      // into the same labels.
      for (char c : packet_.substr(cursor + 1, length)) {
        if (c == '.' || c == '\\') out.push_back('\\');
        out.push_back(c);
      }
      out.push_back('.');
      cursor += 1 + length;
    }
  }

 private:
  // char may be signed; without the cast a byte such as 0xC0 could turn negative and upset the
  // shifts and length tests.
  std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(packet_[at]); }

  std::string_view packet_;
  std::size_t at_ = 0;
};

// Reads the fixed fields in wire order and tests them together, which works because a read past
// the end just yields nothing. The class is read to step over it and is not compared.
std::optional<Record> read_record(Reader& reader) {
  Record record;
  auto name = reader.name();
  auto type = reader.u16();
  auto klass = reader.u16();
  auto ttl = reader.u32();
  auto length = reader.u16();
  if (!name || !type || !klass || !ttl || !length) return std::nullopt;
  record.name = std::move(*name);
  record.type = *type;
  record.ttl = *ttl;
  const std::size_t start = reader.offset();
  // Consumes the data before looking at the type, so the reader already stands at the next record
  // when an unknown type returns early.
  auto data = reader.bytes(*length);
  if (!data) return std::nullopt;
  // Names inside the data may point anywhere before; read them on a reader
  // placed at the data, then check they stayed inside it.
  switch (record.type) {
    case kTypeA:
      if (data->size() != 4) return std::nullopt;
      std::copy(data->begin(), data->end(), record.address.begin());
      break;
    case kTypeAaaa:
      if (data->size() != 16) return std::nullopt;
      std::copy(data->begin(), data->end(), record.address.begin());
      break;
    case kTypeTxt: {
      std::size_t at = 0;
      while (at < data->size()) {
        const std::size_t piece = static_cast<std::uint8_t>((*data)[at]);
        if (at + 1 + piece > data->size()) return std::nullopt;
        // Each piece follows its length byte: 3 'a' '=' 'b' 0 gives the single string "a=b", as
        // empty pieces are left out.
        if (piece > 0) record.txt.emplace_back(data->substr(at + 1, piece));
        at += 1 + piece;
      }
      break;
    }
    case kTypePtr:
    case kTypeSrv:
      break;
    default:
      return record;
  }
  if (record.type == kTypePtr || record.type == kTypeSrv) {
    // Names inside the data may point back anywhere in the packet, but must
    // end inside the data.
    const std::size_t after = reader.offset();
    reader.seek(start);
    if (record.type == kTypeSrv) {
      auto priority = reader.u16();
      auto weight = reader.u16();
      auto port = reader.u16();
      if (!priority || !weight || !port) return std::nullopt;
      record.port = *port;
    }
    auto target = reader.name();
    // Also catches SRV data too short for its three numbers and a name, since reading those has
    // already run past `after`.
    if (!target || reader.offset() > after) return std::nullopt;
    record.target = std::move(*target);
    // Skips bytes left over between the target name and the end of the data.
    reader.seek(after);
  }
  return record;
}

// High byte first, as DNS wants it: 0x8400 becomes 0x84 0x00.
void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value >> 16));
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

// Reverses Reader::name: "Mr\. Smith.local." becomes the labels "Mr. Smith" and "local". On false,
// `out` may hold part of the name, so callers must discard it.
bool put_name(std::string& out, std::string_view name) {
  std::size_t wire_length = 1;
  std::string label;
  bool escaped = false;
  auto close_label = [&] {
    // An empty label would write a zero length, which readers take as the end of the name; "a..b."
    // is therefore refused.
    if (label.empty() || label.size() > kMaxLabel) return false;
    wire_length += 1 + label.size();
    if (wire_length > kMaxName) return false;
    out.push_back(static_cast<char>(label.size()));
    out += label;
    label.clear();
    return true;
  };
  // The root skips the loop, where its dot would try to close an empty label.
  if (name != ".") {
    for (char c : name) {
      if (escaped) {
        label.push_back(c);
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '.') {
        if (!close_label()) return false;
      } else {
        label.push_back(c);
      }
    }
    if (escaped) return false;
    // The final dot may be missing: "local" and "local." give the same bytes.
    if (!label.empty() && !close_label()) return false;
  }
  out.push_back('\0');
  return true;
}

bool put_record(std::string& out, const Record& record) {
  if (!put_name(out, record.name)) return false;
  put16(out, record.type);
  put16(out, 1);  // IN
  put32(out, record.ttl);
  // Built apart from `out` because the data's length has to be written before it.
  std::string data;
  switch (record.type) {
    case kTypeA:
      data.assign(record.address.begin(), record.address.begin() + 4);
      break;
    case kTypeAaaa:
      data.assign(record.address.begin(), record.address.end());
      break;
    case kTypeTxt:
      for (const auto& piece : record.txt) {
        // The length must fit one byte, and read_record would drop an empty piece.
        if (piece.empty() || piece.size() > 255) return false;
        data.push_back(static_cast<char>(piece.size()));
        data += piece;
      }
      // A TXT record needs at least one string, so an empty list is sent as one of length zero; it
      // reads back as an empty list.
      if (data.empty()) data.push_back('\0');
      break;
    case kTypeSrv:
      put16(data, 0);
      put16(data, 0);
      put16(data, record.port);
      // The SRV host follows the three numbers in the same form as a PTR target.
      [[fallthrough]];
    case kTypePtr:
      if (!put_name(data, record.target)) return false;
      break;
    default:
      return false;
  }
  put16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
  return true;
}

}  // namespace

std::optional<Message> parse_message(std::string_view packet) {
  Reader reader(packet);
  auto id = reader.u16();
  auto flags = reader.u16();
  auto questions = reader.u16();
  auto answers = reader.u16();
  auto authority = reader.u16();
  auto additional = reader.u16();
  if (!id || !flags || !questions || !answers || !authority || !additional) return std::nullopt;
  const std::size_t records = std::size_t{*answers} + *authority + *additional;
  // Questions count too: 1 question with 63 records passes, with 64 it does not. Testing the
  // header's counts first refuses an inflated packet before its entries are read.
  if (std::size_t{*questions} + records > kMaxRecords) return std::nullopt;
  Message message;
  message.id = *id;
  // The top flag bit tells responses from queries: 0x8400 has it, 0 does not.
  message.response = (*flags & 0x8000) != 0;
  for (std::size_t i = 0; i < *questions; ++i) {
    auto name = reader.name();
    auto type = reader.u16();
    auto klass = reader.u16();
    if (!name || !type || !klass) return std::nullopt;
    message.questions.push_back(Question{std::move(*name), *type});
  }
  for (std::size_t i = 0; i < records; ++i) {
    // A record of another type is read in full as well, to move the reader past it. A malformed
    // one drops the packet, including the records already gathered.
    auto record = read_record(reader);
    if (!record) return std::nullopt;
    switch (record->type) {
      case kTypeA:
      case kTypeAaaa:
      case kTypePtr:
      case kTypeSrv:
      case kTypeTxt:
        message.records.push_back(std::move(*record));
        break;
      default:
        break;
    }
  }
  return message;
}

// The header is six 16-bit numbers: id, flags and four counts, of which only the first, for
// questions, is filled.
std::optional<std::string> encode_query(const std::vector<Question>& questions) {
  if (questions.size() > kMaxRecords) return std::nullopt;
  std::string out;
  put16(out, 0);  // mDNS queries carry id 0
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(questions.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  for (const auto& question : questions) {
    if (!put_name(out, question.name)) return std::nullopt;
    put16(out, question.type);
    put16(out, 1);  // IN, multicast answer wanted
  }
  return out;
}

std::optional<std::string> encode_response(const std::vector<Record>& records) {
  if (records.size() > kMaxRecords) return std::nullopt;
  std::string out;
  put16(out, 0);
  put16(out, 0x8400);  // response, authoritative
  put16(out, 0);
  // Second of the four counts, the answers; the limit above keeps it within 16 bits.
  put16(out, static_cast<std::uint16_t>(records.size()));
  put16(out, 0);
  put16(out, 0);
  for (const auto& record : records)
    if (!put_record(out, record)) return std::nullopt;
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return base::equals_nocase(a, b); }

// The first piece with a matching name decides, even if its value is not valid UTF-8; later
// duplicates are not looked at.
std::optional<std::string> txt_property(const std::vector<std::string>& txt, std::string_view key) {
  for (const auto& piece : txt) {
    const std::size_t equals = piece.find('=');
    // Without '=' the whole piece is the name, as substr stops at the end.
    std::string_view name = std::string_view(piece).substr(0, equals);
    if (!base::equals_nocase(name, key)) continue;
    if (equals == std::string::npos) return std::string();
    // Split at the first '=' only, so "fn=a=b" gives "a=b".
    std::string value = piece.substr(equals + 1);
    if (!base::is_valid_utf8(value)) return std::string();
    return value;
  }
  return std::nullopt;
}

}  // namespace zelmo::cast::mdns
