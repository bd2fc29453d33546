// The dispatcher over a small test table: name matching, argument reading and
// its texts, managed state, and when answers arrive.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include <boost/asio/post.hpp>

#include "commands/dispatcher.hpp"
#include "webview/invoke_router.hpp"

namespace zelmo::commands {
namespace {

// Exercises command calls from the router inwards: an Invocation carrying a name, arguments and a
// responder goes to the router, which reaches either the app's command table through the
// dispatcher or the separate plugin table, and the result comes back through the responder. The
// fixture registers small commands that cover the parameter types, managed state and the command
// kinds. Table-driven cases pin the exact answers and error texts. The timing tests block pool
// threads on a shared future, so that what is answered early or late does not depend on
// scheduling.
struct Channel {
  std::string stream_id;
  std::string name;
  std::optional<std::int64_t> number;

  // The order of the field calls is also the order of the array form: ["s_2","Two",2] fills
  // stream_id, name and number. The name passed to the reader appears in error texts, as in
  // "expected struct Channel". The optional number may be absent or null in an object, but the
  // array form must hold all three elements.
  static const base::RecordReader<Channel>& json_reader() {
    static const base::RecordReader<Channel> reader = base::RecordReader<Channel>("Channel")
                                                    .field("stream_id", &Channel::stream_id)
                                                    .field("name", &Channel::name)
                                                    .field("number", &Channel::number);
    return reader;
  }
};

// Counts how often the body of mpv_load really ran, which tells a failed argument read from a
// failed body. Each test gets a fresh fixture, so the count starts at 0.
struct PlayerState {
  int loads = 0;
};
// Left out of states_ on purpose: asking for it is how the "state not managed" answer is reached.
struct NeverManaged {};

class DispatcherTest : public ::testing::Test {
 protected:
  // The dispatcher and router are already built when this body runs, because members are
  // initialised first. Commands added here, or later inside a test, are therefore found only as
  // long as those objects refer to the tables and do not copy them.
  DispatcherTest() : handle_(states_, events_, runtime_) {
    states_.manage(std::make_shared<PlayerState>());
    // After the body come its parameter descriptors, one for each parameter and in the same order.
    // Arg names the JSON key to read; StateArg has no key and is looked up by type in the state
    // registry.
    table_.add(
        "mpv_load", CommandKind::Async,
        [](std::string url, std::shared_ptr<PlayerState> player) {
          ++player->loads;
          return "loaded " + url;
        },
        Arg<std::string>{"url"}, StateArg<PlayerState>{});
    // The key is "iconId" although the lambda calls its parameter icon; the key given here is the
    // one used for reading and in error texts.
    table_.add(
        "set_app_icon", CommandKind::Sync, [](std::string icon) { return icon; }, Arg<std::string>{"iconId"});
    // An absent key and an explicit null both arrive as nullopt. Answering with a text in that
    // case keeps it apart from any number a caller could send.
    table_.add(
        "set_pip_aspect_lock", CommandKind::Sync,
        [](std::optional<double> ratio) -> Json { return ratio ? Json(*ratio) : Json("not given"); },
        Arg<std::optional<double>>{"ratio"});
    // The parameter type sets the accepted range: 300 is an integer but does not fit 0 to 255, and
    // 1.5 is refused as the wrong type, not rounded.
    table_.add(
        "set_volume", CommandKind::Sync, [](std::uint8_t volume) { return volume; }, Arg<std::uint8_t>{"volume"});
    // Joins name and number so that one string shows both fields: "Two#2" for a channel with
    // number 2, "One#-" for one without.
    table_.add(
        "add_channels", CommandKind::Sync,
        [](std::vector<Channel> channels) {
          Json names = Json::array();
          for (auto& c : channels) names.push_back(c.name + "#" + (c.number ? std::to_string(*c.number) : "-"));
          return names;
        },
        Arg<std::vector<Channel>>{"channels"});
    table_.add("popout_is_running", CommandKind::Sync, [] { return false; });
    table_.add(
        "bulk_upsert_channels", CommandKind::Async, [](std::shared_ptr<NeverManaged>) { return 1; },
        StateArg<NeverManaged>{});
    // The error string of the expected becomes the command's error as it stands, with no "invalid
    // args" prefix, since that wording belongs to argument reading.
    table_.add(
        "fails", CommandKind::Blocking,
        []() -> std::expected<void, std::string> { return std::unexpected(std::string("Recording not found")); });
    // Goes into the table handed to the router, not the dispatcher's, so plugin commands take
    // their own path with a permission check in front.
    plugins_.add("plugin:app|version", CommandKind::Sync, [] { return std::string("2.5.7"); });
    // Must equal the origin set on the invocations in these tests, which then count as coming from
    // the app's own page.
    router_.add_local_origin("zelmo://localhost");
  }

