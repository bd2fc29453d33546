#pragma once
// The Xtream provider API as the native syncs use it: `player_api.php` with
// the account's credentials, the login check, and the lists of categories
// and streams. A list is read from its body with simdjson's On-Demand
// parser, one item at a time, straight into the item's own type, so that a
// list of tens of thousands of streams never exists as a document.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_read.hpp"
#include "net/provider_fetch.hpp"

namespace zelmo::sync {

// A list answer bigger than this is refused.
inline constexpr std::size_t kMaxXtreamListBytes = 512ull * 1024 * 1024;

struct XtreamAccount {
  std::string base_url;  // as the user typed it; see `normalized_base_url`
  std::string username;
  std::string password;
  std::optional<std::string> user_agent;
};

// Readers of the provider's values, which arrive as numbers or as texts
// depending on the panel: base::json_read's lenient readers, with the
// answer's outermost level counted (the body is read as it came).
std::optional<std::string> xtream_text(base::JsonValue& value);
std::optional<std::int64_t> xtream_integer(base::JsonValue& value);
std::optional<double> xtream_number(base::JsonValue& value);
// The texts (xtream_text) of a list's elements, leaving out those without
// one; nothing when the value is no list.
std::optional<std::vector<std::string>> xtream_texts(base::JsonValue& value);
// A value that panels send as a text or as a list of texts: the list's first
// string that is not empty, else the value's xtream_text.
std::optional<std::string> xtream_first_text(base::JsonValue& value);

// How the objects of one kind of list are read into `Item`: each key kept
// goes into one member, by the reader of the member's type above (or the
// one given); other keys are read past. A key given twice keeps its last
// value, as the answer's JSON means it.
template <class Item>
class XtreamItemReader {
 public:
  template <auto Member, auto Read = nullptr>
  XtreamItemReader& field(std::string_view key) {
    fields_.push_back({key, &assign<Member, Read>});
    return *this;
  }

  // Reads the object `object` to its end.
  Item read(base::JsonValue& object) const {
    using base::json_read::take;
    Item item{};
    // Panels send the keys of every item in one order; declared in that
    // order, each key is found at the first try.
    std::size_t next = 0;
    for (auto member : take(object.get_object())) {
      auto field = take(std::move(member));
      std::string_view key = take(field.unescaped_key());
      base::JsonValue value = field.value();
      const std::size_t found = find(key, next);
      if (found == fields_.size()) {
        base::json_read::skip(value, base::json_read::Outermost::counted);
        continue;
      }
      fields_[found].assign(item, value);
      next = found + 1;
    }
    return item;
  }

 private:
  using Assign = void (*)(Item&, base::JsonValue&);
  struct Field {
    std::string_view key;
    Assign assign;
  };

  template <auto Member, auto Read>
  static void assign(Item& item, base::JsonValue& value) {
    auto& member = item.*Member;
    if constexpr (!std::is_null_pointer_v<decltype(Read)>) {
      member = Read(value);
    } else {
      using Member_t = std::remove_reference_t<decltype(member)>;
      if constexpr (std::is_same_v<Member_t, std::optional<std::string>>) member = xtream_text(value);
      else if constexpr (std::is_same_v<Member_t, std::optional<std::int64_t>>) member = xtream_integer(value);
      else if constexpr (std::is_same_v<Member_t, std::optional<double>>) member = xtream_number(value);
      else if constexpr (std::is_same_v<Member_t, std::optional<std::vector<std::string>>>) member = xtream_texts(value);
      else static_assert(sizeof(Member_t) == 0, "no reader for this member's type: give one");
    }
  }

  // The field of `key`, looked for from `from` on and then from the start;
  // fields_.size() for a key no field has.
  std::size_t find(std::string_view key, std::size_t from) const {
    for (std::size_t i = from; i < fields_.size(); ++i)
      if (fields_[i].key == key) return i;
    for (std::size_t i = 0; i < from && i < fields_.size(); ++i)
      if (fields_[i].key == key) return i;
    return fields_.size();
  }

  std::vector<Field> fields_;
};

// `base` trimmed, without trailing slashes and without a trailing
// "/player_api.php"; an error for an address that is not http or https.
std::expected<std::string, std::string> normalized_base_url(std::string_view base);

// Hands every object of a JSON list (an array of objects, or an object whose
// values are the objects, as some panels answer) to `object`, which reads it
// to its end; other values of the list are read past. Fails when the text is
// not JSON or not such a list; the objects before a fault are handed over,
// as they are read.
std::expected<std::size_t, std::string> for_each_list_object(std::string body,
                                                             const std::function<void(base::JsonValue&)>& object);

// for_each_list_object, each object read into an `Item` by `reader`.
template <class Item, class Each>
std::expected<std::size_t, std::string> for_each_list_item(std::string body, const XtreamItemReader<Item>& reader,
                                                           Each&& each) {
  return for_each_list_object(std::move(body), [&](base::JsonValue& object) { each(reader.read(object)); });
}

// What a login reads of the answer's `user_info`.
struct XtreamUserInfo {
  std::optional<std::int64_t> auth;
  std::optional<std::string> message;
  std::optional<std::string> status;
  std::optional<std::vector<std::string>> allowed_output_formats;
};

// The `user_info` of a login answer (its last, as the JSON means it), or
// nothing when the answer is no object or has none; an error when the body
// is not JSON or past the bounds.
std::expected<std::optional<XtreamUserInfo>, std::string> read_login_answer(std::string body);

class XtreamClient {
 public:
  static std::expected<XtreamClient, std::string> create(net::Network network, XtreamAccount account);

  // Checks the login. Errors: "The provider refused the login" (with the
  // provider's message or account status when it gives one), network and
  // HTTP errors, "The provider's answer is not valid Xtream data".
  std::expected<void, std::string> login();

  // Every item of `player_api.php?action={action}`, read by `reader`.
  template <class Item, class Each>
  std::expected<std::size_t, std::string> for_each(std::string_view action, const XtreamItemReader<Item>& reader,
                                                   Each&& each) {
    auto body = get(action);
    if (!body) return std::unexpected(std::move(body.error()));
    return for_each_list_item(std::move(*body), reader, std::forward<Each>(each));
  }

  // base/{kind}/{user}/{password}/{id}.{extension}, user and password
  // percent-encoded.
  std::string stream_url(std::string_view kind, std::string_view id, std::string_view extension) const;

  // "ts" unless the account allows only "m3u8" (known after `login`).
  const std::string& live_extension() const { return live_extension_; }

 private:
  XtreamClient(net::Network network, XtreamAccount account)
      : network_(std::move(network)), account_(std::move(account)) {}
  std::string api_url(std::string_view action) const;
  std::expected<std::string, std::string> get(std::string_view action) const;
  bool echoes_password(std::string_view text) const;

  net::Network network_;
  XtreamAccount account_;
  std::string live_extension_ = "ts";
};

}  // namespace zelmo::sync
