/*
 * Keeps one recording going through several ffmpeg runs and turns the files they leave into one.
 * `record_parts` alternates between watching a running ffmpeg and waiting to start the next. Each
 * ended run adds its delivery span and, if it wrote a file beside the recording's, either lists
 * that file for the join or has it removed. The progress cells are shared by the runs, so counts
 * carry on from one to the next. `join_parts` must run after the last ffmpeg has ended;
 * `recover_left_parts` finds the files by name after an unfinished run and calls it too.
 */
#include "dvr/recording_parts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/log.hpp"
#include "dvr/recording_conversion.hpp"
#include "dvr/recording_files.hpp"
#include "platform/tool_runner.hpp"

namespace zelmo::dvr {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How long an ended ffmpeg's last output is waited for; past that, a fixed text stands in for it
// and the recording moves on.
constexpr auto kReaderGrace = 5s;
constexpr auto kGracefulStop = 5s;
// A join copies the whole recording once; hours of HD take minutes.
constexpr auto kJoinLimit = std::chrono::hours(2);

// "q" on stdin lets ffmpeg finish the file; after 5 seconds it is killed.
void stop_gracefully(platform::RunningTool& tool, std::int64_t recording_id, bool cancelled) {
  const std::string id = std::to_string(recording_id);
  if (auto exit = tool.stop_gracefully(kGracefulStop)) {
    if (exit->code == 0)
      base::log_info("Recording #" + id +
                     (cancelled ? " stopped gracefully via stdin 'q' on user cancellation"
                                : " stopped gracefully via stdin 'q'"));
    else
      base::log_warn("Recording #" + id + " FFmpeg exited with non-zero code " + platform::describe_exit(*exit) +
                     (cancelled ? " after graceful cancel" : " after graceful stop"));
    return;
  }
  // A cancel that ends in a kill is not warned about; a scheduled stop that does is, since the
  // tail of the file may be unfinished.
  if (!cancelled) base::log_warn("Recording #" + id + " could not be stopped gracefully, killing process");
}

// How often a recording refused for the source's connections looks whether
// one is free.
constexpr auto kConnectionLook = 250ms;

// ffmpeg's words when the provider refuses another connection: most answer
// 403, some 429 or one of the codes of their own.
bool refused_for_connections(std::string_view errors) {
  // The words may stand anywhere in the output. A match alone does not make the recording wait:
  // record_parts also asks that nothing was delivered yet and that another recording holds the
  // source's connection.
  for (std::string_view words : {"403 Forbidden", "429 Too Many Requests", "Server returned 458", "Server returned 509"})
    if (errors.find(words) != std::string_view::npos) return true;
  return false;
}

// One ffmpeg run with what is needed to judge its end: where it wrote, the limit it was given, and
// the shared progress count as it stood at its start.
struct Part {
  std::shared_ptr<platform::RunningTool> tool;
  fs::path file;
  std::optional<std::int64_t> time_limit;  // its "-t"
  double seconds_before = 0.0;             // what the parts before it recorded
};

// ffmpeg stopped at its own "-t": the slot's end as the command line had
// it, not a stream that went away.
bool reached_time_limit(const Part& part, const platform::ProgressCells& cells) {
  // The cells count across all parts, so the seconds before this part are taken off first. One
  // second of slack covers a run that stops just short: with "-t" 600, 1800 s before it and the
  // cells at 2399.3, the part has 599.3 s, which is at least 599, so the limit was reached. A run
  // without a limit never counts as having reached it.
  return part.time_limit && cells.seconds.load() - part.seconds_before >= static_cast<double>(*part.time_limit) - 1.0;
}

// Starts one ffmpeg writing to `file`. The plan's command is copied, so each run gets its own
// output path and a "-t" worked out from the time now, while the plan stays as it was for the next
// start.
std::expected<Part, std::string> start_part(const fs::path& ffmpeg, const PartsPlan& plan, const fs::path& file,
                                            std::int64_t deadline, const std::shared_ptr<platform::ProgressCells>& cells) {
  RecorderCommand command = plan.command;
  command.output_path = file.string();
  command.time_limit =
      recording_time_limit(plan.until_stopped, command.catch_up, plan.duration, deadline, unix_now());
  auto reader = std::make_shared<platform::FfmpegStderrReader>(cells, plan.recording_id);
  // The new reader takes up the totals where the last part left them; from zero, the recording's
  // progress would jump back at each restart.
  reader->continue_from(cells->seconds.load(), cells->bytes.load());
  auto started = platform::RunningTool::start(
      {.program = ffmpeg,
       .args = recorder_arguments(command),
       .environment = plan.child_environment ? plan.child_environment() : std::nullopt,
       .progress = std::move(reader),
       .pipe_input = true});
  if (!started) return std::unexpected(started.error().message);
  return Part{.tool = std::move(*started),
              .file = file,
              .time_limit = command.time_limit,
              .seconds_before = cells->seconds.load()};
}

// A part's name that nothing else holds: a leftover regular file of this
// recording's id is removed; a link or anything else there is left alone
// and the next number taken.
std::optional<fs::path> free_part_path(const RecordingsFolders& folder, const fs::path& file,
                                       std::int64_t recording_id, int& number) {
  // `number` is the caller's own counter and ends at the number taken: if a link holds part 2,
  // part 3 is returned and `number` is 3. After 16 names that cannot be had it stands past them,
  // so a later call tries others.
  for (int tries = 0; tries < 16; ++tries, ++number) {
    fs::path path = part_path(file, recording_id, number);
    auto removal = folder.remove_media_file(path.string());
    if (removal == FileRemoval::removed || removal == FileRemoval::absent) return path;
  }
  return std::nullopt;
}

// Inside single quotes the concat list takes every character as it is, a backslash too, so a quote
// has to close the string, stand escaped and open it again: it's becomes 'it'\''s'.
std::string quoted_for_concat(const std::string& path) {
  std::string text = "'";
  for (char c : path) {
    if (c == '\'')
      text += "'\\''";
    else
      text += c;
  }
  return text + "'";
}

// A part found on disk: `number` gives its place in the join, `size` tells an empty one from one
// with data, and `modified` helps to date the recording's last write.
struct LeftPart {
  fs::path path;
  int number = 0;
  std::uint64_t size = 0;
  timespec modified{};
};

// n of ".rec<id>.part<n><ext>"; none for any other name.
std::optional<int> part_number(std::string_view name, const std::string& prefix, const std::string& extension) {
  // The length check asks for at least one character between prefix and extension, and keeps the
  // subtraction below from wrapping round. For id 7 and ".ts", ".rec7.part12.ts" leaves "12",
  // while ".rec7.part.ts" is refused.
  if (!name.starts_with(prefix) || !name.ends_with(extension) || name.size() <= prefix.size() + extension.size())
    return std::nullopt;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
  int number = 0;
  for (char c : digits) {
    // The bound is checked before the multiplication, so the number cannot pass 1,000,009 and a
    // long run of digits cannot overflow the int.
    if (c < '0' || c > '9' || number > 100'000) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // Numbers start at 2 because the first part is the recording's own file.
  return number >= 2 ? std::optional<int>(number) : std::nullopt;
}

// The regular files of the folder `folder_fd` (an O_PATH descriptor, opened
// again for reading) named as parts of the recording, in the order of their
// numbers.
std::vector<LeftPart> parts_in(int folder_fd, const fs::path& file, std::int64_t recording_id) {
  std::vector<LeftPart> parts;
  // An O_PATH descriptor cannot be used to list a folder. Opening "." relative to it gives a
  // readable one for the same folder, even if the path has been renamed meanwhile.
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return parts;
  // On success the listing owns `fd` and closedir closes it; on failure `fd` is still ours to
  // close.
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return parts;
  }
  const std::string prefix = ".rec" + std::to_string(recording_id) + ".part";
  const std::string extension = file.extension().string();
  while (const dirent* item = ::readdir(listing)) {
    const auto number = part_number(item->d_name, prefix, extension);
    struct stat info {};
    // The link itself is looked at, not its target, so a link with a part's name is not a regular
    // file and is passed over. A file that vanished since it was listed is passed over as well.
    if (!number || ::fstatat(::dirfd(listing), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
      continue;
    parts.push_back({.path = file.parent_path() / item->d_name,
                     .number = *number,
                     .size = static_cast<std::uint64_t>(info.st_size),
                     .modified = info.st_mtim});
  }
  ::closedir(listing);
  // readdir gives no useful order, and sorting by name would put part10 before part2; the join
  // needs the order in which they were recorded.
  std::sort(parts.begin(), parts.end(), [](const LeftPart& a, const LeftPart& b) { return a.number < b.number; });
  return parts;
}

// Strictly later: equal times give false. Nanoseconds decide only within the same second.
bool is_later_time(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

// record_parts sets the count back to 0 when a part delivered, so the first wait after a drop is
// one step. With a step of 1 s, two fruitless starts after that make the next waits 2 s and 4 s.
std::chrono::milliseconds restart_delay(int failed_starts, std::chrono::milliseconds step) {
  switch (failed_starts) {
    case 0:
      return step;
    case 1:
      return 2 * step;
    case 2:
      return 4 * step;
    default:
      return 5 * step;
  }
}

// The recording's extension is kept because part_number looks for it when leftover parts are
// searched. A change to this pattern has to be made in parts_in too, or recovery no longer finds
// them.
fs::path part_path(const fs::path& file, std::int64_t recording_id, int number) {
  return file.parent_path() /
         (".rec" + std::to_string(recording_id) + ".part" + std::to_string(number) + file.extension().string());
}

// The stretch from the last delivery to `end` counts as missing, the time before the first one
// does not. With deliveries from 0 to 100 s and from 112 to 200 s and an end at 203 s, 203 - (100
// + 88) gives 15.
std::int64_t missing_seconds(const std::vector<platform::FfmpegStderrReader::Advance>& spans,
                             platform::FfmpegStderrReader::Clock::time_point end) {
  if (spans.empty()) return 0;
  auto delivered = platform::FfmpegStderrReader::Clock::duration::zero();
  for (const auto& span : spans) delivered += span.last - span.first;
  const double missing = std::chrono::duration<double>(end - spans.front().first - delivered).count();
  return std::max<std::int64_t>(0, std::llround(missing));
}

std::string interruption_text(int interruptions, std::int64_t missing) {
  return "interrupted " + std::to_string(interruptions) + (interruptions == 1 ? " time, " : " times, ") +
         std::to_string(missing) + " s missing";
}

// The loop has two states: with `part` set an ffmpeg is running and its end is awaited; with
// `part` empty the back-off runs and then the next start. A run's end either finishes the
// recording, starts ffmpeg again at once when a connection came free, or empties `part`.
// Wall-clock time is compared with `deadline`, while spans and waits are measured on the steady
// clock, so a change of the system time does not distort them.
std::expected<PartsOutcome, std::string> record_parts(Recorder& manager, const PartsPlan& plan,
                                                      std::int64_t& deadline,
                                                      std::chrono::steady_clock::time_point started,
                                                      const std::shared_ptr<platform::ProgressCells>& cells) {
  const fs::path file = plan.command.output_path;
  const std::string rid = std::to_string(plan.recording_id);
  const RecordingsFolders folder({file.parent_path()});
  int number = 1;
  // A file that holds an earlier run's media is never written again (ffmpeg's
  // "-y" would empty it): this run's first part goes beside it.
  std::optional<fs::path> first_file = file;
  if (plan.continues) first_file = free_part_path(folder, file, plan.recording_id, ++number);
  auto first = first_file ? start_part(manager.ffmpeg_path(), plan, *first_file, deadline, cells)
                          : std::unexpected(std::string("no free name for the next part"));
  // Returned before the manager has an entry, so a first start that fails leaves nothing in its
  // table.
  if (!first) return std::unexpected(first.error());
  CancelReceiver cancel;
  // The entry names the recording's own file even when the first part is written beside it. Its
  // cancel sender is the other end of `cancel`, which the waits below listen to.
  manager.insert(plan.schedule.id, {.schedule = plan.schedule,
                                    .process = first->tool->process(),
                                    .file_path = file,
                                    .started = started,
                                    .cancel = cancel.sender(),
                                    .cells = cells,
                                    .recording_id = plan.recording_id});
  base::log_info("Recording #" + rid + " started, expected to end at timestamp: " + std::to_string(deadline) +
                 " (duration: " + std::to_string(plan.duration) + "s)");

  PartsOutcome outcome{.end = RecordingDeadline{}};
  // One span for each run that delivered. Empty also means that the stream has not worked in this
  // run of the recording, which the decisions below rest on.
  std::vector<platform::FfmpegStderrReader::Advance> spans;
  std::optional<Part> part = std::move(*first);
  int failed_starts = 0;
  // A later part's file stays for the join when it delivered, else it goes;
  // the first part is the recording's own file.
  auto keep_part = [&](const Part& ended, bool delivered) {
    // With `continues` the first run has a file beside the recording's, so that file is listed or
    // removed like any later one.
    if (ended.file == file) return;
    if (delivered)
      outcome.later_parts.push_back(ended.file);
    else
      folder.remove_media_file(ended.file.string());
  };
  // Every return after the manager's entry is made goes through here, so the missing time is
  // counted up to the actual end, a back-off cut short included.
  auto finish = [&](RecordingEnd end) {
    outcome.end = std::move(end);
    outcome.missing_seconds = missing_seconds(spans, std::chrono::steady_clock::now());
    if (!spans.empty()) outcome.first_delivery = spans.front().first;
    return outcome;
  };

  while (true) {
    if (part) {
      // Blocks until ffmpeg exits, a cancel comes or the slot ends. It may move `deadline`, which
      // is why the time left is worked out again afterwards and not carried over.
      auto end = await_recording_end(*part->tool->process(), cancel, deadline, manager.database(),
                                     plan.schedule.id, plan.recording_id);
      // Any end other than an exit leaves ffmpeg running, so it has to be stopped here before its
      // output can be collected.
      const bool stopping = !std::holds_alternative<RecordingExited>(end);
      if (stopping && part->file != file && !part->tool->progress_advance()) {
        // A start still looking for its server holds nothing to finish:
        // the end comes at once, not after ffmpeg's own reconnect waits.
        base::log_info("Recording #" + rid + " ends while its stream is away; stopping the waiting FFmpeg");
        part->tool->kill();
      } else if (std::holds_alternative<RecordingCancelled>(end)) {
        base::log_info("Recording #" + rid + " cancelled by user, stopping FFmpeg gracefully...");
        stop_gracefully(*part->tool, plan.recording_id, true);
      } else if (stopping) {
        base::log_info("Recording #" + rid + " reached scheduled end time (" + std::to_string(deadline) +
                       "). Stopping FFmpeg gracefully...");
        stop_gracefully(*part->tool, plan.recording_id, false);
      }
      auto ended = part->tool->end_within(kReaderGrace);
      // The text used when the output could not be had holds none of the refusal words, so such a
      // run is not taken for a refused one.
      std::string output = ended ? std::move(ended->errors) : std::string("(stderr capture timed out or failed)");
      const auto delivered = part->tool->progress_advance();
      // Span and file are noted before any of the returns below, so a part stopped by a cancel or
      // by the slot's end still counts and is still joined.
      if (delivered) spans.push_back(*delivered);
      keep_part(*part, delivered.has_value());
      if (stopping) return finish(std::move(end));
      // Checked before any restart: another start would write into the same folder and meet the
      // same fault.
      if (auto fault = storage_fault(file.parent_path(), output)) {
        base::log_error("Recording #" + rid + " cannot write into " + file.parent_path().string() + ": " +
                        std::string(storage_fault_text(*fault)) + "; FFmpeg is not started again there");
        outcome.storage = fault;
        outcome.error_output = std::move(output);
        return finish(std::move(end));
      }
      // Refused while another recording of the source holds its connection:
      // the provider's limit, not the stream. Its turn comes when that one
      // lets go, while this slot lasts.
      if (spans.empty() && refused_for_connections(output) &&
          manager.connections_held(plan.schedule.source_id, plan.schedule.id) > 0) {
        base::log_warn("Recording #" + rid + " was refused while the source's connections are in use; waiting for one");
        const auto began = std::chrono::steady_clock::now();
        bool freed = false;
        // The wait ends in one of three ways: a cancel, the slot's end, or no other recording of
        // the source holding a connection.
        while (!freed && deadline - unix_now() > 0) {
          if (cancel.wait_for(kConnectionLook)) {
            base::log_info("Recording #" + rid + " cancelled while waiting for a connection of its source");
            return finish(RecordingCancelled{});
          }
          // This looks but reserves nothing. If another recording takes the connection first, the
          // new start is refused in turn, the loop comes back here, and the waits add up in
          // `connection_wait_seconds`.
          freed = manager.connections_held(plan.schedule.source_id, plan.schedule.id) == 0;
        }
        // Any wait at all cost the slot its beginning: rounded up.
        outcome.connection_wait_seconds +=
            std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
        if (!freed) {
          // The slot ended first: the refusal is the recording's failure.
          outcome.error_output = std::move(output);
          return finish(std::move(end));
        }
        auto again = start_part(manager.ffmpeg_path(), plan, file, deadline, cells);
        if (!again) {
          base::log_error("Recording #" + rid + " could not start FFmpeg again: " + again.error());
          outcome.error_output = std::move(output);
          return finish(std::move(end));
        }
        // False means the recording was cancelled between the look and the start. The manager did
        // not take the new process, so it is ended here.
        if (!manager.replace_process(plan.schedule.id, again->tool->process())) {
          again->tool->kill();
          return finish(RecordingCancelled{});
        }
        base::log_info("Recording #" + rid + " started again now that a connection of its source is free");
        part = std::move(*again);
        continue;
      }
      const std::int64_t left = deadline - unix_now();
      // A start still looking for a stream that went away, giving up by
      // itself just as the slot ends, is that end, as when the end came first
      // (on a busy machine its exit can come just after the end).
      if (left <= 0 && !delivered && (!spans.empty() || plan.continues)) return finish(RecordingDeadline{});
      // ffmpeg's own exit is the recording's end when restarts are off, when the stream never
      // delivered and there is no earlier data to go on from, when the slot is over, or when the
      // run stopped at its "-t". Its output then goes along as the explanation.
      if (!plan.restarts || (spans.empty() && !plan.continues) || left <= 0 || reached_time_limit(*part, *cells)) {
        outcome.error_output = std::move(output);
        return finish(std::move(end));
      }
      // Only a run that delivered counts as an interruption. An outage in which three starts find
      // nothing is one interruption with a growing wait, not four.
      if (delivered) {
        ++outcome.interruptions;
        failed_starts = 0;
        // `end` is sure to hold RecordingExited here, since the other ends returned above;
        // std::get would throw otherwise.
        base::log_warn("Recording #" + rid + ": the stream stopped (" +
                       platform::describe_exit(std::get<RecordingExited>(end).exit) + ") with " +
                       std::to_string(left) + "s of the slot left; starting it again");
      } else {
        ++failed_starts;
      }
      // Leads into the back-off below. A start that fails there leaves `part` empty, so the next
      // turn of the loop goes straight to the wait again.
      part.reset();
    }

    // The back-off, which a cancel, a stop of the DVR and the scheduled end
    // cut short.
    const std::int64_t left = deadline - unix_now();
    if (left <= 0) return finish(RecordingDeadline{});
    // The wait is cut to what is left of the slot: a back-off of 5 s with 3 s left lasts 3 s, and
    // the check after it ends the recording.
    if (cancel.wait_for(std::min<std::chrono::milliseconds>(restart_delay(failed_starts, plan.restart_step), std::chrono::seconds(left)))) {
      base::log_info("Recording #" + rid + " cancelled while waiting for its stream to come back");
      return finish(RecordingCancelled{});
    }
    // The slot may have run out during the wait; without this check ffmpeg would be started with
    // no time left to record.
    if (deadline - unix_now() <= 0) return finish(RecordingDeadline{});

    // Each try takes a new number, even after a start that failed. Gaps do no harm, since the join
    // follows the order of the list, not the numbers.
    ++number;
    const auto next = free_part_path(folder, file, plan.recording_id, number);
    auto started_part = next ? start_part(manager.ffmpeg_path(), plan, *next, deadline, cells)
                             : std::unexpected(std::string("no free name for the next part"));
    // Unlike the first start, a failure here does not end the recording: it lengthens the
    // back-off, and tries go on until the slot ends or a cancel comes.
    if (!started_part) {
      base::log_error("Recording #" + rid + " could not start FFmpeg again: " + started_part.error());
      ++failed_starts;
      continue;
    }
    if (!manager.replace_process(plan.schedule.id, started_part->tool->process())) {
      // Cancelled (or the DVR stopped) between the back-off and the start.
      started_part->tool->kill();
      // Passed as not delivered, so the file this start may have made is removed and not joined.
      keep_part(*started_part, false);
      return finish(RecordingCancelled{});
    }
    base::log_info("Recording #" + rid + " part " + std::to_string(number) + " started: " + next->string());
    part = std::move(*started_part);
  }
}

// The steps are ordered so that the media exists in full at every moment: the joined copy is
// written under a name of its own, then takes the recording's name, and only then do the parts go.
// A failure before the rename removes the copy and leaves the originals alone.
std::expected<void, std::string> join_parts(const fs::path& ffmpeg, const fs::path& file, std::int64_t recording_id,
                                            const std::vector<fs::path>& later_parts) {
  const RecordingsFolders folders({file.parent_path()});
  const platform::ConfinedFolder folder(file.parent_path());
  const std::string id = std::to_string(recording_id);
  // Neither this name nor the joined file's reads as a part to part_number, so if a run dies
  // during a join, recovery does not take them for media.
  const fs::path list = file.parent_path() / (".rec" + id + ".parts.txt");
  const fs::path joined = file.parent_path() / (".rec" + id + ".joined" + file.extension().string());
  auto remove_list = [&] {
    if (auto entry = folder.entry(list.string())) ::unlinkat(entry->folder.get(), entry->name.c_str(), 0);
  };

  std::string text = "ffconcat version 1.0\n";
  // The demuxer plays the files in the order listed, so the recording's own file comes first and
  // `later_parts` must already be in order.
  text += "file " + quoted_for_concat(file.string()) + "\n";
  // These names begin with a dot and may be absolute, which the demuxer refuses unless "-safe 0"
  // is given, as it is below.
  for (const auto& part : later_parts) text += "file " + quoted_for_concat(part.string()) + "\n";
  {
    // A list left by an earlier join would make O_EXCL fail. O_EXCL in turn keeps the text from
    // being written through a link or into a file someone else made.
    remove_list();
    auto opened = folder.open(list.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (!opened) return std::unexpected(std::string("the list of parts could not be written"));
    // A short write is a failure too: a list cut off at a line's end would join fewer parts
    // without an error, and the rest would then be removed.
    if (::write(opened->get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      remove_list();
      return std::unexpected(std::string("the list of parts could not be written"));
    }
  }
  // A leftover of an earlier join is cleared away. If something other than a regular file holds
  // the name, the join is given up, because "-y" would have ffmpeg write to it.
  if (auto removal = folders.remove_media_file(joined.string());
      removal != FileRemoval::removed && removal != FileRemoval::absent) {
    remove_list();
    return std::unexpected("something else holds " + joined.filename().string());
  }

  // "-xerror": a part the demuxer cannot read would otherwise be skipped
  // with exit code 0, and its media lost with the part's removal.
  auto run = platform::run_tool({.program = ffmpeg,
                                 .args = {"-hide_banner", "-v", "error", "-xerror", "-f", "concat", "-safe", "0", "-i",
                                          list.string(), "-map", "0", "-c", "copy", "-y", joined.string()},
                                 .kept_errors = platform::KeptBytes::last(kMediaToolErrorBytes)},
                                kJoinLimit);
  // The list goes whatever the outcome, before the result is looked at, so the error paths below
  // need not do it.
  remove_list();
  if (!run || !run->exited_zero()) {
    folders.remove_media_file(joined.string());
    // The reason comes from the failed run itself, from the time limit, or from the last line
    // ffmpeg printed, in that order.
    std::string why = !run                                            ? run.error().message
                      : run->kind == platform::ToolEnd::Kind::timed_out ? std::string("it took too long")
                                                                        : last_output_line(run->errors);
    if (why.empty()) why = "unknown error";
    return std::unexpected("ffmpeg could not join them: " + why);
  }
  // The joined file takes the recording's name through the folder's
  // descriptor: a link put there meanwhile is replaced, never followed.
  auto entry = folder.entry(file.string());
  if (!entry || ::renameat(entry->folder.get(), joined.filename().c_str(), entry->folder.get(), entry->name.c_str()) != 0) {
    // errno is turned into text before the working file is removed, as that call could change it.
    const std::string why = entry ? std::strerror(errno) : std::string("the recordings folder could not be opened");
    folders.remove_media_file(joined.string());
    return std::unexpected("the joined file could not take the recording's name: " + why);
  }
  // Until the rename succeeded these files were the only copy of what they hold.
  for (const auto& part : later_parts) folders.remove_media_file(part.string());
  return {};
}

// Sorts the leftovers into empty ones, which go, and ones with data, which are joined when the
// recording's own file has data to join them to. When `kept` is set nothing was joined; when it is
// unset and `joined` is 0 there was nothing to join.
PartsRecovery recover_left_parts(const fs::path& ffmpeg, const fs::path& file, std::int64_t recording_id) {
  PartsRecovery recovery;
  const platform::ConfinedFolder folder(file.parent_path());
  const RecordingsFolders folders({file.parent_path()});
  auto entry = folder.entry(file.string());
  if (!entry) return recovery;
  const std::string rid = std::to_string(recording_id);
  struct stat own {};
  // A link, a missing file and an empty one all count as no data.
  const bool file_has_data = ::fstatat(entry->folder.get(), entry->name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(own.st_mode) && own.st_size > 0;
  std::vector<fs::path> with_data;
  // Without data of its own the time starts at zero, so the first part with a real time replaces
  // it.
  timespec last_write = file_has_data ? own.st_mtim : timespec{};
  for (const auto& part : parts_in(entry->folder.get(), file, recording_id)) {
    if (part.size == 0) {
      folders.remove_media_file(part.path.string());
      continue;
    }
    with_data.push_back(part.path);
    if (is_later_time(part.modified, last_write)) last_write = part.modified;
  }
  if (with_data.empty()) return recovery;
  std::string names;
  for (const auto& part : with_data) names += (names.empty() ? "" : ", ") + part.filename().string();
  if (!file_has_data) {
    // Nothing to join them to: they stay as they are rather than go.
    recovery.kept = "its parts were kept beside it as " + names;
    base::log_warn("Recording #" + rid + " has no data of its own; its parts stay beside it: " + names);
    return recovery;
  }
  base::log_info("Recording #" + rid + ": joining the " + std::to_string(with_data.size()) +
                 " part(s) an unfinished run left");
  if (auto joined = join_parts(ffmpeg, file, recording_id, with_data); !joined) {
    base::log_error("Recording #" + rid + " could not join the parts an unfinished run left: " + joined.error());
    recovery.kept = "the parts could not be joined (" + joined.error() +
                    "), so the file holds the first part only and the rest is kept beside it as " + names;
    return recovery;
  }
  // Counts the parts added, not the file they were added to: a file with parts 2 and 3 gives 2.
  recovery.joined = static_cast<int>(with_data.size());
  // The name now stands for the new file, which carries the time of the join, so the time is set
  // after the rename. Parts last written at 20:10 and 20:25 and joined at 21:00 leave the file at
  // 20:25; UTIME_OMIT leaves its access time alone.
  if (auto joined_entry = folder.entry(file.string())) {
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, last_write};
    ::utimensat(joined_entry->folder.get(), joined_entry->name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  return recovery;
}

}  // namespace zelmo::dvr
