/*
 * Speaks to an Xtream panel over HTTP and reads its JSON answers by walking the simdjson document
 * forward once, turning each Malformed exception caught here into an error text. A client comes
 * from create, which normalizes the address. login then fetches the API without an action and
 * judges the user_info it finds, also choosing the live stream extension, so it has to run before
 * that extension or a list is relied on. Lists go from get through for_each_list_object, which
 * hands over one object at a time to a reader built from the xtream_ value functions.
 */
#include "sync/xtream_client.hpp"

#include <algorithm>

#include "base/ascii_text.hpp"
#include "base/json_limits.hpp"
#include "base/redaction.hpp"
#include "base/try.hpp"
#include "platform/http_client.hpp"
#include "net/provider_fetch.hpp"

namespace zelmo::sync {
namespace {

using base::json_read::Outermost;
using simdjson::ondemand::json_type;

// One text serves for a body that cannot be opened as well as for a fault met while walking it.
const std::string kNotXtream = "The provider's answer is not valid Xtream data";

const XtreamItemReader<XtreamUserInfo>& user_info_reader() {
  // Built once, on the first call. It has to be a copy, as auto makes it: field returns a
  // reference to the temporary reader, which is gone after this statement.
  static const auto reader = XtreamItemReader<XtreamUserInfo>()
                                 .field<&XtreamUserInfo::auth>("auth")
                                 .field<&XtreamUserInfo::status>("status")
                                 .field<&XtreamUserInfo::message>("message")
                                 .field<&XtreamUserInfo::allowed_output_formats>("allowed_output_formats");
  return reader;
}

// The error of an answer that is not JSON: the bound's text for one nested
// too deep, else kNotXtream.
std::string not_json(const base::Malformed& malformed) {
  // The cast sees the derived type only because the callers catch Malformed by reference; a catch
  // by value would slice it, and the text about nesting would be lost.
  if (dynamic_cast<const base::NestedTooDeep*>(&malformed)) return malformed.what();
  return kNotXtream;
}

}  // namespace

std::expected<std::optional<XtreamUserInfo>, std::string> read_login_answer(std::string body) {
  if (body.size() > kMaxXtreamListBytes) return std::unexpected(base::json_too_large(kMaxXtreamListBytes));
  auto document = base::JsonDocument::open(std::move(body));
  if (!document) return std::unexpected(kNotXtream);
  // The whole answer is read, whatever its root, so that a fault anywhere
  // in it makes it no Xtream answer, as a parse of the whole text does.
  try {
    // Stays empty unless a user_info key turns up, which login takes as a refusal.
    std::optional<XtreamUserInfo> user;
    // A root that is no object can still be sound JSON, such as [] or null. It is then read
    // through and gives no user rather than an error.
    switch ((*document)->root_type()) {
      case json_type::object: {
        base::JsonValue root = (*document)->root();
        for (auto member : base::json_read::take(root.get_object())) {
          auto field = base::json_read::take(std::move(member));
          std::string_view key = base::json_read::take(field.unescaped_key());
          base::JsonValue value = field.value();
          if (key != "user_info") {
            base::json_read::skip(value, Outermost::counted);
          } else if (base::json_read::type_of(value) == json_type::object) {
            // Assigned without asking whether a user was read before, so the last of two user_info
            // keys wins.
            user = user_info_reader().read(value);
          } else {
            base::json_read::skip(value, Outermost::counted);
            // A user_info such as [] or false yields an empty user and also replaces one read
            // earlier. Having no auth, it makes login refuse.
            user = XtreamUserInfo{};
          }
        }
        (*document)->expect_end();
        break;
      }
      case json_type::array: {
        base::JsonValue root = (*document)->root();
        base::json_read::skip(root, Outermost::counted);
        (*document)->expect_end();
        break;
      }
      default: (*document)->to_json(); break;  // a scalar, which only to_json reads as a root
    }
    return user;
  } catch (const base::Malformed& malformed) {
    return std::unexpected(not_json(malformed));
  }
}

// XtreamItemReader picks this function and its siblings by the exact type of the member, so their
// return types have to match the member types of the item structs.
std::optional<std::string> xtream_text(base::JsonValue& value) {
  return base::json_read::lenient_text(value, Outermost::counted);
}

std::optional<std::int64_t> xtream_integer(base::JsonValue& value) {
  return base::json_read::lenient_integer(value, Outermost::counted);
}

std::optional<double> xtream_number(base::JsonValue& value) {
  return base::json_read::lenient_number(value, Outermost::counted);
}

std::optional<std::vector<std::string>> xtream_texts(base::JsonValue& value) {
  if (base::json_read::type_of(value) != json_type::array) {
    base::json_read::skip(value, Outermost::counted);
    return std::nullopt;
  }
  std::vector<std::string> texts;
  for (auto element : base::json_read::take(value.get_array())) {
    base::JsonValue inner = base::json_read::take(std::move(element));
    // Elements without a text are dropped, so positions in the result need not match those in the
    // provider's list.
    if (auto text = xtream_text(inner)) texts.push_back(std::move(*text));
  }
  return texts;
}

std::optional<std::string> xtream_first_text(base::JsonValue& value) {
  if (base::json_read::type_of(value) != json_type::array) return xtream_text(value);
  std::optional<std::string> first;
  for (auto element : base::json_read::take(value.get_array())) {
    base::JsonValue inner = base::json_read::take(std::move(element));
    // Only strings can be chosen: [7, "a.jpg", "b.jpg"] gives a.jpg. When xtream_text finds
    // nothing in a string, first stays empty and the next string gets its turn. The elements after
    // the chosen one are still read past, so the list is walked to its end.
    if (!first && base::json_read::type_of(inner) == json_type::string) {
      first = xtream_text(inner);
    } else {
      base::json_read::skip(inner, Outermost::counted);
    }
  }
  return first;
}

std::expected<std::string, std::string> normalized_base_url(std::string_view base) {
  std::string url(base::trim_ascii_space(base));
  while (!url.empty() && url.back() == '/') url.pop_back();
  constexpr std::string_view kApi = "/player_api.php";
  if (url.ends_with(kApi)) url.resize(url.size() - kApi.size());
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty() || !platform::check_http_url(url))
    return std::unexpected(std::string("Only http and https addresses are supported"));
  return url;
}

