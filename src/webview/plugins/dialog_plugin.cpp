// plugin:dialog: GTK file choosers and message dialogs. Command bodies run on
// the task pool and wait there while the dialog runs on the main thread, so
// the page's other calls keep flowing. Every path the user picks joins the
// file-system scope.

#include "webview/plugins/dialog_plugin.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "platform/fs_scope.hpp"
#include "webview/main_thread.hpp"

namespace zelmo::webview::plugins {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using DialogResult = std::expected<Json, std::string>;

constexpr const char* kAnswersVariable = "ZELMO_TEST_DIALOG_ANSWERS";

// ---------------------------------------------------------------------------
// The test hook: answers taken in order from a JSON list, per file.

struct TestAnswers {
  std::mutex mutex;
  std::map<std::string, std::deque<Json>> queues;
};

TestAnswers& test_answers() {
  static TestAnswers answers;
  return answers;
}

// nullopt when the hook is off.
std::optional<DialogResult> next_test_answer() {
  const char* file = std::getenv(kAnswersVariable);
  if (!file || !*file) return std::nullopt;
  TestAnswers& answers = test_answers();
  std::lock_guard lock(answers.mutex);
  auto it = answers.queues.find(file);
  if (it == answers.queues.end()) {
    std::ifstream in(file, std::ios::binary);
    Json list = Json::parse(in, nullptr, false);
    if (!in.is_open() || !list.is_array())
      return DialogResult(std::unexpected(std::string("the test dialog answers are not a JSON list: ") + file));
    it = answers.queues.emplace(file, std::deque<Json>(list.begin(), list.end())).first;
  }
  if (it->second.empty()) return DialogResult(std::unexpected(std::string("no test dialog answer left")));
  Json answer = std::move(it->second.front());
  it->second.pop_front();
  return DialogResult(std::move(answer));
}

// ---------------------------------------------------------------------------
// Options as the page sends them.

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
};

std::optional<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool flag(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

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
      for (const auto& e : *extensions)
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

// The roles of a message dialog's buttons; closing the dialog counts as the
// cancel button, else "no", else the only button.
enum class Role { Primary, No, Cancel };

struct MessageButtons {
  std::vector<std::pair<Role, std::string>> buttons;

  const std::string& label(Role role) const {
    for (const auto& [r, l] : buttons)
      if (r == role) return l;
    return buttons.front().second;
  }
  Role close_role() const {
    for (Role role : {Role::Cancel, Role::No})
      for (const auto& [r, l] : buttons)
        if (r == role) return role;
    return Role::Primary;
  }
};

// `buttons`: "Ok", "OkCancel", "YesNo", "YesNoCancel", or an object of
// labels by role: {ok, cancel} or {yes, no, cancel}.
std::expected<MessageButtons, std::string> read_buttons(const std::optional<Json>& given) {
  MessageButtons out;
  if (!given || given->is_null() || (given->is_string() && *given == "Ok")) {
    out.buttons = {{Role::Primary, "Ok"}};
  } else if (given->is_string()) {
    const std::string& name = given->get_ref<const std::string&>();
    if (name == "OkCancel") out.buttons = {{Role::Primary, "Ok"}, {Role::Cancel, "Cancel"}};
    else if (name == "YesNo") out.buttons = {{Role::Primary, "Yes"}, {Role::No, "No"}};
    else if (name == "YesNoCancel") out.buttons = {{Role::Primary, "Yes"}, {Role::No, "No"}, {Role::Cancel, "Cancel"}};
    else return std::unexpected("unknown buttons: " + name);
  } else if (given->is_object()) {
    auto label = [&](const char* key) { return optional_text(*given, key); };
    if (auto primary = label("ok") ? label("ok") : label("yes")) out.buttons.emplace_back(Role::Primary, *primary);
    if (auto no = label("no")) out.buttons.emplace_back(Role::No, *no);
    if (auto cancel = label("cancel")) out.buttons.emplace_back(Role::Cancel, *cancel);
    if (out.buttons.empty()) return std::unexpected(std::string("buttons name no label"));
  } else {
    return std::unexpected(std::string("buttons must be a name or an object of labels"));
  }
  return out;
}

std::expected<GtkMessageType, std::string> read_kind(const std::optional<std::string>& kind) {
  if (!kind || *kind == "info") return GTK_MESSAGE_INFO;
  if (*kind == "warning") return GTK_MESSAGE_WARNING;
  if (*kind == "error") return GTK_MESSAGE_ERROR;
  return std::unexpected("unknown dialog kind: " + *kind);
}

// ---------------------------------------------------------------------------
// GTK, on the main thread.

// Runs `show` on the main thread and waits for the result it delivers.
DialogResult run_on_main_thread(std::function<void(std::function<void(DialogResult)>)> show) {
  auto promise = std::make_shared<std::promise<DialogResult>>();
  auto future = promise->get_future();
  on_main_thread([show = std::move(show), promise] {
    if (!gdk_display_get_default()) {
      promise->set_value(std::unexpected(std::string("dialogs need a display")));
      return;
    }
    show([promise](DialogResult result) { promise->set_value(std::move(result)); });
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("the dialog closed without an answer"));
  }
}

GtkWindow* dialog_parent() {
  GtkWindow* parent = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
      continue;
    if (!parent || gtk_window_is_active(window)) parent = window;
  }
  g_list_free(windows);
  return parent;
}

