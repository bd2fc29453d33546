/*
 * Converts page messages into BridgeRequests, turns results and events into JSON text, and builds
 * the scripts injected into pages. An incoming message first passes FramePieces::add, which
 * gathers pieces in FrameBuffers until a frame is whole; parse_bridge_request then reads that
 * text. Each buffer charges its capacity to a FrameBudget before growing. The budget is shared
 * between pages and counts atomically, while a FramePieces has no lock and must be given one
 * message at a time.
 */
#include "webview/page_bridge.hpp"

#include <sodium.h>

#include <charconv>
#include <set>
#include <vector>

#include "base/base64.hpp"
#include "base/json_read.hpp"
#include "config/test_endpoints.hpp"

namespace zelmo::webview {

namespace scripts {
// Without extern, a const at namespace scope would be a separate, empty view private to this file.
extern const std::string_view page_bridge;
extern const std::string_view bridge_transport_webkit;
extern const std::string_view bridge_transport_socket;
extern const std::string_view shell_api;
extern const std::string_view shell_plugins;
}  // namespace scripts

namespace {

// Replaces the first occurrence only; a text without the marker comes back unchanged.
std::string replace_once(std::string_view text, std::string_view marker, std::string_view value) {
  std::string out(text);
  if (auto at = out.find(marker); at != std::string::npos) out.replace(at, marker.size(), value);
  return out;
}

// The run's test endpoints as a script literal; a "<" is escaped so that the
// text cannot close the inline script element the test bridge puts it in.
std::string test_endpoints_literal() {
  // The last argument makes the dump pure ASCII, with other characters written as escapes.
  std::string json = nlohmann::json(config::test_endpoints()).dump(-1, ' ', true);
  std::string out;
  // In JSON a "<" can only stand inside a string, where the escape reads back as the same
  // character.
  for (char c : json) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return out;
}

// Transport and bridge share one function scope, so the bridge can use the transport's names while
// the page cannot. The shell scripts run outside it and reach the bridge only through what it
// makes global.
std::string assemble(const std::string& transport) {
  std::string script = "(function () {\n'use strict';\n";
  script += transport;
  script += replace_once(scripts::page_bridge, "{/*__ZELMO_TEST_ENDPOINTS__*/}", test_endpoints_literal());
  script += "})();\n";
  // The shell's page API and its plugin members build on the bridge above.
  script += scripts::shell_api;
  script += scripts::shell_plugins;
  return script;
}

}  // namespace

// Walks the members once. A known key with the wrong type is skipped as if absent, yet still
// counts as seen: {"cmd": 5, "cmd": "x"} fails with "no command name".
std::expected<BridgeRequest, std::string> parse_bridge_request(std::string text) {
  auto frame = base::JsonDocument::open(std::move(text));
  if (!frame) return std::unexpected("malformed bridge request: " + frame.error());
  using base::json_read::type_of;
  using simdjson::ondemand::json_type;
  BridgeRequest request;
  bool is_object = false;
  bool has_command = false;
  bool has_args = false;
  std::optional<bool> bytes_read;  // given: whether it decoded
  std::set<std::string, std::less<>> seen;
  try {
    is_object = (*frame)->for_each_member([&](std::string_view key, base::JsonValue& value) {
      // The first occurrence of a key counts, as in a lookup.
      if (!seen.emplace(key).second) {
        base::json_read::skip(value);
        return;
      }
      if (key == "args") {
        // Read by the command, on its own thread.
        has_args = true;
        return;
      }
      const json_type type = type_of(value);
      if (key == "cmd" && type == json_type::string) {
        request.invocation.command = base::json_read::take(value.get_string());
        has_command = true;
      } else if (key == "id" && type == json_type::number) {
        auto n = base::json_read::read_number(value);
        using Kind = base::json_read::Number::Kind;
        // A number of any other kind, such as a fraction, leaves the id unset.
        if (n.kind == Kind::unsigned_integer) request.id = static_cast<std::int64_t>(n.u);
        if (n.kind == Kind::signed_integer) request.id = n.i;
      } else if (key == "key" && type == json_type::string) {
        request.key = base::json_read::take(value.get_string());
      } else if (key == "bytes") {
        // Set before decoding, so that a value that is not a string, or is bad base64, refuses the
        // frame below instead of running the command without its bytes.
        bytes_read = false;
        if (type == json_type::string) {
          if (auto decoded = base::bytes_from_base64(base::json_read::take(value.get_string()))) {
            request.invocation.bytes = std::move(*decoded);
            bytes_read = true;
          }
        } else {
          base::json_read::skip(value);
        }
      } else {
        base::json_read::skip(value);
      }
    });
  } catch (const base::Malformed& malformed) {
    // simdjson's on-demand parser finds errors as it reads, so broken JSON may only show up during
    // the walk.
    return std::unexpected("malformed bridge request: " + std::string(malformed.what()));
  }
  if (!is_object) return std::unexpected(std::string("malformed bridge request: not an object"));
  if (!has_command) return std::unexpected(std::string("malformed bridge request: no command name"));
  // When a frame has both, the bytes win and the arguments are ignored.
  if (bytes_read) {
    if (!*bytes_read) return std::unexpected(std::string("malformed bridge request: bytes"));
  } else if (has_args) {
    // Moves the document away, so this has to come after the last read from it.
    request.invocation.args = commands::Arguments(std::move(*frame), "args");
  }
  return request;
}

// For example "#7+{"cmd":" returns nothing yet, and "#7."x"}" then returns {"cmd":"x"}. Pieces of
// different ids may interleave, each id having its own buffer.
std::expected<std::optional<std::string>, std::string> FramePieces::add(std::string message) {
  if (!message.starts_with('#')) {
    // A whole frame is checked against the bound alone; it is not added to held_ or charged to the
    // budget.
    if (message.size() > bound_) return std::unexpected(std::string("bridge request too large"));
    return message;
  }
  std::uint64_t id = 0;
  auto [end, failed] = std::from_chars(message.data() + 1, message.data() + message.size(), id);
  // The end check comes before `*end` is read: a message such as "#7" stops right after its
  // digits. An id too large for 64 bits fails too.
  if (failed != std::errc() || end == message.data() + message.size() || (*end != '+' && *end != '.'))
    return std::unexpected(std::string("malformed bridge request: piece header"));
  const bool last = *end == '.';
  std::string_view text(end + 1, message.data() + message.size());
  // Forgets the frame's earlier pieces; erasing the buffer also returns its charge to the budget.
  auto drop = [&](std::string reason) -> std::expected<std::optional<std::string>, std::string> {
    if (auto at = partial_.find(id); at != partial_.end()) {
      held_ -= at->second.text().size();
      partial_.erase(at);
    }
    return std::unexpected(std::move(reason));
  };
  // Counts the text of all this page's unfinished frames together, not just this one.
  if (held_ + text.size() > bound_) return drop("bridge request too large");
  // Built in place because a FrameBuffer can be neither copied nor moved; a known id gives back
  // its existing buffer.
  FrameBuffer& frame = partial_.try_emplace(id, budget_).first->second;
  if (!frame.make_room(text.size()))
    return drop("bridge request too large: the requests being received exceed " + budget_.limit_text() +
                " together");
  frame.text() += text;
  held_ += text.size();
  if (!last) return std::nullopt;
  // Must precede take(), which empties the text whose size is subtracted.
  held_ -= frame.text().size();
  std::string whole = frame.take();
  partial_.erase(id);
  return whole;
}

FrameBudget& FrameBudget::shared() {
  static FrameBudget budget(kUnfinishedFramesBytes);
  return budget;
}

// Comparing with what is left avoids the overflow that `held + bytes` could have: with a limit of
// 100 and 90 held, 20 is refused because it exceeds 10. A failed exchange reloads `held`, so the
// check runs again on the new value.
bool FrameBudget::take(std::size_t bytes) {
  std::size_t held = held_.load();
  do {
    if (bytes > limit_ - held) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  return true;
}

// Give back only what take() granted; more would wrap the unsigned count.
void FrameBudget::give(std::size_t bytes) { held_.fetch_sub(bytes); }

std::string FrameBudget::limit_text() const {
  constexpr std::size_t kMiB = 1024 * 1024;
  // A limit of one and a half mebibytes is not a whole number of them and reads "1572864 bytes".
  if (limit_ >= kMiB && limit_ % kMiB == 0) return std::to_string(limit_ / kMiB) + " MiB";
  return std::to_string(limit_) + " bytes";
}

bool FrameBuffer::make_room(std::size_t more) {
  const std::size_t wanted = text_.size() + more;
  // The capacity the string grows to: at least double, as the library grows
  // it, so the charge is made before the allocation, not after.
  const std::size_t grown = wanted <= text_.capacity() ? text_.capacity() : std::max(wanted, 2 * text_.capacity());
  if (grown > charged_) {
    // Charges only the growth, here 100 if 100 were already charged.
    if (!budget_.take(grown - charged_)) return false;
    charged_ = grown;
  }
  text_.reserve(grown);
  return true;
}

std::string FrameBuffer::take() {
  std::string whole = std::move(text_);
  // A moved-from string has an unspecified state, so a fresh one guarantees an empty start.
  text_ = std::string();
  budget_.give(charged_);
  // Keeps the destructor from giving the same bytes back twice.
  charged_ = 0;
  return whole;
}

std::string answer_frame(const commands::CommandResult& result, std::optional<std::int64_t> id) {
  commands::AnswerJson frame = commands::AnswerJson::object();
  // Without an id the member is left out, not written as null.
  if (id) frame["id"] = *id;
  frame["ok"] = result.has_value();
  if (result)
    frame["value"] = *result;
  else
    frame["error"] = result.error();
  // Texts from outside (file names, provider answers) may hold invalid UTF-8.
  return frame.dump(-1, ' ', false, commands::AnswerJson::error_handler_t::replace);
}

// Event frames carry no "ok" or "id". Invalid UTF-8 is replaced, since dump() would otherwise
// throw.
std::string event_frame(std::string_view event, const nlohmann::json& payload) {
  nlohmann::json frame = {{"event", event}, {"payload", payload}};
  return frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The key is inserted verbatim, so it must not need escaping in a script; the hexadecimal text of
// random_token() does not.
std::string window_bridge_script(std::string_view bridge_key) {
  return assemble(replace_once(scripts::bridge_transport_webkit, "__ZELMO_BRIDGE_KEY__", bridge_key));
}

std::string socket_bridge_script(std::string_view socket_url) {
  return assemble(replace_once(scripts::bridge_transport_socket, "__ZELMO_BRIDGE_URL__", socket_url));
}

// The hash covers the exact bytes of `script`, so the inline element must contain precisely this
// text. "script-src 'self'; img-src *" gets the hash inserted before the semicolon.
std::string policy_allowing_script(std::string_view policy, std::string_view script) {
  // A repeated call returns 1, so only a negative result means failure.
  if (sodium_init() < 0) std::abort();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  std::string source = " 'sha256-" + base::to_base64(digest) + "'";
  std::string out(policy);
  constexpr std::string_view directive = "script-src";
  auto at = out.find(directive);
  // A new script-src takes the place of default-src for scripts, so 'self' is listed along with
  // the hash.
  if (at == std::string::npos) return out + "; script-src 'self'" + source;
  auto end = out.find(';', at);
  out.insert(end == std::string::npos ? out.size() : end, source);
  return out;
}

std::string random_token(std::size_t bytes) {
  if (sodium_init() < 0) std::abort();
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // Two digits per byte plus the terminator that sodium_bin2hex writes, removed below: 16 bytes
  // give 32 characters.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

}  // namespace zelmo::webview