std::expected<std::size_t, std::string> for_each_list_object(std::string body,
                                                             const std::function<void(base::JsonValue&)>& object) {
  if (body.size() > kMaxXtreamListBytes) return std::unexpected(base::json_too_large(kMaxXtreamListBytes));
  // Cut at a fault that indexing finds, the document hands over the objects
  // before it, as a parse front to back does.
  auto document = base::JsonDocument::open_up_to_fault(std::move(body));
  if (!document) return std::unexpected(kNotXtream);
  std::size_t count = 0;
  // Shared by both list shapes, so [{...}, 3] and {"a": {...}, "b": 3} both hand over one object
  // and return a count of 1.
  auto each = [&](base::JsonValue& value) {
    if (base::json_read::type_of(value) != json_type::object) {
      base::json_read::skip(value, Outermost::counted);  // a stray value in the list
      return;
    }
    // Runs inside the try below, so a Malformed thrown while the callback reads its object ends
    // the walk and becomes this function's error.
    object(value);
    ++count;
  };
  try {
    // A scalar answer (a panel's "busy", null) is no list; root() refuses it.
    base::JsonValue root = (*document)->root();
    if (base::json_read::type_of(root) == json_type::array) {
      for (auto element : base::json_read::take(root.get_array())) {
        base::JsonValue value = base::json_read::take(std::move(element));
        each(value);
      }
    } else {
      for (auto member : base::json_read::take(root.get_object())) {
        auto field = base::json_read::take(std::move(member));
        base::json_read::take(field.unescaped_key());  // checked only: these keys name nothing
        base::JsonValue value = field.value();
        each(value);
      }
    }
    (*document)->expect_end();
  } catch (const base::Malformed& malformed) {
    // The count is lost here, though the callback may already have received objects. A caller has
    // to treat what it collected as incomplete.
    return std::unexpected(not_json(malformed));
  }
  return count;
}

