// The dialog plugin with scripted dialogs: answers taken in order from the
// script, checked against the dialog that asks, and picked paths joining the
// file-system scope.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/fs_scope.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/dialog_plugin.hpp"
#include "webview/plugins/scripted_dialogs.hpp"

namespace zelmo::webview::plugins {
namespace {

using Json = nlohmann::json;

// Drives the dialog commands through a harness, with a scripted list standing in for the user. A
// test sets up its script first and then issues commands in the order of the answers.
class DialogPluginTest : public ::testing::Test {
 protected:
  // A fresh plugin for each script, so its answers start fresh.
  void answer_with(const Json& answers) {
    // The harness has to exist before the plugin can register with it. Assigning a new one also
    // destroys the harness of the script before, so unused answers do not leak into the next case.
    bridge = std::make_unique<plugin_testing::PluginHarness>();
    register_dialog_plugin(bridge->plugins(), std::make_shared<ScriptedDialogs>(answers));
  }

  zelmo::testing::TempFolder folder;
  // Null until answer_with runs or the test makes a harness itself.
  std::unique_ptr<plugin_testing::PluginHarness> bridge;
};

TEST_F(DialogPluginTest, AnswersInOrderFromTheAnswersFile) {
  std::string playlist = (folder.path() / "list.m3u").string();
  std::string other = (folder.path() / "other.m3u").string();
  // Seven answers for seven dialogs. The nested array is a single answer, for the dialog that
  // allows several paths.
  answer_with(Json::array({playlist, Json::array({playlist, other}), nullptr, "Stop recording & quit", true, false,
                           true}));

  EXPECT_EQ(bridge->ok("plugin:dialog|open", {{"options", {{"filters", {{{"name", "Playlists"}, {"extensions", {"m3u"}}}}}}}}),
            playlist);
  EXPECT_EQ(bridge->ok("plugin:dialog|open", {{"options", {{"multiple", true}}}}), Json::array({playlist, other}));
  // A null answer is a valid outcome: the command succeeds and returns null instead of an error.
  EXPECT_EQ(bridge->ok("plugin:dialog|save", {{"options", {{"defaultPath", playlist}}}}), Json(nullptr));
  // With custom labels the answer is the label's text, here that of the cancel button, and not a
  // fixed word such as "Cancel".
  EXPECT_EQ(bridge->ok("plugin:dialog|message", {{"message", "A recording is running."},
                                                {"title", "Recording in progress"},
                                                {"kind", "warning"},
                                                {"buttons", {{"ok", "Keep recording"}, {"cancel", "Stop recording & quit"}}}}),
            "Stop recording & quit");
  EXPECT_EQ(bridge->ok("plugin:dialog|ask", {{"message", "Delete?"}}), true);
  EXPECT_EQ(bridge->ok("plugin:dialog|confirm", {{"message", "Sure?"}, {"okLabel", "Go"}}), false);
  EXPECT_EQ(bridge->ok("plugin:dialog|confirm", {{"message", "Sure?"}}), true);
  // The eighth dialog finds the list used up, which is an error and not a default answer.
  EXPECT_EQ(bridge->error("plugin:dialog|ask", {{"message", "Again?"}}), "no test dialog answer left");
}

TEST_F(DialogPluginTest, APickedPathJoinsTheFileScope) {
  std::string picked = (folder.path() / "picked.m3u").string();
  std::ofstream(picked) << "#EXTM3U\n";
  std::string neighbour = (folder.path() / "neighbour.m3u").string();
  std::ofstream(neighbour) << "#EXTM3U\n";
  auto& scope = platform::app_fs_scope();
  // Shows that the path is outside the scope beforehand; otherwise the check after the dialog
  // would prove nothing about picking.
  ASSERT_FALSE(scope.check(picked).has_value());

  answer_with(Json::array({picked}));
  bridge->ok("plugin:dialog|open", Json::object());
  EXPECT_TRUE(scope.check(picked).has_value());
  // A picked file admits itself, not its folder.
  EXPECT_EQ(scope.check(neighbour).error(), "forbidden path: " + neighbour);
}

// Each row pairs a command with one answer. Most answers have the wrong shape or label for their
// dialog; the rows with "Maybe" and "fatal" fail on the arguments instead, and for "fatal" the
// answer true would have fitted.
TEST_F(DialogPluginTest, AnswersThatDoNotFitTheDialogAreErrors) {
  struct Case {
    const char* command;
    Json args;
    Json answer;
    std::string error;
  };
  const Case cases[] = {
      {"plugin:dialog|save", Json::object(), Json::array({"/a", "/b"}), R"(not a dialog answer: ["/a","/b"])"},
      {"plugin:dialog|open", Json::object(), 5, "not a dialog answer: 5"},
      {"plugin:dialog|open", Json::object(), "", "not a dialog answer: \"\""},
      {"plugin:dialog|message", {{"message", "m"}, {"buttons", "YesNo"}}, "Ok", "not a dialog answer: \"Ok\""},
      {"plugin:dialog|message", {{"message", "m"}, {"buttons", "Maybe"}}, "Ok", "unknown buttons: Maybe"},
      {"plugin:dialog|ask", {{"message", "m"}}, "Yes", "not a dialog answer: \"Yes\""},
      {"plugin:dialog|ask", {{"message", "m"}, {"kind", "fatal"}}, true, "unknown dialog kind: fatal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
    // The extra array keeps a list answer together as one entry: ["/a","/b"] becomes
    // [["/a","/b"]], so save is handed both paths at once and refuses them.
    answer_with(Json::array({c.answer}));
    EXPECT_EQ(bridge->error(c.command, c.args), c.error);
  }
}

TEST_F(DialogPluginTest, MessageAnswersTheChosenButtonsLabel) {
  answer_with(Json::array({"Ok", "No", "Cancel"}));
  // With no buttons given, "Ok" is an accepted label. The later calls name a set, and the answer
  // has to be one of that set's labels.
  EXPECT_EQ(bridge->ok("plugin:dialog|message", {{"message", "Saved."}}), "Ok");
  EXPECT_EQ(bridge->ok("plugin:dialog|message", {{"message", "Save?"}, {"buttons", "YesNoCancel"}}), "No");
  EXPECT_EQ(bridge->ok("plugin:dialog|message", {{"message", "Save?"}, {"buttons", "OkCancel"}}), "Cancel");
}

// A scripted run of the program reads its answers from a file holding a list.
TEST_F(DialogPluginTest, AScriptFileHoldsAList) {
  auto file = folder.path() / "answers.json";
  std::ofstream(file) << R"(["/picked/list.m3u", true])";
  auto scripted = ScriptedDialogs::from_file(file);
  ASSERT_TRUE(scripted.has_value()) << scripted.error();
  bridge = std::make_unique<plugin_testing::PluginHarness>();
  // From here the answers behave like those given in code: the string serves open and then true
  // serves confirm.
  register_dialog_plugin(bridge->plugins(), *scripted);
  EXPECT_EQ(bridge->ok("plugin:dialog|open", Json::object()), "/picked/list.m3u");
  EXPECT_EQ(bridge->ok("plugin:dialog|confirm", {{"message", "Sure?"}}), true);

  auto not_a_list = folder.path() / "object.json";
  std::ofstream(not_a_list) << R"({"answers": []})";
  // An object that merely contains a list and a file that does not exist end in the same message,
  // followed by the path.
  for (const auto& refused : {not_a_list, folder.path() / "missing.json"})
    EXPECT_EQ(ScriptedDialogs::from_file(refused).error(),
              "the test dialog answers are not a JSON list: " + refused.string());
}

}  // namespace
}  // namespace zelmo::webview::plugins
