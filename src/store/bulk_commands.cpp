// Each command reads the library database state (for the shared handle), decodes
// its argument whole, and only then runs its writer on the command's task.
// A writer's failure is answered as the command's prefix and the error's
// message alone.

#include "store/bulk_commands.hpp"

#include "store/library_database.hpp"
#include "store/bulk_writers.hpp"
#include "base/log.hpp"

namespace zelmo::store {
namespace {

using commands::Arg;
using commands::CommandKind;
using commands::StateArg;
using State = std::shared_ptr<store::LibraryDatabase>;
using Answer = std::expected<std::string, std::string>;

// The write counts as their JSON text, or "{prefix}{error}".
Answer counts_or(DbResult<BulkWriteResult> result, const char* prefix) {
  if (!result) return std::unexpected(prefix + result.error().message);
  return result->to_json_text();
}

}  // namespace

void register_store_commands(commands::CommandTable& table) {
  table.add(
      "bulk_upsert_channels", CommandKind::Async,
      [](State state, std::vector<BulkChannel> channels) -> Answer {
        base::log_debug("[bulk_upsert_channels] Called with " + std::to_string(channels.size()) + " channels");
        auto result = bulk_upsert_channels_db(state->database, channels);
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

  table.add(
      "bulk_replace_programs", CommandKind::Async,
      [](State state, std::string source_id, std::vector<BulkProgram> programs) {
        return counts_or(bulk_replace_programs_db(state->database, source_id, programs),
                         "Bulk replace programs failed: ");
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::vector<BulkProgram>>{"programs"});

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

  table.add(
      "bulk_delete_channels", CommandKind::Async,
      [](State state, std::vector<std::string> stream_ids) -> std::expected<std::uint64_t, std::string> {
        auto deleted = bulk_delete_channels_db(state->database, stream_ids);
        if (!deleted) return std::unexpected("Bulk delete channels failed: " + deleted.error().message);
        return *deleted;
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<std::string>>{"streamIds"});

  table.add(
      "bulk_delete_categories", CommandKind::Async,
      [](State state, std::vector<std::string> category_ids) -> std::expected<std::uint64_t, std::string> {
        auto deleted = bulk_delete_categories_db(state->database, category_ids);
        if (!deleted) return std::unexpected("Bulk delete categories failed: " + deleted.error().message);
        return *deleted;
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::vector<std::string>>{"categoryIds"});

  table.add(
      "update_source_meta", CommandKind::Async,
      [](State state, SourceMetaUpdate meta) -> std::expected<void, std::string> {
        base::log_debug("[update_source_meta] Called for source_id: " + meta.source_id);
        auto updated = update_source_meta_db(state->database, meta);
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
