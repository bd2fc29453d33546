/*
 * Keeps the running recordings in a table by schedule id and sees to it that their ffmpeg
 * processes are stopped or waited out. A task marks itself with a TaskMark, inserts a handle once
 * ffmpeg runs, may swap the process, and has its entry removed at the end; other threads can
 * meanwhile list, cancel, discard or stop. One mutex guards the table, the task and discard sets,
 * the stop cause and the list of processes that outlive their entry. Events go separately through
 * the queue.
 */
#include "dvr/recording_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <system_error>

#include "base/log.hpp"
#include "dvr/recorder_tools.hpp"
#include "dvr/storage_cleanup.hpp"
#include "platform/program_search.hpp"
#include "store/record_json.hpp"

namespace zelmo::dvr {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

nlohmann::ordered_json ActiveRecording::to_json() const { return store::to_record_json(*this); }

ActiveRecording active_recording(const RecordingHandle& handle, std::chrono::steady_clock::time_point now) {
  ActiveRecording active{
      .schedule_id = handle.schedule.id,
      .recording_id = handle.recording_id,
      .channel_name = handle.schedule.channel_name,
      .program_title = handle.schedule.program_title,
      .elapsed_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - handle.started).count(),
      .scheduled_duration = handle.schedule.scheduled_end - handle.schedule.scheduled_start,
      .file_path = handle.file_path.string(),
  };
  if (handle.cells) {
    active.progress_seconds = handle.cells->seconds.load();
    active.progress_bytes = handle.cells->bytes.load();
    active.speed_bytes = handle.cells->speed.load();
  }
  // Until ffmpeg reports a rate, the average so far.
  const double elapsed = std::chrono::duration<double>(now - handle.started).count();
  // `elapsed` keeps fractions, so an average exists within the first second too: 3,000,000 bytes
  // after 0.5 s give 6,000,000 per second.
  if (active.speed_bytes == 0 && active.progress_bytes > 0 && elapsed > 0.0) {
    const double rate = static_cast<double>(active.progress_bytes) / elapsed;
    // The constant is 2^64. Converting a double that large to a 64-bit integer is undefined
    // behaviour, so the rate is capped first.
    active.speed_bytes = rate >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                         : static_cast<std::uint64_t>(rate);
  }
  return active;
}

// The returned function holds `events` by reference, so the hub must outlive it and the queue that
// calls it.
DvrEventQueue::Emit emit_dvr_event(commands::EventHub& events) {
  return [&events](const DvrEventPayload& payload) -> std::expected<void, std::string> {
    try {
      events.emit(kDvrEvent, commands::Json(payload.to_json()));
      return {};
    } catch (const std::exception& error) {  // a text that is not UTF-8 cannot be written as JSON
      return std::unexpected(std::string(error.what()));
    }
  };
}

Recorder::Recorder(DvrDatabase database, DvrEventQueue::Emit emit, fs::path ffmpeg, fs::path default_folder,
                   std::shared_ptr<const RecordingsFolderRecord> record)
    : database_(std::move(database)),
      ffmpeg_path_(std::move(ffmpeg)),
      default_folder_(std::move(default_folder)),
      record_(std::move(record)),
      queue_(std::move(emit)) {}

Recorder::~Recorder() = default;

std::expected<std::shared_ptr<Recorder>, std::string> Recorder::create(DvrDatabase database,
                                                                     DvrEventQueue::Emit emit,
                                                                     const FfmpegSearch& search,
                                                                     std::expected<fs::path, std::string> default_folder,
                                                                     std::shared_ptr<const RecordingsFolderRecord> record) {
  // The bare name stays when the search fails, so the recorder is still built and only warns; a
  // missing default folder, by contrast, ends the construction below.
  fs::path ffmpeg = "ffmpeg";
  if (auto found = platform::find_ffmpeg(search)) {
    ffmpeg = std::move(*found);
    base::log_info("Using FFmpeg: " + ffmpeg.string());
  } else {
    base::log_warn("[RecordingManager] WARNING: FFmpeg not found: " + found.error());
    base::log_warn("[RecordingManager] Recording functionality will be disabled");
  }
  if (!default_folder) return std::unexpected(default_folder.error());
  base::log_info("Default storage: " + default_folder->string());

  // Without ffmpeg nothing records, so nothing is created in the user's home.
  std::error_code error;
  if (fs::exists(ffmpeg, error) || platform::find_in_path(ffmpeg.string(), search.path)) {
    // A folder that cannot be created is only logged, and the recorder is still returned.
    if (fs::create_directories(*default_folder, error); error)
      base::log_warn("[RecordingManager] WARNING: Could not create storage directory: " + error.message());
  }
  return std::shared_ptr<Recorder>(
      new Recorder(std::move(database), std::move(emit), std::move(ffmpeg), std::move(*default_folder),
                   std::move(record)));
}

std::expected<std::shared_ptr<Recorder>, std::string> Recorder::create(
    DvrDatabase database, commands::EventHub& events, std::shared_ptr<const RecordingsFolderRecord> record) {
  return create(std::move(database), emit_dvr_event(events), FfmpegSearch::current(),
                dvr::default_recordings_folder(), std::move(record));
}

void Recorder::send_event(DvrEventPayload payload) { queue_.send(std::move(payload)); }

// Exited processes are dropped on each call, so the list does not grow without end. A running one
// is moved out of the handle, which leaves `handle.process` null; the caller must then erase or
// refill the entry, all under mutex_.
void Recorder::keep_until_exited(RecordingHandle& handle) {
  std::erase_if(exiting_, [](const auto& process) { return !process->running(); });
  if (handle.process && handle.process->running()) exiting_.push_back(std::move(handle.process));
}

