#include "commands/invocation.hpp"

namespace zelmo::commands {

Arguments& Arguments::operator=(const Json& args) { return *this = from_text(args.dump()); }

Arguments Arguments::from_text(std::string text) {
  Arguments arguments;
  // A text that is not JSON at all has no arguments to read.
  if (auto document = base::JsonDocument::open(std::move(text))) arguments.document_ = std::move(*document);
  return arguments;
}

Json Arguments::to_json() const {
  Json out = Json::object();
  for_each([&](std::string_view key, base::JsonValue& value) {
    // A repeated key keeps its last value, as the parsed object would.
    out[std::string(key)] = base::json_read::to_json(value);
  });
  return out;
}

}  // namespace zelmo::commands
