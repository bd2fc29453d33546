/*
 * Builds the JavaScript text given to the embedded client and finds the device name put into it.
 * Text values go in as quoted literals, through `script_string` or the JSON library, so a quote
 * inside a value does not end the literal. Calls into the hook test first that its function
 * exists.
 */
#include "jellyfin/embed_script.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "config/asset_table.hpp"

namespace zelmo::jellyfin {

std::string script_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string embed_init_script(bool debug_logging, std::string_view version, std::string_view device_name,
                              std::string_view hook) {
  std::string script = "window.__ZELMO_DEBUG_LOGGING__ = ";
  script += debug_logging ? "true" : "false";
  script += ";\nwindow.__ZELMO_APP_VERSION__ = " + script_string(version) + ";\n";
  script += "window.__ZELMO_DEVICE_NAME__ = " + script_string(device_name) + ";\n";
  // The hook comes last, so its code can already read the three globals.
  script += hook;
  return script;
}

std::string hook_script() {
  auto hook = config::AssetProvider(config::embedded_asset_table()).get("/jellyfin-hook.js");
  return hook ? std::string(hook->begin(), hook->end()) : std::string();
}

std::string nav_script(std::string_view action) {
  std::string literal;
  try {
    // `dump` adds the quotes and escapes; it throws on invalid UTF-8, and the action then becomes
    // an empty string.
    literal = nlohmann::json(std::string(action)).dump();
  } catch (const nlohmann::json::exception&) {
    literal = "\"\"";  // not UTF-8
  }
  return "window.__zelmoJfNav && window.__zelmoJfNav(" + literal + ");";
}

std::string debug_logging_script(bool enabled) {
  return std::string("window.__zelmoSetDebugLogging && window.__zelmoSetDebugLogging(") + (enabled ? "true" : "false") +
         ");";
}

std::string first_named(std::initializer_list<const char*> candidates) {
  // The null test comes first because an unset environment variable arrives as null.
  for (const char* candidate : candidates)
    if (candidate && base::is_valid_utf8(candidate) && !base::trim_unicode_space(candidate).empty()) return candidate;
  return "Zelmo";
}

std::string machine_name() {
  // `gethostname` may leave a cut-off name without a terminator; the zeroed last byte, kept out of
  // the size passed, supplies it.
  char host[HOST_NAME_MAX + 1] = {};
  const bool read = gethostname(host, sizeof host - 1) == 0;
  return first_named({read ? host : nullptr, std::getenv("COMPUTERNAME"), std::getenv("HOSTNAME")});
}

}  // namespace zelmo::jellyfin