  // Sends one call through the shell's router; answers the result and
  // whether it arrived before the router returned.
  std::pair<CommandResult, bool> call(std::string name, std::string args_json,
                                      std::optional<std::vector<std::uint8_t>> bytes = std::nullopt) {
    Invocation invocation;
    invocation.command = std::move(name);
    invocation.args = Arguments::from_text(std::move(args_json));
    invocation.bytes = std::move(bytes);
    // A promise can only be moved, so it is held by shared_ptr: the callback can then be copied,
    // and the promise lives until the answer arrives on whichever thread. The future has to be
    // taken before the invocation is moved away.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    invocation.responder = Responder([promise](CommandResult r) { promise->set_value(std::move(r)); });
    invocation.webview_label = "main";
    invocation.origin = "zelmo://localhost";
    router_.handle(std::move(invocation));
    bool immediate = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return {future.get(), immediate};
  }

  // Two task threads; the timing test blocks exactly two, so both must change together. Member
  // order matters here: handle_ takes runtime_, states_ and events_, dispatcher_ takes table_ and
  // handle_, and router_ takes nearly all of them, so each must come after what it is built from.
  // Destruction runs in reverse, router_ first and runtime_ last.
  Runtime runtime_{2, 1};
  StateRegistry states_;
  EventHub events_;
  AppHandle handle_;
  CommandTable table_;
  CommandTable plugins_;
  Dispatcher dispatcher_{table_, handle_};
  config::CommandPermissionTable permissions_ = config::build_command_permission_table();
  webview::InvokeRouter router_{dispatcher_, plugins_, handle_, permissions_};
};

// A row fills exactly one of value and error and leaves the other as {}. The loop tests value
// first and otherwise reads error without a check, so a row with neither would dereference an
// empty optional.
struct Case {
  const char* name;
  const char* command;
  const char* args;
  std::optional<Json> value;        // expected success value
  std::optional<std::string> error; // expected error text
};

TEST_F(DispatcherTest, AnswersByTheRules) {
  // The rows also fix an order of checks. A plugin command is checked for a grant before it is
  // looked up, so "nope" is "not allowed" while the granted "bundle_type" is "not found". For
  // top-level arguments the last of several equal keys wins before types are checked, so
  // {"iconId":5,"iconId":"x"} succeeds. Inside a record, a known field given twice is an error and
  // an unknown one is ignored.
  const Case cases[] = {
      {"exact name runs", "set_app_icon", R"({"iconId":"midnight-4b"})", Json("midnight-4b"), {}},
      {"capital letter is not found", "mpv_Load", R"({"url":"x"})", {}, "Command mpv_Load not found"},
      {"trailing blank is not found", "mpv_load ", R"({"url":"x"})", {}, "Command mpv_load  not found"},
      {"plugin command without a grant", "plugin:app|nope", "{}", {}, "Command plugin:app|nope not allowed by ACL"},
      {"granted plugin command not built", "plugin:app|bundle_type", "{}", {}, "Command plugin:app|bundle_type not found"},
      {"plugin command", "plugin:app|version", "{}", Json("2.5.7"), {}},
      {"missing required key", "mpv_load", "{}", {},
       "invalid args `url` for command `mpv_load`: command mpv_load missing required key url"},
      {"null required value", "mpv_load", R"({"url":null})", {},
       "invalid args `url` for command `mpv_load`: invalid type: null, expected a string"},
      {"wrong JSON type", "set_app_icon", R"({"iconId":5})", {},
       "invalid args `iconId` for command `set_app_icon`: invalid type: integer `5`, expected a string"},
      {"number out of range", "set_volume", R"({"volume":300})", {},
       "invalid args `volume` for command `set_volume`: invalid value: integer `300`, expected u8"},
      {"fraction for an integer", "set_volume", R"({"volume":1.5})", {},
       "invalid args `volume` for command `set_volume`: invalid type: floating point `1.5`, expected u8"},
      {"optional absent", "set_pip_aspect_lock", "{}", Json("not given"), {}},
      {"optional null", "set_pip_aspect_lock", R"({"ratio":null})", Json("not given"), {}},
      {"optional given", "set_pip_aspect_lock", R"({"ratio":1.5})", Json(1.5), {}},
      {"extra keys are ignored", "mpv_load", R"({"url":"a","extra":[1,2],"Url":"b"})", Json("loaded a"), {}},
      {"repeated key: the last value stands", "mpv_load", R"({"url":"a","url":"b"})", Json("loaded b"), {}},
      {"repeated key: a bad first value is replaced", "set_app_icon", R"({"iconId":5,"iconId":"x"})", Json("x"),
       {}},
      {"repeated key: a bad last value fails", "set_app_icon", R"({"iconId":"x","iconId":5})", {},
       "invalid args `iconId` for command `set_app_icon`: invalid type: integer `5`, expected a string"},
      {"records in object and array form", "add_channels",
       R"({"channels":[{"stream_id":"s_1","name":"One","logo":"x"},["s_2","Two",2],{"stream_id":"s_3","name":"Three","number":null}]})",
       Json::array({"One#-", "Two#2", "Three#-"}), {}},
      {"record missing a field", "add_channels", R"({"channels":[{"name":"One"}]})", {},
       "invalid args `channels` for command `add_channels`: missing field `stream_id`"},
      {"record field of the wrong type", "add_channels", R"({"channels":[{"stream_id":5,"name":"x"}]})", {},
       "invalid args `channels` for command `add_channels`: invalid type: integer `5`, expected a string"},
      {"record field given twice", "add_channels", R"({"channels":[{"stream_id":"a","name":"x","name":"y"}]})",
       {}, "invalid args `channels` for command `add_channels`: duplicate field `name`"},
      {"unknown key given twice is ignored", "add_channels",
       R"({"channels":[{"stream_id":"a","name":"x","logo":1,"logo":2}]})", Json::array({"x#-"}), {}},
      {"record array too short", "add_channels", R"({"channels":[["s_1","One"]]})", {},
       "invalid args `channels` for command `add_channels`: invalid length 2, expected struct Channel with 3 "
       "elements"},
      {"record array too long", "add_channels", R"({"channels":[["a","b",1,2]]})", {},
       "invalid args `channels` for command `add_channels`: invalid length 4, expected fewer elements in array"},
      {"record of the wrong kind", "add_channels", R"({"channels":["one"]})", {},
       "invalid args `channels` for command `add_channels`: invalid type: string \"one\", expected struct "
       "Channel"},
      {"state not managed", "bulk_upsert_channels", "{}", {},
       "state not managed for field `state` on command `bulk_upsert_channels`. You must call `.manage()` before "
       "using this command"},
      {"body error text unchanged", "fails", "{}", {}, "Recording not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [result, immediate] = call(c.command, c.args);
    if (c.value) {
      // Stops this test at the first wrong kind of result, because the next line reads the value
      // and would have none to read.
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, *c.value);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    }
  }
}

// A bytes payload is harmless to a command that takes no arguments. Once a parameter needs a key
// it fails, even though the JSON passed alongside contains "iconId": the bytes take precedence.
TEST_F(DispatcherTest, BytesPayload) {
  std::vector<std::uint8_t> bytes{1, 2, 3};
  auto [no_params, _] = call("popout_is_running", "{}", bytes);
  ASSERT_TRUE(no_params.has_value());
  EXPECT_EQ(*no_params, Json(false));

  auto [with_params, __] = call("set_app_icon", R"({"iconId":"x"})", bytes);
  ASSERT_FALSE(with_params.has_value());
  EXPECT_EQ(with_params.error(),
            "invalid args `iconId` for command `set_app_icon`: command set_app_icon expected a value for key iconId "
            "but the IPC call used a bytes payload");
}

TEST_F(DispatcherTest, SyncAnswersInsideTheCallAsyncLater) {
  Invocation sync_call;
  sync_call.command = "set_app_icon";
  sync_call.args = {{"iconId", "a"}};
  bool sync_answered = false;
  // A plain bool is enough, with no waiting: a Sync command has to answer before handle returns.
  sync_call.responder = Responder([&](CommandResult) { sync_answered = true; });
  sync_call.webview_label = "main";
  sync_call.origin = "zelmo://localhost";
  router_.handle(std::move(sync_call));
  EXPECT_TRUE(sync_answered);

  // A body, and a parameter failure: both answer from the task, not the call.
  for (const char* args : {R"({"url":"u"})", "{}"}) {
    SCOPED_TRACE(args);
    // Occupy both task threads so the call's task cannot run before we look.
    std::promise<void> release;
    // A promise gives out its future once, so it is shared and each blocking task waits on its own
    // copy. The promise is made anew per round because it can be set only once.
    auto gate = release.get_future().share();
    for (int i = 0; i < 2; ++i) boost::asio::post(runtime_.tasks(), [gate] { gate.wait(); });

    Invocation async_call;
    async_call.command = "mpv_load";
    async_call.args = Arguments::from_text(args);
    auto answered = std::make_shared<std::promise<CommandResult>>();
    auto future = answered->get_future();
    async_call.responder = Responder([answered](CommandResult r) { answered->set_value(std::move(r)); });
    async_call.webview_label = "main";
    async_call.origin = "zelmo://localhost";
    router_.handle(std::move(async_call));
    // With both threads held, a timeout here shows that the answer was not given inside the call.
    // For "{}" this means that even the missing-key error waits for the task.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    release.set_value();
    auto result = future.get();
    // The conversion to std::string compares the text; comparing the two char pointers would
    // compare addresses.
    EXPECT_EQ(result.has_value(), std::string(args) != "{}");
  }
  // Two calls but one load: the round with "{}" failed while reading url, so the body never ran.
  EXPECT_EQ(states_.try_get<PlayerState>()->loads, 1);
}

TEST_F(DispatcherTest, CommandsWaitingOnProvidersLeaveTheTaskPoolFree) {
  // Transfers that wait longer than the page would: more of them than there
  // are threads in either pool.
  std::promise<void> release;
  auto provider_answers = release.get_future().share();
  // The lambda keeps its own copy of the shared future, so all five calls wait for the same
  // release.
  table_.add("sync_source", CommandKind::Transfer, [provider_answers] {
    provider_answers.wait();
    return std::string("synced");
  });
  std::vector<std::future<CommandResult>> syncs;
  for (int i = 0; i < 5; ++i) {
    Invocation sync;
    sync.command = "sync_source";
    auto answered = std::make_shared<std::promise<CommandResult>>();
    syncs.push_back(answered->get_future());
    sync.responder = Responder([answered](CommandResult r) { answered->set_value(std::move(r)); });
    sync.webview_label = "main";
    sync.origin = "zelmo://localhost";
    router_.handle(std::move(sync));
  }

  // Needs a free task thread while five transfers are blocked. If they ran on the two task
  // threads, this would wait until its time limit.
  auto [load, _] = call("mpv_load", R"({"url":"u"})");
  EXPECT_EQ(load, CommandResult(Json("loaded u")));
  // Still unanswered, so the load finished during the wait and not after it.
  EXPECT_EQ(syncs.front().wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  release.set_value();
  for (auto& sync : syncs) {
    ASSERT_EQ(sync.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(sync.get(), CommandResult(Json("synced")));
  }
}

// The callback runs exactly once per responder: the first answer counts, a later reject is
// ignored, and destroying an answered responder adds nothing, which is why the count is checked
// after the inner scope. The vector is captured by reference and must outlive the responder.
TEST(ResponderTest, AnswersOnceAndNeverLeavesACallerWaiting) {
  std::vector<CommandResult> answers;
  {
    Responder responder([&](CommandResult r) { answers.push_back(std::move(r)); });
    responder.resolve(1);
    responder.reject("late");
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(*answers[0], Json(1));

  // Destroying a responder that never answered delivers an error itself, so a command that drops
  // it still ends the caller's wait.
  answers.clear();
  { Responder dropped([&](CommandResult r) { answers.push_back(std::move(r)); }); }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].has_value());
}

}  // namespace
}  // namespace zelmo::commands
