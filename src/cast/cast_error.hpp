#pragma once
// The error of every Cast connection operation. Callers that report one turn
// it into its diagnostic text, the kind name followed by its detail in
// parentheses:
//
//   Internal("Failed to load media.")
//   Io(Os { code: 111, kind: ConnectionRefused, message: "Connection refused" })
//   Io(Error { kind: UnexpectedEof, message: "connection closed inside a frame" })
//
// The media commands put that text behind their own prefixes, and their
// reconnect rule searches it for the error kind names (ConnectionReset,
// TimedOut, ...), so an operating-system error always carries both its number
// and its kind name.

#include <expected>
#include <string>
#include <string_view>

namespace zelmo::cast {

struct CastError {
  enum class Kind { internal, io, protobuf, serialization, parsing, tls };

  Kind kind;
  // Internal, Protobuf, Serialization, Parsing, Tls: the message.
  // Io: the rendered error (`Os { ... }` or `Error { ... }`).
  std::string detail;

  std::string text() const;

  static CastError internal(std::string message) { return {Kind::internal, std::move(message)}; }
  static CastError protobuf(std::string message) { return {Kind::protobuf, std::move(message)}; }
  static CastError serialization(std::string message) { return {Kind::serialization, std::move(message)}; }
  static CastError parsing(std::string message) { return {Kind::parsing, std::move(message)}; }
  static CastError tls(std::string message) { return {Kind::tls, std::move(message)}; }
  // An operating-system error by its errno.
  static CastError os(int code);
  // A condition without an operating-system error, by its kind name
  // ("UnexpectedEof", "InvalidData", ...).
  static CastError io(std::string_view kind, std::string_view message);

  bool operator==(const CastError&) const = default;
};

template <class T>
using CastResult = std::expected<T, CastError>;

// The kind name of a Linux errno: 111 ConnectionRefused, 104 ConnectionReset,
// 110 TimedOut, 11 WouldBlock, ...; "Uncategorized" for the rest.
std::string_view os_error_kind(int code);

// `text` in double quotes with `"` and `\` escaped, as the diagnostic texts
// show messages.
std::string quoted(std::string_view text);

}  // namespace zelmo::cast