void Recorder::insert(std::int64_t schedule_id, RecordingHandle handle) {
  std::lock_guard lock(mutex_);
  // Covers a task that was still starting ffmpeg when the stop or delete came: its entry is stored
  // all the same, but already cancelled.
  if (stopping_ || discarded_.contains(schedule_id)) handle.cancel.cancel();
  // emplace does nothing when the key exists, so the old entry has to go first, and its process is
  // put aside before the erase releases it.
  if (auto old = table_.find(schedule_id); old != table_.end()) {
    keep_until_exited(old->second);
    table_.erase(old);
  }
  table_.emplace(schedule_id, std::move(handle));
}

bool Recorder::remove(std::int64_t schedule_id) {
  std::lock_guard lock(mutex_);
  auto entry = table_.find(schedule_id);
  if (entry == table_.end()) return false;
  keep_until_exited(entry->second);
  table_.erase(entry);
  return true;
}

std::optional<CancelSender> Recorder::cancel_sender(std::int64_t schedule_id) const {
  std::lock_guard lock(mutex_);
  auto entry = table_.find(schedule_id);
  if (entry == table_.end()) return std::nullopt;
  // A copy, so the caller can cancel after the lock is released, even if the entry has gone by
  // then.
  return entry->second.cancel;
}

std::expected<std::shared_ptr<platform::ChildProcess>, std::string> Recorder::process_of(
    std::int64_t schedule_id) const {
  std::lock_guard lock(mutex_);
  auto entry = table_.find(schedule_id);
  if (entry == table_.end()) return std::unexpected(std::string("Recording handle not found"));
  if (!entry->second.process) return std::unexpected(std::string("Recording process already taken"));
  return entry->second.process;
}

bool Recorder::replace_process(std::int64_t schedule_id, std::shared_ptr<platform::ChildProcess> process) {
  std::lock_guard lock(mutex_);
  auto entry = table_.find(schedule_id);
  if (entry == table_.end()) return false;
  // Must come before the assignment, which would otherwise drop the table's hold on an old ffmpeg
  // that still runs.
  keep_until_exited(entry->second);
  entry->second.process = std::move(process);
  return true;
}

std::vector<ActiveRecording> Recorder::active() const {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  std::vector<ActiveRecording> list;
  for (const auto& [id, handle] : table_) list.push_back(active_recording(handle, now));
  return list;
}

std::size_t Recorder::connections_held(const std::string& source_id, std::int64_t schedule_id) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(table_, [&](const auto& entry) {
    const auto& [id, handle] = entry;
    // An entry without cells or with zero bytes does not count, so a recording still waiting for
    // its first data holds no connection here.
    return id != schedule_id && handle.schedule.source_id == source_id && handle.cells && handle.cells->bytes.load() > 0;
  }));
}

std::size_t Recorder::exiting_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(exiting_, [](const auto& process) { return process->running(); }));
}

Recorder::TaskMark::TaskMark(Recorder& recorder, std::int64_t schedule_id)
    : recorder_(recorder), schedule_id_(schedule_id) {
  std::lock_guard lock(recorder_.mutex_);
  recorder_.tasks_.insert(schedule_id_);
}

Recorder::TaskMark::~TaskMark() {
  {
    std::lock_guard lock(recorder_.mutex_);
    recorder_.tasks_.erase(schedule_id_);
    recorder_.discarded_.erase(schedule_id_);
  }
  recorder_.task_ended_.notify_all();
}

bool Recorder::task_running(std::int64_t schedule_id) const {
  std::lock_guard lock(mutex_);
  return tasks_.contains(schedule_id);
}

bool Recorder::wait_task_end(std::int64_t schedule_id, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The end of any task wakes all waiters, and the condition sorts out whose it was. With no task
  // for the schedule it answers true at once.
  return task_ended_.wait_for(lock, timeout, [&] { return !tasks_.contains(schedule_id); });
}

void Recorder::discard(std::int64_t schedule_id) {
  std::lock_guard lock(mutex_);
  // Without a task nothing is noted: only the end of a TaskMark clears the set, so a leftover id
  // would cancel the next recording of that schedule.
  if (tasks_.contains(schedule_id)) discarded_.insert(schedule_id);
}

bool Recorder::discarded(std::int64_t schedule_id) const {
  std::lock_guard lock(mutex_);
  return discarded_.contains(schedule_id);
}

std::vector<std::string> Recorder::active_recordings() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, handle] : table_) ids.push_back(std::to_string(id));
  return ids;
}

std::optional<DvrStopCause> Recorder::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void Recorder::stop_dvr_system(DvrStopCause cause) {
  std::vector<std::shared_ptr<platform::ChildProcess>> processes;
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) stopping_ = cause;
    for (auto& [id, handle] : table_) keep_until_exited(handle);
    table_.clear();
    // A copy, which also holds processes of entries dropped earlier. The waits below run without
    // the mutex, so tasks can use the recorder and finish meanwhile.
    processes = exiting_;
  }
  // A process that cannot take "q" (no stdin pipe) is killed at once.
  std::vector<bool> asked;
  // All are asked before the first wait, so they shut down side by side.
  for (const auto& process : processes) asked.push_back(process->write_input("q\n"));
  // Five seconds for all of them together: the user is waiting to quit.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    const auto& process = processes[i];
    // The remainder shrinks with each process: if the first takes 3 s, the second has 2 s left.
    // Past the deadline it is zero, not negative.
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 deadline - std::chrono::steady_clock::now()));
    if (!asked[i] || !process->wait_for(left)) {
      process->kill();
      process->wait_for(5s);
    }
  }
  std::lock_guard lock(mutex_);
  std::erase_if(exiting_, [](const auto& process) { return !process->running(); });
}

}  // namespace zelmo::dvr
