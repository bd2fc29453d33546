/*
 * Answers dialogs from a queue filled once, either from a JSON value or from a file. Each dialog
 * request takes the front answer through next() and then checks whether it fits, so the answers
 * must stand in the order in which the dialogs are asked. An answer that does not fit is used up
 * all the same.
 */
#include "webview/plugins/scripted_dialogs.hpp"

#include <fstream>
#include <iterator>

#include "base/json_limits.hpp"
#include "base/try.hpp"

namespace zelmo::webview::plugins {

using Json = nlohmann::json;

ScriptedDialogs::ScriptedDialogs(const Json& answers) {
  // Anything but an array leaves the queue empty, so the first dialog already fails.
  if (answers.is_array()) answers_.assign(answers.begin(), answers.end());
}

std::expected<std::shared_ptr<ScriptedDialogs>, std::string> ScriptedDialogs::from_file(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A test's list of answers; a megabyte is far beyond one.
  Json list = base::parse_json(text, {.max_bytes = 1024 * 1024}).value_or(Json());
  // Unparsable or oversized text has become null by now and is refused here; an empty list passes.
  if (!in.is_open() || !list.is_array())
    return std::unexpected("the test dialog answers are not a JSON list: " + file.string());
  return std::make_shared<ScriptedDialogs>(list);
}

std::expected<Json, std::string> ScriptedDialogs::next() {
  // Dialogs asked from several threads each get a different answer.
  std::lock_guard lock(mutex_);
  if (answers_.empty()) return std::unexpected(std::string("no test dialog answer left"));
  Json answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::expected<Json, std::string> ScriptedDialogs::pick_file(const FileDialogOptions&, bool) { return next(); }

std::expected<ButtonRole, std::string> ScriptedDialogs::choose_button(const MessageDialog& dialog) {
  auto answer = ZELMO_TRY(next());
  // The label must match exactly, and the first button bearing it wins.
  if (answer.is_string())
    for (const auto& [role, label] : dialog.buttons.buttons)
      if (label == answer.get_ref<const std::string&>()) return role;
  return std::unexpected("not a dialog answer: " + answer.dump());
}

std::expected<bool, std::string> ScriptedDialogs::confirm(const MessageDialog&) {
  auto answer = ZELMO_TRY(next());
  if (answer.is_boolean()) return answer.get<bool>();
  return std::unexpected("not a dialog answer: " + answer.dump());
}

}  // namespace zelmo::webview::plugins
