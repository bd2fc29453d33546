// libFuzzer target for the recorder's checks on text from users and tools:
// the extra ffmpeg arguments of the DVR settings and the redaction of URLs
// in a media tool's lines.
//
// An accepted argument text gives at most 64 non-empty arguments, none with
// a line break, none an option the recorder sets itself, none a path or a
// link of its own, and well-formed UTF-8 stays well-formed. A redacted
// line is well-formed when the line was, and a link with credentials, a
// query and a fragment put after any text loses all three.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ascii_text.hpp"
#include "base/url_log_form.hpp"
#include "dvr/recording_input.hpp"
#include "well_formed_utf8.hpp"

namespace {

using namespace zelmo;

constexpr std::string_view kMarker = "Zq7Secret";

void check_arguments(std::string_view text) {
  auto split = dvr::split_extra_args(text);
  if (!split) {
    if (split.error().message.empty()) std::abort();
    return;
  }
  if (split->size() > dvr::kMaxExtraArgs) std::abort();
  const bool utf8 = fuzzing::well_formed_utf8(text);
  for (const auto& argument : *split) {
    if (argument.empty() || argument.find_first_of("\r\n") != std::string::npos) std::abort();
    if (utf8 && !fuzzing::well_formed_utf8(argument)) std::abort();
    const std::string name = base::ascii_lower(std::string_view(argument).substr(0, argument.find('=')));
    for (std::string_view managed : {"-i", "-y", "-n", "-t", "-to", "-stats", "-progress"})
      if (name == managed) std::abort();
    if (argument.starts_with('/') || argument.starts_with('\\') || argument.starts_with("http://") ||
        argument.starts_with("https://") || argument.starts_with("./") || argument.starts_with("../"))
      std::abort();
  }
}

void check_redaction(std::string_view text) {
  const std::string redacted = base::redact_urls_in_text(text);
  if (fuzzing::well_formed_utf8(text) && !fuzzing::well_formed_utf8(redacted)) std::abort();
  if (text.find(kMarker) != std::string_view::npos) return;
  const std::string marker(kMarker);
  const std::string planted = std::string(text) + " http://user:" + marker + "@host.example/live/" + marker + "/" +
                              marker + "/1.ts?token=" + marker + "#" + marker;
  if (base::redact_urls_in_text(planted).find(marker) != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_arguments(text);
  check_redaction(text);
  return 0;
}