// Calls `respond(dialog, response)` once when the dialog answers, then
// destroys the dialog.
template <class Respond>
void on_response(GtkWidget* dialog, Respond respond) {
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        (*static_cast<Respond*>(data))(d, response);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new Respond(std::move(respond)), [](gpointer data, GClosure*) { delete static_cast<Respond*>(data); },
      GConnectFlags(0));
}

// "*.mkv" matching any letter case, as extensions on disk vary.
std::string any_case_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      pattern += c;
      continue;
    }
    char low = static_cast<char>(c | 0x20);
    pattern += '[';
    pattern += low;
    pattern += static_cast<char>(low - 'a' + 'A');
    pattern += ']';
  }
  return pattern;
}

void apply_default_path(GtkFileChooser* chooser, const std::string& given, bool saving) {
  std::error_code ec;
  fs::path path(given);
  if (fs::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (!saving && fs::exists(path, ec)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && fs::is_directory(path.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (saving && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

void show_file_dialog(const FileDialogOptions& options, bool saving, std::function<void(DialogResult)> done) {
  GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.title.value_or(saving ? "Save" : "Open");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), dialog_parent(), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  bool multiple = options.multiple && !saving;
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (options.default_path) apply_default_path(chooser, *options.default_path, saving);

  on_response(dialog, [multiple, done = std::move(done)](GtkDialog* d, gint response) {
    if (response != GTK_RESPONSE_ACCEPT) {
      done(Json(nullptr));
      return;
    }
    auto* chooser = GTK_FILE_CHOOSER(d);
    if (!multiple) {
      char* name = gtk_file_chooser_get_filename(chooser);
      done(name ? Json(std::string(name)) : Json(nullptr));
      g_free(name);
      return;
    }
    Json paths = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item; item = item->next) paths.push_back(std::string(static_cast<char*>(item->data)));
    g_slist_free_full(names, g_free);
    done(std::move(paths));
  });
  gtk_widget_show(dialog);
}

gint response_of(Role role) {
  switch (role) {
    case Role::Primary: return GTK_RESPONSE_OK;
    case Role::No: return GTK_RESPONSE_NO;
    case Role::Cancel: return GTK_RESPONSE_CANCEL;
  }
  return GTK_RESPONSE_OK;
}

// Delivers the index of the chosen role (as a JSON number).
void show_message_dialog(const std::string& message, const std::string& title, GtkMessageType type,
                         const MessageButtons& buttons, std::function<void(DialogResult)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(dialog_parent(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  for (const auto& [role, label] : buttons.buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response_of(role));
  on_response(dialog, [close = buttons.close_role(), done = std::move(done)](GtkDialog*, gint response) {
    Role role = response == GTK_RESPONSE_OK   ? Role::Primary
                : response == GTK_RESPONSE_NO ? Role::No
                : response == GTK_RESPONSE_CANCEL ? Role::Cancel
                                                  : close;
    done(Json(static_cast<int>(role)));
  });
  gtk_widget_show(dialog);
}

// ---------------------------------------------------------------------------
// The commands.

void add_picked(const Json& answer) {
  if (answer.is_string()) platform::add_picked_path(fs::path(answer.get<std::string>()));
  if (answer.is_array())
    for (const auto& path : answer) platform::add_picked_path(fs::path(path.get<std::string>()));
}

bool is_path_answer(const Json& answer, bool allow_list) {
  if (answer.is_null() || (answer.is_string() && !answer.get_ref<const std::string&>().empty())) return true;
  if (!allow_list || !answer.is_array()) return false;
  for (const auto& path : answer)
    if (!path.is_string() || path.get_ref<const std::string&>().empty()) return false;
  return true;
}

DialogResult file_dialog(const std::optional<Json>& given, bool saving) {
  auto options = read_file_options(given);
  if (!options) return std::unexpected(options.error());
  DialogResult answer;
  if (auto test = next_test_answer()) {
    answer = std::move(*test);
  } else {
    answer = run_on_main_thread([options = *options, saving](std::function<void(DialogResult)> done) {
      show_file_dialog(options, saving, std::move(done));
    });
  }
  if (!answer) return answer;
  if (!is_path_answer(*answer, !saving)) return std::unexpected("not a dialog answer: " + answer->dump());
  add_picked(*answer);
  return answer;
}

struct MessageRequest {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> kind;
};

// The role chosen in a message dialog; under the test hook the answer names
// a label (message) or is true/false (ask, confirm).
std::expected<Role, std::string> message_dialog(const MessageRequest& request, const MessageButtons& buttons,
                                                bool answers_bool) {
  auto type = read_kind(request.kind);
  if (!type) return std::unexpected(type.error());
  if (auto test = next_test_answer()) {
    if (!*test) return std::unexpected(test->error());
    const Json& answer = **test;
    if (answers_bool && answer.is_boolean()) return answer.get<bool>() ? Role::Primary : buttons.close_role();
    if (!answers_bool && answer.is_string())
      for (const auto& [role, label] : buttons.buttons)
        if (label == answer.get_ref<const std::string&>()) return role;
    return std::unexpected("not a dialog answer: " + answer.dump());
  }
  std::string title = request.title.value_or(std::string(config::kProductName));
  auto chosen = run_on_main_thread([&request, title, type = *type, buttons](std::function<void(DialogResult)> done) {
    show_message_dialog(request.message, title, type, buttons, std::move(done));
  });
  if (!chosen) return std::unexpected(chosen.error());
  return static_cast<Role>(chosen->get<int>());
}

}  // namespace

void register_dialog_plugin(commands::CommandTable& table) {
  using commands::Arg;
  using OptionalText = Arg<std::optional<std::string>>;

  table.add(
      "plugin:dialog|open", commands::CommandKind::Async,
      [](std::optional<Json> options) { return file_dialog(options, false); }, Arg<std::optional<Json>>{"options"});

  table.add(
      "plugin:dialog|save", commands::CommandKind::Async,
      [](std::optional<Json> options) { return file_dialog(options, true); }, Arg<std::optional<Json>>{"options"});

  table.add(
      "plugin:dialog|message", commands::CommandKind::Async,
      [](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
         std::optional<Json> given) -> std::expected<std::string, std::string> {
        auto buttons = read_buttons(given);
        if (!buttons) return std::unexpected(buttons.error());
        auto role = message_dialog({std::move(message), std::move(title), std::move(kind)}, *buttons, false);
        if (!role) return std::unexpected(role.error());
        return buttons->label(*role);
      },
      Arg<std::string>{"message"}, OptionalText{"title"}, OptionalText{"kind"}, Arg<std::optional<Json>>{"buttons"});

  table.add(
      "plugin:dialog|ask", commands::CommandKind::Async,
      [](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
         std::optional<std::string> yes, std::optional<std::string> no) -> std::expected<bool, std::string> {
        MessageButtons buttons{{{Role::Primary, yes.value_or("Yes")}, {Role::No, no.value_or("No")}}};
        auto role = message_dialog({std::move(message), std::move(title), std::move(kind)}, buttons, true);
        if (!role) return std::unexpected(role.error());
        return *role == Role::Primary;
      },
      Arg<std::string>{"message"}, OptionalText{"title"}, OptionalText{"kind"}, OptionalText{"yesButtonLabel"},
      OptionalText{"noButtonLabel"});

  table.add(
      "plugin:dialog|confirm", commands::CommandKind::Async,
      [](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
         std::optional<std::string> ok, std::optional<std::string> cancel) -> std::expected<bool, std::string> {
        MessageButtons buttons{{{Role::Primary, ok.value_or("Ok")}, {Role::Cancel, cancel.value_or("Cancel")}}};
        auto role = message_dialog({std::move(message), std::move(title), std::move(kind)}, buttons, true);
        if (!role) return std::unexpected(role.error());
        return *role == Role::Primary;
      },
      Arg<std::string>{"message"}, OptionalText{"title"}, OptionalText{"kind"}, OptionalText{"okLabel"},
      OptionalText{"cancelLabel"});
}

}  // namespace zelmo::webview::plugins
