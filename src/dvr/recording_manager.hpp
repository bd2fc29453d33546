#pragma once
// The recorder's one shared object: where ffmpeg is, where recordings go when
// the user chose no folder, the table of running recordings and the queue
// whose payloads reach the interface as `dvr:event`.
//
// A removed or replaced entry drops its cancel sender, which the recording
// task hears as a cancel; its ffmpeg stays reachable here until it has
// exited, so dropping an entry never orphans (or abruptly kills) a recorder.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/events.hpp"
#include "dvr/dvr_event_queue.hpp"
#include "platform/ffmpeg_progress.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/recording_wait.hpp"
#include "dvr/recordings.hpp"
#include "platform/child_process.hpp"
#include "platform/program_search.hpp"
#include "store/record_description.hpp"

namespace zelmo::dvr {

inline constexpr std::string_view kDvrEvent = "dvr:event";

// One running recording, from ffmpeg's start to the task's finish.
struct RecordingHandle {
  DvrSchedule schedule;
  std::shared_ptr<platform::ChildProcess> process;
  std::filesystem::path file_path;
  std::chrono::steady_clock::time_point started;  // just before ffmpeg started
  CancelSender cancel;
  std::shared_ptr<platform::ProgressCells> cells;
  std::int64_t recording_id = 0;
};

// One element of the list of running recordings the interface shows.
struct ActiveRecording {
  std::int64_t schedule_id = 0;
  std::int64_t recording_id = 0;
  std::string channel_name;
  std::string program_title;
  std::int64_t elapsed_seconds = 0;
  std::int64_t scheduled_duration = 0;  // paddings not included
  std::string file_path;
  double progress_seconds = 0.0;  // null in JSON when not finite
  std::uint64_t progress_bytes = 0;
  std::uint64_t speed_bytes = 0;

