// libFuzzer target for the readers of Xtream answers: any bytes as a list
// answer (categories, live streams, movies, series: `for_each_list_item` with
// every value of every item through the lenient readers, lists of values
// as the syncs read `category_ids`), as a login answer (read as `login`
// reads it, the provider's texts through the redaction) and as a typed base
// address. Every text read must be well-formed UTF-8, the count of a list
// must agree with the items handed over, and every number must be in range.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/redaction.hpp"
#include "sync/xtream_client.hpp"
#include "well_formed_utf8.hpp"

namespace {

using nlohmann::json;
using namespace zelmo::sync;

void check(std::string_view text) {
  if (!zelmo::fuzzing::well_formed_utf8(text)) std::abort();
}

void read_value(const json& object, std::string_view key) {
  if (auto text = xtream_text(object, key)) {
    if (text->empty()) std::abort();
    check(*text);
  }
  (void)xtream_integer(object, key);
  if (auto number = xtream_number(object, key); number && !std::isfinite(*number)) std::abort();
}

void read_item(const json& item) {
  if (!item.is_object()) std::abort();
  for (const auto& [key, value] : item.items()) {
    read_value(item, key);
    if (!value.is_array()) continue;
    for (const auto& element : value) {
      json holder = {{"v", element}};
      read_value(holder, "v");
    }
  }
}

void read_login(std::string_view body) {
  json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("user_info")) return;
  const json& user = answer["user_info"];
  (void)xtream_integer(user, "auth");
  for (const char* key : {"message", "status"}) {
    if (auto text = xtream_text(user, key)) {
      check(zelmo::base::redact_secrets(*text));
      (void)zelmo::base::contains_word(*text, "e");
    }
  }
  if (user.is_object())
    if (auto formats = user.find("allowed_output_formats"); formats != user.end() && formats->is_array())
      for (const auto& format : *formats)
        if (format.is_string()) check(format.get_ref<const std::string&>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);

  std::size_t handed = 0;
  auto counted = for_each_list_item(body, [&handed](const json& item) {
    read_item(item);
    ++handed;
  });
  if (counted && *counted != handed) std::abort();

  read_login(body);
  (void)zelmo::base::redact_secrets(body);
  if (auto base = normalized_base_url(body)) {
    if (base->empty() || base->ends_with('/')) std::abort();
  }
  return 0;
}
