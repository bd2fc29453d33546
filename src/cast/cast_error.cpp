/*
 * Turns error codes and messages into diagnostic text. The detail of a CastError is a plain
 * message for most kinds, but for the io kind it is a description that os() or io() has already
 * rendered. text() then puts the kind name around it, so each message is quoted exactly once on
 * its way out.
 */
#include "cast/cast_error.hpp"

#include <cerrno>
#include <system_error>

namespace zelmo::cast {

// The views point at string literals, so they stay valid for the whole run.
std::string_view os_error_kind(int code) {
  switch (code) {
    case ENOENT: return "NotFound";
    case EPERM:
    case EACCES: return "PermissionDenied";
    case ECONNREFUSED: return "ConnectionRefused";
    case ECONNRESET: return "ConnectionReset";
    case ECONNABORTED: return "ConnectionAborted";
    case EHOSTUNREACH: return "HostUnreachable";
    case ENETUNREACH: return "NetworkUnreachable";
    case ENETDOWN: return "NetworkDown";
    case ENOTCONN: return "NotConnected";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case EPIPE: return "BrokenPipe";
    case EAGAIN: return "WouldBlock";
    case ETIMEDOUT: return "TimedOut";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    case ENOMEM: return "OutOfMemory";
    default: return "Uncategorized";
  }
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Escaping keeps an inner quote from reading as the end: a"b comes out as "a\"b". Other
    // characters, line breaks included, pass unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

CastError CastError::os(int code) {
  return {Kind::io, "Os { code: " + std::to_string(code) + ", kind: " + std::string(os_error_kind(code)) +
                        ", message: " + quoted(std::system_category().message(code)) + " }"};
}

CastError CastError::io(std::string_view kind, std::string_view message) {
  return {Kind::io, "Error { kind: " + std::string(kind) + ", message: " + quoted(message) + " }"};
}

std::string CastError::text() const {
  switch (kind) {
    case Kind::internal: return "Internal(" + quoted(detail) + ")";
    // The message inside is quoted already; quoting the detail again would double its escapes.
    case Kind::io: return "Io(" + detail + ")";
    case Kind::protobuf: return "Protobuf(" + quoted(detail) + ")";
    case Kind::serialization: return "Serialization(" + quoted(detail) + ")";
    case Kind::parsing: return "Parsing(" + quoted(detail) + ")";
    case Kind::tls: return "Tls(" + quoted(detail) + ")";
  }
  return {};
}

}  // namespace zelmo::cast
