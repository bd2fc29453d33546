#include "webview/page_bridge.hpp"

#include <sodium.h>

#include <vector>

#include "base/base64.hpp"
#include "base/json_read.hpp"
#include "base/json_text.hpp"

namespace zelmo::webview {

namespace scripts {
extern const std::string_view page_bridge;
extern const std::string_view bridge_transport_webkit;
extern const std::string_view bridge_transport_socket;
extern const std::string_view shell_api;
extern const std::string_view shell_plugins;
}  // namespace scripts

namespace {

std::string replace_once(std::string_view text, std::string_view marker, std::string_view value) {
  std::string out(text);
  if (auto at = out.find(marker); at != std::string::npos) out.replace(at, marker.size(), value);
  return out;
}

std::string assemble(const std::string& transport) {
  std::string script = "(function () {\n'use strict';\n";
  script += transport;
  script += scripts::page_bridge;
  script += "})();\n";
  // The shell's page API and its plugin members build on the bridge above.
  script += scripts::shell_api;
  script += scripts::shell_plugins;
  return script;
}

// The frame parsed into one document.
std::expected<BridgeRequest, std::string> parse_whole_request(std::string_view text) {
  auto frame = base::parse_arguments(text);
  if (!frame) return std::unexpected("malformed bridge request: " + frame.error());
  if (!frame->is_object()) return std::unexpected(std::string("malformed bridge request: not an object"));
  BridgeRequest request;
  auto cmd = frame->find("cmd");
  if (cmd == frame->end() || !cmd->is_string())
    return std::unexpected(std::string("malformed bridge request: no command name"));
  request.invocation.command = cmd->get<std::string>();
  if (auto id = frame->find("id"); id != frame->end() && id->is_number_integer()) request.id = id->get<std::int64_t>();
  if (auto key = frame->find("key"); key != frame->end() && key->is_string()) request.key = key->get<std::string>();
  if (auto bytes = frame->find("bytes"); bytes != frame->end()) {
    if (!bytes->is_string()) return std::unexpected(std::string("malformed bridge request: bytes"));
    auto decoded = base::bytes_from_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return std::unexpected(std::string("malformed bridge request: bytes"));
    request.invocation.bytes = std::move(*decoded);
  } else if (auto args = frame->find("args"); args != frame->end() && !args->is_null()) {
    request.invocation.args = std::move(*args);
  }
  return request;
}

// A large frame read member by member: everything but the argument object is
// parsed as a small frame of its own, the argument object is only split into
// its members. Nothing when the frame is not in that plain form, and the
// whole frame is parsed instead.
std::optional<BridgeRequest> parse_large_request(const std::shared_ptr<const std::string>& frame) {
  base::json_text::Cursor in(*frame);
  std::string header = "{";
  std::optional<commands::ArgsText> args;
  in.skip_space();
  bool read = base::json_text::read_object(in, [&](const std::string& key) {
    if (key == "args" && !args) {
      args = commands::ArgsText::read(frame, in);
      return args.has_value();
    }
    const char* start = in.position();
    if (key == "bytes" || !in.skip_value(0)) return false;
    if (header.size() > 1) header += ',';
    header += nlohmann::json(key).dump();
    header += ':';
    header.append(start, in.position());
    return true;
  });
  if (!read) return std::nullopt;
  in.skip_space();
  if (!in.at_end() || !args) return std::nullopt;
  header += '}';
  auto request = parse_whole_request(header);
  if (!request) return std::nullopt;
  request->invocation.args = nlohmann::json::object();
  request->invocation.args_text = std::make_shared<commands::ArgsText>(std::move(*args));
  return std::move(*request);
}

}  // namespace

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string text) {
  if (text.size() < kArgsTextFrameBytes) return parse_whole_request(text);
  auto frame = std::make_shared<const std::string>(std::move(text));
  if (auto request = parse_large_request(frame)) return std::move(*request);
  return parse_whole_request(*frame);
}

std::string answer_frame(const commands::CommandResult& result, std::optional<std::int64_t> id) {
  commands::AnswerJson frame = commands::AnswerJson::object();
  if (id) frame["id"] = *id;
  frame["ok"] = result.has_value();
  if (result)
    frame["value"] = *result;
  else
    frame["error"] = result.error();
  // Texts from outside (file names, provider answers) may hold invalid UTF-8.
  return frame.dump(-1, ' ', false, commands::AnswerJson::error_handler_t::replace);
}

std::string event_frame(std::string_view event, const nlohmann::json& payload) {
  nlohmann::json frame = {{"event", event}, {"payload", payload}};
  return frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string window_bridge_script(std::string_view bridge_key) {
  return assemble(replace_once(scripts::bridge_transport_webkit, "__ZELMO_BRIDGE_KEY__", bridge_key));
}

std::string socket_bridge_script(std::string_view socket_url) {
  return assemble(replace_once(scripts::bridge_transport_socket, "__ZELMO_BRIDGE_URL__", socket_url));
}

std::string policy_allowing_script(std::string_view policy, std::string_view script) {
  if (sodium_init() < 0) std::abort();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  std::string source = " 'sha256-" + base::to_base64(digest) + "'";
  std::string out(policy);
  constexpr std::string_view directive = "script-src";
  auto at = out.find(directive);
  if (at == std::string::npos) return out + "; script-src 'self'" + source;
  auto end = out.find(';', at);
  out.insert(end == std::string::npos ? out.size() : end, source);
  return out;
}

std::string random_token(std::size_t bytes) {
  if (sodium_init() < 0) std::abort();
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

}  // namespace zelmo::webview