  static constexpr auto record_description() {
    using R = ActiveRecording;
    using store::field;
    return store::describe<R>("ActiveRecording", nullptr, field<&R::schedule_id>("schedule_id"),
                              field<&R::recording_id>("recording_id"), field<&R::channel_name>("channel_name"),
                              field<&R::program_title>("program_title"), field<&R::elapsed_seconds>("elapsed_seconds"),
                              field<&R::scheduled_duration>("scheduled_duration"), field<&R::file_path>("file_path"),
                              field<&R::progress_seconds>("progress_seconds"),
                              field<&R::progress_bytes>("progress_bytes"), field<&R::speed_bytes>("speed_bytes"));
  }
  // The interface's form: these keys in this order.
  nlohmann::ordered_json to_json() const;
};

ActiveRecording active_recording(const RecordingHandle& handle,
                                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Emits each payload as `dvr:event` to every listening web view.
DvrEventQueue::Emit emit_dvr_event(commands::EventHub& events);

// Where `find_ffmpeg` looks; production reads them from the running program
// (FfmpegSearch::current()).
using FfmpegSearch = platform::FfmpegPlaces;

class Recorder final : public RecordingManager {
 public:
  // `default_folder` is the user's recordings folder, or the failure to find
  // the home folder, which fails the construction with its text. `record`
  // is the folder the desktop set; without one the settings' folder is
  // never used.
  static std::expected<std::shared_ptr<Recorder>, std::string> create(
      DvrDatabase database, DvrEventQueue::Emit emit, const FfmpegSearch& search,
      std::expected<std::filesystem::path, std::string> default_folder,
      std::shared_ptr<const RecordingsFolderRecord> record = nullptr);
  // Production: ffmpeg from this program's folders and $PATH, the user's
  // "Videos" folder, events to the application's hub.
  static std::expected<std::shared_ptr<Recorder>, std::string> create(
      DvrDatabase database, commands::EventHub& events, std::shared_ptr<const RecordingsFolderRecord> record);

  ~Recorder() override;

  const std::filesystem::path& ffmpeg_path() const { return ffmpeg_path_; }
  const std::filesystem::path& default_recordings_folder() const { return default_folder_; }
  const DvrDatabase& database() const { return database_; }
  const RecordingsFolderRecord* folder_record() const { return record_.get(); }

  // Waits while all queue slots are taken.
  void send_event(DvrEventPayload payload);

  // A handle already stored under the schedule id is replaced and dropped.
  void insert(std::int64_t schedule_id, RecordingHandle handle);
  // Drops the entry (its task hears a cancel); false when there was none.
  bool remove(std::int64_t schedule_id);
  std::optional<CancelSender> cancel_sender(std::int64_t schedule_id) const;
  // The entry's ffmpeg for its recording task, which shares it with the
  // table: "Recording handle not found" without an entry, "Recording process
  // already taken" when the entry holds none.
  std::expected<std::shared_ptr<platform::ChildProcess>, std::string> process_of(std::int64_t schedule_id) const;
  // The next ffmpeg of a recording that started its input again: the entry
  // keeps its start, cancel and progress cells. False when the entry is gone
  // (cancelled, deleted, the DVR stopped): then nothing may record further.
  bool replace_process(std::int64_t schedule_id, std::shared_ptr<platform::ChildProcess> process);
  std::vector<ActiveRecording> active() const;
  // The running recordings of `source_id` but `schedule_id` that hold a
  // connection: those whose stream has delivered.
  std::size_t connections_held(const std::string& source_id, std::int64_t schedule_id) const;
  // Processes of dropped entries that have not exited yet.
  std::size_t exiting_count() const;

  // The recording task of a schedule, from its first step to its return
  // (after the final row and event): what a delete waits for.
  class TaskMark {
   public:
    TaskMark(Recorder& recorder, std::int64_t schedule_id);
    ~TaskMark();
    TaskMark(const TaskMark&) = delete;
    TaskMark& operator=(const TaskMark&) = delete;

   private:
    Recorder& recorder_;
    std::int64_t schedule_id_;
  };
  bool task_running(std::int64_t schedule_id) const;
  // False when the task still runs at `timeout`.
  bool wait_task_end(std::int64_t schedule_id, std::chrono::milliseconds timeout) const;
  // The running recording of the schedule is being deleted: an entry
  // inserted from now on hears its cancel at once (a task that had not
  // started ffmpeg yet), and the task neither announces its end nor starts
  // the after-recording steps, which would write beside a file and row about
  // to go. Forgotten when the task ends.
  void discard(std::int64_t schedule_id);
  bool discarded(std::int64_t schedule_id) const;

  std::vector<std::string> active_recordings() const override;
  // Asks every running ffmpeg to stop ("q"), waits up to 5 seconds in all,
  // then kills what still runs (at once when it has no stdin pipe). The
  // recorder stays stopped: an entry inserted afterwards (a task that was
  // starting its ffmpeg meanwhile) hears its cancel at once.
  void stop_dvr_system(DvrStopCause cause) override;
  // Why the recorder was stopped; none while it records.
  std::optional<DvrStopCause> stopping() const;

 private:
  Recorder(DvrDatabase database, DvrEventQueue::Emit emit, std::filesystem::path ffmpeg,
           std::filesystem::path default_folder, std::shared_ptr<const RecordingsFolderRecord> record);
  // Under mutex_.
  void keep_until_exited(RecordingHandle& handle);

  DvrDatabase database_;
  std::filesystem::path ffmpeg_path_;
  std::filesystem::path default_folder_;
  std::shared_ptr<const RecordingsFolderRecord> record_;
  mutable std::mutex mutex_;
  std::map<std::int64_t, RecordingHandle> table_;
  std::vector<std::shared_ptr<platform::ChildProcess>> exiting_;
  std::set<std::int64_t> tasks_;
  std::set<std::int64_t> discarded_;
  mutable std::condition_variable task_ended_;
  std::optional<DvrStopCause> stopping_;
  DvrEventQueue queue_;  // last: its forwarder ends first
};

}  // namespace zelmo::dvr
