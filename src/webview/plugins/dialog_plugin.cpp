// plugin:dialog: file choosers and message dialogs. The page's options are
// read and checked here; the backend chosen at start shows the dialog (or
// answers it from a script). Every path the user picks joins the file-system
// scope, and nothing else does.

#include "webview/plugins/dialog_plugin.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/try.hpp"
#include "config/app_config.hpp"
#include "platform/fs_scope.hpp"

namespace zelmo::webview::plugins {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using DialogResult = std::expected<Json, std::string>;

// ---------------------------------------------------------------------------
// Options as the page sends them.

std::optional<std::string> optional_text(const Json& object, const char* key) {
  // A value of the wrong type counts as missing, so {"title": 5} gives nullopt and the caller
  // falls back to its default instead of failing.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The type test has to come before get<bool>(), which throws on a value that is not a boolean. A
// missing key, null, 1 and "true" therefore all read as false.
bool flag(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Missing and null options both mean all defaults. A wrong shape of the object, of the filter list
// or of a single filter is an error, and file_dialog then returns before the backend is asked; a
// wrongly typed title, path or flag is merely ignored.
std::expected<FileDialogOptions, std::string> read_file_options(const std::optional<Json>& given) {
  FileDialogOptions options;
  if (!given || given->is_null()) return options;
  if (!given->is_object()) return std::unexpected(std::string("options must be an object"));
  const Json& o = *given;
  options.title = optional_text(o, "title");
  options.default_path = optional_text(o, "defaultPath");
  options.directory = flag(o, "directory");
  options.multiple = flag(o, "multiple");
  auto filters = o.find("filters");
  if (filters != o.end() && !filters->is_null()) {
    if (!filters->is_array()) return std::unexpected(std::string("filters must be a list"));
    for (const auto& f : *filters) {
      if (!f.is_object()) return std::unexpected(std::string("a filter must be {name, extensions}"));
      FileFilter filter;
      filter.name = optional_text(f, "name").value_or("");
      auto extensions = f.find("extensions");
      if (extensions == f.end() || !extensions->is_array())
        return std::unexpected(std::string("a filter must be {name, extensions}"));
      // Entries that are not text are dropped without an error: ["mkv", 7] leaves one extension.
      // The filter is kept even if its list ends up empty.
      for (const auto& e : *extensions)
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

// `buttons`: "Ok", "OkCancel", "YesNo", "YesNoCancel", or an object of
// labels by role: {ok, cancel} or {yes, no, cancel}.
std::expected<MessageButtons, std::string> read_buttons(const std::optional<Json>& given) {
  MessageButtons out;
  // Comparing only after is_string() keeps the named default in the same branch as missing and
  // null, so the next branch deals with the other names alone.
  if (!given || given->is_null() || (given->is_string() && *given == "Ok")) {
    out.buttons = {{ButtonRole::Primary, "Ok"}};
  } else if (given->is_string()) {
    const std::string& name = given->get_ref<const std::string&>();
    if (name == "OkCancel") out.buttons = {{ButtonRole::Primary, "Ok"}, {ButtonRole::Cancel, "Cancel"}};
    else if (name == "YesNo") out.buttons = {{ButtonRole::Primary, "Yes"}, {ButtonRole::No, "No"}};
    else if (name == "YesNoCancel") out.buttons = {{ButtonRole::Primary, "Yes"}, {ButtonRole::No, "No"}, {ButtonRole::Cancel, "Cancel"}};
    else return std::unexpected("unknown buttons: " + name);
  } else if (given->is_object()) {
    auto label = [&](const char* key) { return optional_text(*given, key); };
    // `ok` wins when both keys are present: {ok: "Save", yes: "Go", no: "Drop"} gives Primary
    // "Save" and No "Drop". The buttons are appended as Primary, No, Cancel, whatever order the
    // page wrote the keys in.
    if (auto primary = label("ok") ? label("ok") : label("yes")) out.buttons.emplace_back(ButtonRole::Primary, *primary);
    if (auto no = label("no")) out.buttons.emplace_back(ButtonRole::No, *no);
    if (auto cancel = label("cancel")) out.buttons.emplace_back(ButtonRole::Cancel, *cancel);
    // Labels that are not text count as absent, so {ok: 5} ends here just as an empty object does.
    // One label of any role is enough.
    if (out.buttons.empty()) return std::unexpected(std::string("buttons name no label"));
  } else {
    return std::unexpected(std::string("buttons must be a name or an object of labels"));
  }
  return out;
}

// A missing kind means Info. The match is exact, so "Warning" with a capital is refused rather
// than shown as something else.
std::expected<MessageKind, std::string> read_kind(const std::optional<std::string>& kind) {
  if (!kind || *kind == "info") return MessageKind::Info;
  if (*kind == "warning") return MessageKind::Warning;
  if (*kind == "error") return MessageKind::Error;
  return std::unexpected("unknown dialog kind: " + *kind);
}

// Shared by the message, ask and confirm commands, so all three read the kind alike and fall back
// to the product name when the page gives no title.
std::expected<MessageDialog, std::string> message_dialog(std::string message, const std::optional<std::string>& title,
                                                         const std::optional<std::string>& kind,
                                                         MessageButtons buttons) {
  auto read = ZELMO_TRY(read_kind(kind));
  return MessageDialog{std::move(message), title.value_or(std::string(config::kProductName)), read,
                       std::move(buttons)};
}

// ---------------------------------------------------------------------------
// The commands.

void add_picked(const Json& answer) {
  // Relies on is_path_answer having passed: get<std::string>() would throw on a list element that
  // is not text. A null answer, meaning nothing was picked, matches neither branch and adds
  // nothing.
  if (answer.is_string()) platform::add_picked_path(fs::path(answer.get<std::string>()));
  if (answer.is_array())
    for (const auto& path : answer) platform::add_picked_path(fs::path(path.get<std::string>()));
}

// Accepts null, a non-empty string or, if `allow_list` is set, an array of non-empty strings. An
// empty array passes too, and add_picked then has nothing to add.
bool is_path_answer(const Json& answer, bool allow_list) {
  if (answer.is_null() || (answer.is_string() && !answer.get_ref<const std::string&>().empty())) return true;
  if (!allow_list || !answer.is_array()) return false;
  for (const auto& path : answer)
    if (!path.is_string() || path.get_ref<const std::string&>().empty()) return false;
  return true;
}

// The steps run in a fixed order: read the options, ask the backend, check the shape of the
// answer, and only then widen the scope. Moving add_picked before the check would let a malformed
// answer change the scope or throw halfway through a list.
DialogResult file_dialog(DialogBackend& dialogs, const std::optional<Json>& given, bool saving) {
  auto options = ZELMO_TRY(read_file_options(given));
  DialogResult answer = dialogs.pick_file(options, saving);
  if (!answer) return answer;
  // A save has exactly one target, so a list is accepted only when opening.
  if (!is_path_answer(*answer, !saving)) return std::unexpected("not a dialog answer: " + answer->dump());
  add_picked(*answer);
  return answer;
}

}  // namespace

// Each handler holds its own copy of the shared pointer, so the backend lives at least as long as
// the table keeps the commands.
void register_dialog_plugin(commands::CommandTable& table, std::shared_ptr<DialogBackend> dialogs) {
  using commands::Arg;
  using OptionalText = Arg<std::optional<std::string>>;

  table.add(
      "plugin:dialog|open", commands::CommandKind::Async,
      [dialogs](std::optional<Json> options) { return file_dialog(*dialogs, options, false); },
      Arg<std::optional<Json>>{"options"});

  table.add(
      "plugin:dialog|save", commands::CommandKind::Async,
      [dialogs](std::optional<Json> options) { return file_dialog(*dialogs, options, true); },
      Arg<std::optional<Json>>{"options"});

  table.add(
      "plugin:dialog|message", commands::CommandKind::Async,
      [dialogs](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                std::optional<Json> given) -> std::expected<std::string, std::string> {
        auto buttons = ZELMO_TRY(read_buttons(given));
        // `buttons` is copied here, not moved as in ask and confirm, because the label of the
        // chosen role is looked up in it afterwards. With the page's {ok: "Save"}, choosing
        // Primary answers "Save".
        auto dialog = ZELMO_TRY(message_dialog(std::move(message), title, kind, buttons));
        auto role = ZELMO_TRY(dialogs->choose_button(dialog));
        return buttons.label(role);
      },
      Arg<std::string>{"message"}, OptionalText{"title"}, OptionalText{"kind"}, Arg<std::optional<Json>>{"buttons"});

  table.add(
      "plugin:dialog|ask", commands::CommandKind::Async,
      [dialogs](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                std::optional<std::string> yes, std::optional<std::string> no) -> std::expected<bool, std::string> {
        // The second button has the No role here and the Cancel role in confirm; the page receives
        // a boolean from both. A label the page leaves out falls back on its own, so giving only
        // `yes` still shows "No".
        MessageButtons buttons{{{ButtonRole::Primary, yes.value_or("Yes")}, {ButtonRole::No, no.value_or("No")}}};
        auto dialog = ZELMO_TRY(message_dialog(std::move(message), title, kind, std::move(buttons)));
        return dialogs->confirm(dialog);
      },
      Arg<std::string>{"message"}, OptionalText{"title"}, OptionalText{"kind"}, OptionalText{"yesButtonLabel"},
      OptionalText{"noButtonLabel"});

  table.add(
      "plugin:dialog|confirm", commands::CommandKind::Async,
      [dialogs](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                std::optional<std::string> ok, std::optional<std::string> cancel) -> std::expected<bool, std::string> {
        MessageButtons buttons{
            {{ButtonRole::Primary, ok.value_or("Ok")}, {ButtonRole::Cancel, cancel.value_or("Cancel")}}};
        // A bad kind returns its error here, before the backend is called, so no dialog appears
        // for it.
        auto dialog = ZELMO_TRY(message_dialog(std::move(message), title, kind, std::move(buttons)));
        return dialogs->confirm(dialog);
      },
      Arg<std::string>{"message"}, OptionalText{"title"}, OptionalText{"kind"}, OptionalText{"okLabel"},
      OptionalText{"cancelLabel"});
}

}  // namespace zelmo::webview::plugins
