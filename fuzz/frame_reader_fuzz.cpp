// libFuzzer target for the bridge frame and argument reader: any bytes as a
// frame, read by the bridge and then by a command table whose commands take
// the parameters the real ones take (strings, integers, optional values,
// lists of bulk records, a bulk insert request). Each call must be answered
// exactly once, with a value or an error text; every error text must be
// well-formed UTF-8 and must survive the answer frame; and reading the same
// frame a second time must give the same request, the same answer and the
// same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "well_formed_utf8.hpp"
#include "commands/command_table.hpp"
#include "store/bulk_records.hpp"
#include "webview/page_bridge.hpp"

namespace {

using namespace zelmo;
using commands::Arg;
using commands::CommandKind;
using commands::CommandResult;

void require(bool holds) {
  if (!holds) std::abort();
}

using fuzzing::well_formed_utf8;

// What the command bodies were handed, to compare two readings of a frame.
struct Read {
  std::optional<std::string> name;
  std::optional<std::int32_t> code;
  std::optional<std::uint32_t> rid;
  std::optional<std::optional<std::int64_t>> limit;
  std::optional<std::optional<std::string>> label;
  std::optional<std::optional<bool>> flag;
  std::optional<std::vector<std::string>> ids;
  std::optional<std::vector<store::BulkChannel>> channels;
  std::optional<std::string> source_id;
  std::optional<std::vector<store::BulkProgram>> programs;
  std::optional<store::BulkInsertRequest> request;
  bool operator==(const Read&) const = default;
};

Read* current = nullptr;

const commands::CommandTable& table() {
  static const commands::CommandTable table = [] {
    commands::CommandTable t;
    t.add(
        "plain", CommandKind::Sync,
        [](std::string name, std::int32_t code, std::uint32_t rid, std::optional<std::int64_t> limit,
           std::optional<std::string> label, std::optional<bool> flag, std::vector<std::string> ids) {
          current->name = std::move(name);
          current->code = code;
          current->rid = rid;
          current->limit = limit;
          current->label = std::move(label);
          current->flag = flag;
          current->ids = std::move(ids);
        },
        Arg<std::string>{"name"}, Arg<std::int32_t>{"code"}, Arg<std::uint32_t>{"rid"},
        Arg<std::optional<std::int64_t>>{"limit"}, Arg<std::optional<std::string>>{"label"},
        Arg<std::optional<bool>>{"flag"}, Arg<std::vector<std::string>>{"streamIds"});
    t.add(
        "bulk_upsert_channels", CommandKind::Sync,
        [](std::vector<store::BulkChannel> channels) { current->channels = std::move(channels); },
        Arg<std::vector<store::BulkChannel>>{"channels"});
    t.add(
        "bulk_replace_programs", CommandKind::Sync,
        [](std::string source_id, std::vector<store::BulkProgram> programs) {
          current->source_id = std::move(source_id);
          current->programs = std::move(programs);
        },
        Arg<std::string>{"sourceId"}, Arg<std::vector<store::BulkProgram>>{"programs"});
    t.add(
        "bulk_insert", CommandKind::Sync,
        [](store::BulkInsertRequest request) { current->request = std::move(request); },
        Arg<store::BulkInsertRequest>{"request"});
    return t;
  }();
  return table;
}

commands::AppHandle& app() {
  static commands::StateRegistry states;
  static commands::EventHub events;
  static commands::Runtime runtime(1, 0);
  static commands::AppHandle handle(states, events, runtime);
  return handle;
}

struct Outcome {
  std::optional<std::string> refused;  // the bridge's reason
  std::optional<std::int64_t> id;
  std::string key;
  std::string command;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<CommandResult> answer;  // when the command is in the table
  Read read;
  bool operator==(const Outcome&) const = default;
};

Outcome run(const std::string& frame) {
  Outcome out;
  auto request = webview::parse_bridge_request(frame);
  if (!request) {
    out.refused = request.error();
    require(well_formed_utf8(*out.refused));
    require(out.refused->starts_with("malformed bridge request: "));
    return out;
  }
  out.id = request->id;
  out.key = request->key;
  out.command = request->invocation.command;
  out.bytes = request->invocation.bytes;
  const commands::Command* command = table().find(out.command);
  if (!command) return out;

  int answers = 0;
  commands::Invocation& call = request->invocation;
  call.responder = commands::Responder([&](CommandResult result) {
    ++answers;
    out.answer = std::move(result);
  });
  current = &out.read;
  commands::CallContext ctx{call, app()};
  command->run(ctx);
  current = nullptr;
  require(answers == 1);
  if (!*out.answer) require(well_formed_utf8(out.answer->error()));
  // The answer goes back to the page as a frame.
  require(well_formed_utf8(webview::answer_frame(*out.answer, out.id)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string frame(reinterpret_cast<const char*>(data), size);
  const Outcome first = run(frame);
  const Outcome second = run(frame);
  require(first == second);
  return 0;
}
