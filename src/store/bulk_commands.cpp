// Each command reads the library database state (for the shared handle), decodes
// its argument whole, and only then runs its writer on the command's task.
// A writer's failure is answered as the command's prefix and the error's
// message alone.

#include "store/bulk_commands.hpp"

#include "store/library_database.hpp"
#include "store/bulk_writers.hpp"
#include "store/chunked_writes.hpp"
#include "store/upsert_sql.hpp"
#include "base/log.hpp"
#include "base/try.hpp"

namespace zelmo::store {
namespace {

using commands::AppArg;
using commands::Arg;
using commands::CommandKind;
using commands::InvocationArg;
using commands::StateArg;
using State = std::shared_ptr<store::LibraryDatabase>;
using Answer = std::expected<std::string, std::string>;
using ProgramReplaces = ChunkedWrites<ProgramReplaceWriter>;
using ChannelUpserts = ChunkedWrites<ChannelUpsertWriter>;

// The write counts as their JSON text, or "{prefix}{error}".
Answer counts_or(DbResult<BulkWriteResult> result, const char* prefix) {
  // On failure the macro leaves the function with the prefixed text, so the counts are only turned
  // into JSON when there are some.
  return ZELMO_TRY_PREFIXED(prefix, std::move(result)).to_json_text();
}

// The names and texts of one write that spans calls (chunked_writes.hpp):
// `{name}_begin`, `{name}_chunk`, `{name}_commit` and `{name}_abort`, the
// write's id under `id_key`, and every failure answered after `failed`.
struct SpanningWrite {
  // The stem of the four command names.
  std::string name;
  // Used both as a key of the begin's answer and as the argument name of the later calls, so the
  // page can send back what it was given.
  const char* id_key;
  // Joined to the error text as it stands, so it has to end in its own colon and space.
  const char* failed;
};

// The begin's answer once `writer` is open: the write's id, and the column
// order of the chunks' positional rows, so that a row crosses as an array
// instead of an object repeating its keys.
template <class Writer>
std::expected<commands::AnswerJson, std::string> opened(ChunkedWrites<Writer>& writes, const SpanningWrite& names,
                                                        DbResult<std::unique_ptr<Writer>> writer,
                                                        commands::AppHandle& app, const commands::Invocation& call) {
  // The writer's begin has already run when this function is entered; its failure is answered
  // here, before anything is registered in `writes`.
  auto opened_writer = ZELMO_TRY_PREFIXED(names.failed, std::move(writer));
  // From here on `writes` holds the writer, and the id is the one link between this call and the
  // chunk, commit and abort calls that follow.
  auto id = ZELMO_TRY_PREFIXED(names.failed, writes.open(std::move(opened_writer), app.events(), call.event_sink));
  commands::AnswerJson columns = commands::AnswerJson::array();
  // The names come from the column list of the writer's own record type, so the page needs no copy
  // of the order. The values of a row have to follow it exactly, since they carry no keys.
  for (const auto& column : detail::columns_of<typename Writer::Record>()) columns.push_back(column.name);
  return commands::AnswerJson{{names.id_key, id}, {"columns", std::move(columns)}};
}

// The calls after the begin, the same for every such write.
template <class Writer>
void add_chunk_commit_abort(commands::CommandTable& table, std::shared_ptr<ChunkedWrites<Writer>> writes,
                            const SpanningWrite& names) {
  using Record = typename Writer::Record;
  // A copy of its own, because the handlers below outlive this call while `names` is only a
  // reference.
  const std::string failed = names.failed;
  // Each handler captures the shared pointer by value, so the open writes live as long as the
  // table keeps one of the handlers.
  table.add(
      names.name + "_chunk", CommandKind::Async,
      [writes, failed](std::uint64_t id, std::uint64_t index, ChunkRows<Record> rows) -> std::expected<void, std::string> {
        auto written = writes->chunk(id, index, std::move(rows));
        // The error is already plain text here, not a database error with a message field, so the
        // prefix is put on by hand.
        if (!written) return std::unexpected(failed + written.error());
        // A chunk answers no counts; they come once, with the commit.
        return {};
      },
      Arg<std::uint64_t>{names.id_key}, Arg<std::uint64_t>{"index"}, Arg<ChunkRows<Record>>{"rows"});

  // The page says how many chunks it sent, and that number goes to the commit along with the id. A
  // successful commit answers the same counts text as the one-call commands.
  table.add(
      names.name + "_commit", CommandKind::Async,
      [writes, failed](std::uint64_t id, std::uint64_t chunks) -> Answer {
        auto committed = writes->commit(id, chunks);
        if (!committed) return std::unexpected(failed + committed.error());
        return committed->to_json_text();
      },
      Arg<std::uint64_t>{names.id_key}, Arg<std::uint64_t>{"chunks"});

  // The page passes only the id; the reason handed on is fixed here.
  table.add(
      names.name + "_abort", CommandKind::Async, [writes](std::uint64_t id) { writes->end(id, "the page gave it up"); },
      Arg<std::uint64_t>{names.id_key});
}

// The stem equals the name of the one-call command, so bulk_replace_programs_begin, _chunk,
// _commit and _abort stand beside bulk_replace_programs, with the same failure text. The handlers
// use these constants without capturing them, which works because they have static storage.
const SpanningWrite kProgramReplace{"bulk_replace_programs", "replaceId", "Bulk replace programs failed: "};
// The id key differs from that of the program replace: this write is addressed by writeId, the
// other by replaceId.
const SpanningWrite kChannelUpsert{"bulk_upsert_channels", "writeId", "Bulk upsert channels failed: "};

}  // namespace

// Adds every command of the store to the table. The descriptors after each handler stand in the
// order of its parameters, so a parameter added, removed or moved needs the same change in the
// list below it. The two chunked writes each get one shared object per registration, which their
// four handlers have in common.
void register_store_commands(commands::CommandTable& table) {
  table.add(
      "bulk_upsert_channels", CommandKind::Async,
      [](State state, std::vector<BulkChannel> channels) -> Answer {
        base::log_debug("[bulk_upsert_channels] Called with " + std::to_string(channels.size()) + " channels");
        auto result = bulk_upsert_channels_db(state->database, channels);
        // Logged first, because the next line moves the result away.
        if (!result) base::log_error("[bulk_upsert_channels] ERROR: " + result.error().message);
        return counts_or(std::move(result), "Bulk upsert channels failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<BulkChannel>>{"channels"});

  table.add(
      "bulk_upsert_categories", CommandKind::Async,
      [](State state, std::vector<BulkCategory> categories) {
        return counts_or(bulk_upsert_categories_db(state->database, categories), "Bulk upsert categories failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<BulkCategory>>{"categories"});

  // The one-call form, in which all rows are decoded before the writer starts. The chunked
  // commands further down take them in pieces.
  table.add(
      "bulk_replace_programs", CommandKind::Async,
      [](State state, std::string source_id, std::vector<BulkProgram> programs) {
        return counts_or(bulk_replace_programs_db(state->database, source_id, programs),
                         "Bulk replace programs failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::vector<BulkProgram>>{"programs"});

  // The same writes in chunks across calls.
  auto replaces = std::make_shared<ProgramReplaces>();
  // This handler and the three added after it share `replaces`. An id opened here would be unknown
  // to any other object.
  table.add(
      kProgramReplace.name + "_begin", CommandKind::Async,
      [replaces](State state, std::string source_id, std::optional<std::uint64_t> rows, commands::AppHandle& app,
                 const commands::Invocation& call) {
        // The writer's begin is evaluated as an argument, so its failure reaches `opened` as a
        // value and gets its prefix there. The row count is optional: when the page leaves it out
        // the writer is told 0, which therefore also stands for a count not given.
        return opened(*replaces, kProgramReplace,
                      ProgramReplaceWriter::begin(state->database, source_id, rows.value_or(0)), app, call);
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::optional<std::uint64_t>>{"rows"},
      AppArg{}, InvocationArg{});
  add_chunk_commit_abort(table, replaces, kProgramReplace);

  // Kept apart from the program replaces, so an id is looked up only among writes of its own kind.
  auto upserts = std::make_shared<ChannelUpserts>();
  table.add(
      kChannelUpsert.name + "_begin", CommandKind::Async,
      [upserts](State state, std::optional<std::uint64_t> rows, commands::AppHandle& app,
                const commands::Invocation& call) {
        return opened(*upserts, kChannelUpsert, ChannelUpsertWriter::begin(state->database, rows.value_or(0)), app,
                      call);
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::optional<std::uint64_t>>{"rows"}, AppArg{}, InvocationArg{});
  add_chunk_commit_abort(table, upserts, kChannelUpsert);

  // The request names its own table, columns and key, and the checks on them are made by
  // bulk_insert_db. Their messages get the prefix too: a request without columns is answered as
  // "Bulk insert failed: bulk_insert: no columns provided".
  table.add(
      "bulk_insert", CommandKind::Async,
      [](State state, BulkInsertRequest request) {
        return counts_or(bulk_insert_db(state->database, request), "Bulk insert failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<BulkInsertRequest>{"request"});

  table.add(
      "bulk_upsert_movies", CommandKind::Async,
      [](State state, std::vector<BulkMovie> movies) {
        return counts_or(bulk_upsert_movies_db(state->database, movies), "Bulk upsert movies failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<BulkMovie>>{"movies"});

  table.add(
      "bulk_upsert_series", CommandKind::Async,
      [](State state, std::vector<BulkSeries> series) {
        return counts_or(bulk_upsert_series_db(state->database, series), "Bulk upsert series failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<BulkSeries>>{"series"});

  // Both delete commands answer a bare number instead of the counts text, so they unwrap the
  // result with the macro and do not pass through counts_or.
  table.add(
      "bulk_delete_channels", CommandKind::Async,
      [](State state, std::vector<std::string> stream_ids) -> std::expected<std::uint64_t, std::string> {
        return ZELMO_TRY_PREFIXED("Bulk delete channels failed: ", bulk_delete_channels_db(state->database, stream_ids));
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<std::string>>{"streamIds"});

  table.add(
      "bulk_delete_categories", CommandKind::Async,
      [](State state, std::vector<std::string> category_ids) -> std::expected<std::uint64_t, std::string> {
        return ZELMO_TRY_PREFIXED("Bulk delete categories failed: ",
                                  bulk_delete_categories_db(state->database, category_ids));
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<std::string>>{"categoryIds"});

  table.add(
      "update_source_meta", CommandKind::Async,
      [](State state, SourceMetaUpdate meta) -> std::expected<void, std::string> {
        base::log_debug("[update_source_meta] Called for source_id: " + meta.source_id);
        auto updated = update_source_meta_db(state->database, meta);
        // Written out instead of using the macro, since the failure is also logged before it is
        // answered.
        if (!updated) {
          base::log_error("[update_source_meta] ERROR: " + updated.error().message);
          return std::unexpected("Update source meta failed: " + updated.error().message);
        }
        return {};
      },
      StateArg<store::LibraryDatabase>{}, Arg<SourceMetaUpdate>{"meta"});

  table.add(
      "bulk_upsert_channel_metadata", CommandKind::Async,
      [](State state, std::vector<BulkChannelMetadata> items) {
        return counts_or(bulk_upsert_channel_metadata_db(state->database, items),
                         "Bulk upsert channel metadata failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<BulkChannelMetadata>>{"items"});
}

}  // namespace zelmo::store
