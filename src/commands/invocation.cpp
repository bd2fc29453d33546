#include "commands/invocation.hpp"

#include "base/json_read.hpp"
#include "base/json_text.hpp"

namespace zelmo::commands {

std::optional<ArgsText> ArgsText::read(std::shared_ptr<const std::string> frame, base::json_text::Cursor& in) {
  Members members;
  const char* begin = in.position();
  bool read = base::json_text::read_object(in, [&](const std::string& key) {
    const char* start = in.position();
    if (!in.skip_value(1)) return false;
    members.emplace_back(key, std::string_view(start, static_cast<std::size_t>(in.position() - start)));
    return true;
  });
  if (!read) return std::nullopt;
  std::string_view text(begin, static_cast<std::size_t>(in.position() - begin));
  return ArgsText(std::move(frame), text, std::move(members));
}

std::optional<std::string_view> ArgsText::member(std::string_view key) const {
  for (const auto& [name, value] : members_)
    if (name == key) return value;
  return std::nullopt;
}

std::optional<std::string> Invocation::parse_args_text() {
  if (!args_text) return std::nullopt;
  auto parsed = base::parse_arguments(args_text->text());
  if (!parsed) {
    // The frame's own error names the position in the whole frame.
    auto whole = base::parse_arguments(args_text->frame());
    return "malformed bridge request: " + (whole ? parsed.error() : whole.error());
  }
  args = std::move(*parsed);
  args_text.reset();
  return std::nullopt;
}

}  // namespace zelmo::commands