// The constructor is private, so a new client is built from an account whose address is normalized
// and whose user name is not empty. An empty password is let through.
std::expected<XtreamClient, std::string> XtreamClient::create(net::Network network, XtreamAccount account) {
  account.base_url = ZELMO_TRY(normalized_base_url(account.base_url));
  if (account.username.empty()) return std::unexpected(std::string("No user name given"));
  return XtreamClient(std::move(network), std::move(account));
}

std::string XtreamClient::api_url(std::string_view action) const {
  std::string url = account_.base_url + "/player_api.php?username=" + platform::percent_encode(account_.username) +
                    "&password=" + platform::percent_encode(account_.password);
  // The action is appended as it stands, so it must already be fit for a query string. The login
  // request has none.
  if (!action.empty()) url += "&action=" + std::string(action);
  return url;
}

std::expected<std::string, std::string> XtreamClient::get(std::string_view action) const {
  net::ProviderRequest request;
  request.url = api_url(action);
  request.user_agent = account_.user_agent;
  // The same bound that the readers apply to the body, here already set on the download.
  request.max_bytes = kMaxXtreamListBytes;
  return net::fetch_text(network_, request);
}

std::string XtreamClient::stream_url(std::string_view kind, std::string_view id, std::string_view extension) const {
  std::string url = account_.base_url;
  url += '/';
  url += kind;
  url += '/';
  url += platform::percent_encode(account_.username);
  url += '/';
  url += platform::percent_encode(account_.password);
  url += '/';
  url += id;
  url += '.';
  url += extension;
  return url;
}

// A provider text that repeats the password is left out whole: cutting the
// password out would show where its letters stand.
bool XtreamClient::echoes_password(std::string_view text) const {
  // The password is looked for in both forms because the request URL carries the encoded one: p@ss
  // travels as p%40ss.
  return base::contains_word(text, account_.password) ||
         base::contains_word(text, platform::percent_encode(account_.password));
}

std::expected<void, std::string> XtreamClient::login() {
  auto body = get("");
  if (!body) {
    // Recognized by the wording of the fetch error. The first 22 characters, "The provider
    // answered ", are then cut off, so that "The provider answered HTTP 401" becomes "The provider
    // refused the login (HTTP 401)". Changing that wording means changing the prefixes and the 22
    // together.
    if (body.error().starts_with("The provider answered HTTP 401") ||
        body.error().starts_with("The provider answered HTTP 403"))
      return std::unexpected("The provider refused the login (" + body.error().substr(22) + ")");
    return std::unexpected(body.error());
  }
  auto answer = ZELMO_TRY(read_login_answer(std::move(*body)));
  // Some panels answer a failed login with an empty array or null.
  if (!answer) return std::unexpected(std::string("The provider refused the login"));
  const XtreamUserInfo& user = *answer;
  // A missing auth counts as a refusal, just like 0. The provider's message is passed on,
  // redacted, only if it does not repeat the password.
  if (!user.auth || *user.auth != 1) {
    return std::unexpected(user.message && !echoes_password(*user.message)
                               ? "The provider refused the login: " + base::redact_secrets(*user.message)
                               : std::string("The provider refused the login"));
  }
  // Checked even though auth was 1: an account with status Expired is refused here. A missing
  // status is accepted, and so is "active" in any letter case.
  if (user.status && !base::equals_nocase(*user.status, "Active"))
    return std::unexpected(echoes_password(*user.status)
                               ? std::string("The provider refused the login")
                               : "The provider refused the login: account " + base::redact_secrets(*user.status));
  if (const auto& formats = user.allowed_output_formats) {
    auto allows = [&](std::string_view format) { return std::ranges::find(*formats, format) != formats->end(); };
    // ["m3u8"] selects m3u8, while ["m3u8", "ts"], ["rtmp"] and an empty list select ts. Without a
    // list the extension stays as it was.
    live_extension_ = (!allows("ts") && allows("m3u8")) ? "m3u8" : "ts";
  }
  return {};
}

}  // namespace zelmo::sync
