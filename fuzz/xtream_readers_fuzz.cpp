// libFuzzer target for the readers of Xtream answers: any bytes as a list
// answer (categories, live streams, movies, series: `for_each_list_object`
// with every value of every item through one of the lenient readers, picked
// by its key, lists of values as the syncs read `category_ids`), as a login
// answer (`read_login_answer`, the provider's texts through the redaction)
// and as a typed base address. Every text read must be well-formed UTF-8,
// the count of a list must agree with the items handed over, and every
// number must be in range.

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

using namespace zelmo::sync;
using zelmo::base::JsonValue;
namespace json_read = zelmo::base::json_read;

void check(std::string_view text) {
  if (!zelmo::fuzzing::well_formed_utf8(text)) std::abort();
}

void check_text(const std::optional<std::string>& text) {
  if (!text) return;
  if (text->empty()) std::abort();
  check(*text);
}

// A value can be read once; the key's length picks the reader.
void read_value(std::string_view key, JsonValue& value) {
  switch (key.size() % 5) {
    case 0: check_text(xtream_text(value)); break;
    case 1: (void)xtream_integer(value); break;
    case 2:
      if (auto number = xtream_number(value); number && !std::isfinite(*number)) std::abort();
      break;
    case 3:
      if (auto texts = xtream_texts(value))
        for (const auto& text : *texts) check_text(text);
      break;
    default: check_text(xtream_first_text(value)); break;
  }
}

void read_item(JsonValue& item) {
  if (json_read::type_of(item) != simdjson::ondemand::json_type::object) std::abort();
  for (auto member : json_read::take(item.get_object())) {
    auto field = json_read::take(std::move(member));
    std::string key(json_read::take(field.unescaped_key()));
    check(key);
    JsonValue value = field.value();
    read_value(key, value);
  }
}

void read_login(std::string body) {
  auto user = read_login_answer(std::move(body));
  if (!user || !*user) return;
  for (const auto& text : {(*user)->message, (*user)->status}) {
    if (!text) continue;
    check_text(text);
    check(zelmo::base::redact_secrets(*text));
    (void)zelmo::base::contains_word(*text, "e");
  }
  if (const auto& formats = (*user)->allowed_output_formats)
    for (const auto& format : *formats) check_text(format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);

  std::size_t handed = 0;
  auto counted = for_each_list_object(std::string(body), [&handed](JsonValue& item) {
    read_item(item);
    ++handed;
  });
  if (counted && *counted != handed) std::abort();

  read_login(std::string(body));
  (void)zelmo::base::redact_secrets(body);
  if (auto base = normalized_base_url(body)) {
    if (base->empty() || base->ends_with('/')) std::abort();
  }
  return 0;
}
