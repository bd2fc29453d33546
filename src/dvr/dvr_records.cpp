/*
 * Turns stored text into typed DVR values and back. Status words go through two tables that serve
 * both directions, and whole numbers go through one parser that reports a reason instead of
 * throwing. The row hooks and the settings reader sit on top of these and replace or refuse what
 * cannot be read, so one bad value does not make them fail. Settings are overlaid one key at a
 * time on a record that already holds its defaults, which is why a refused number simply leaves
 * the field alone.
 */
#include "dvr/dvr_records.hpp"

#include <limits>
#include <type_traits>

#include "base/json_read.hpp"
#include "base/log.hpp"
#include "store/record_json.hpp"

namespace zelmo::dvr {

namespace {

// Read in both directions, so a word written from a status parses back to the same status. A new
// enumerator needs its row here, or it would be written as the first word.
constexpr std::pair<ScheduleStatus, std::string_view> kScheduleWords[] = {
    {ScheduleStatus::scheduled, "scheduled"}, {ScheduleStatus::recording, "recording"},
    {ScheduleStatus::completed, "completed"}, {ScheduleStatus::failed, "failed"},
    {ScheduleStatus::canceled, "canceled"},
};

constexpr std::pair<RecordingStatus, std::string_view> kRecordingWords[] = {
    {RecordingStatus::recording, "recording"},
    {RecordingStatus::completed, "completed"},
    {RecordingStatus::failed, "failed"},
    {RecordingStatus::partial, "partial"},
};

template <class E, std::size_t N>
std::string_view word_of(const std::pair<E, std::string_view> (&words)[N], E value) {
  for (const auto& [known, word] : words)
    if (known == value) return word;
  // Reached only by a value that has no row in the table; the first row's word stands in for it.
  return words[0].second;
}

template <class E, std::size_t N>
std::optional<E> value_of(const std::pair<E, std::string_view> (&words)[N], std::string_view text) {
  for (const auto& [value, word] : words)
    if (word == text) return value;
  return std::nullopt;
}

// Reads the digits by hand and checks the range before each step, so the value never overflows.
// For an unsigned type a leading minus is not taken as a sign and fails as an invalid digit, while
// a leading plus is accepted for both kinds.
template <class I>
std::expected<I, std::string> parse_decimal(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  bool negative = false;
  if (text.front() == '+' || (std::is_signed_v<I> && text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return std::unexpected("invalid digit found in string");
  }
  // Accumulated on the side of the sign, so that the type's minimum is read.
  I value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    const I digit = static_cast<I>(c - '0');
    if (negative) {
      // For 32 bits, with -214748364 read so far, a next digit 8 gives the bound -214748364 and
      // passes, reaching the minimum; a 9 gives -214748363 and is refused.
      if (value < (std::numeric_limits<I>::min() + digit) / 10)
        return std::unexpected("number too small to fit in target type");
      value = static_cast<I>(value * 10 - digit);
    } else {
      // For 8 unsigned bits, "255" passes because 25 is not above (255 - 5) / 10 = 25, while "256"
      // is refused because 25 is above (255 - 6) / 10 = 24.
      if (value > (std::numeric_limits<I>::max() - digit) / 10)
        return std::unexpected("number too large to fit in target type");
      value = static_cast<I>(value * 10 + digit);
    }
  }
  return value;
}

// Only logs; the caller keeps the old value by not writing the field.
void refuse_setting(std::string_view key, std::string_view value, std::string_view kept) {
  base::log_warn("[DVR DB] Ignoring dvr_settings value '" + std::string(value) + "' for " + std::string(key) +
                 "; keeping " + std::string(kept));
}

// A stored whole number; an unreadable one keeps what is there.
template <class I>
void read_number(I& field, std::string_view key, std::string_view value) {
  if (auto parsed = parse_decimal<I>(value)) {
    field = *parsed;
  } else {
    refuse_setting(key, value, std::to_string(field));
  }
}

}  // namespace

std::string_view to_text(ScheduleStatus status) { return word_of(kScheduleWords, status); }

std::expected<ScheduleStatus, std::string> parse_schedule_status(std::string_view text) {
  if (auto status = value_of(kScheduleWords, text)) return *status;
  return std::unexpected("Unknown schedule status: " + std::string(text));
}

std::string_view to_text(RecordingStatus status) { return word_of(kRecordingWords, status); }

std::expected<RecordingStatus, std::string> parse_recording_status(std::string_view text) {
  if (auto status = value_of(kRecordingWords, text)) return *status;
  return std::unexpected("Unknown recording status: " + std::string(text));
}

const base::RecordReader<ScheduleRequest>& ScheduleRequest::json_reader() {
  using R = ScheduleRequest;
  using base::Absent;
  // Built once, on the first call, and shared afterwards. The order of the fields is also the
  // order of the values in the array form, so moving one changes what such a request means. The
  // fields marked as keeping their default fall back to the initializers of the struct, such as 60
  // and 300 seconds of padding.
  static const auto reader = base::RecordReader<R>("ScheduleRequest")
                                 .field("source_id", &R::source_id)
                                 .field("channel_id", &R::channel_id)
                                 .field("channel_name", &R::channel_name)
                                 .field("program_title", &R::program_title)
                                 .field("scheduled_start", &R::scheduled_start)
                                 .field("scheduled_end", &R::scheduled_end)
                                 .field("start_padding_sec", &R::start_padding_sec, Absent::keeps_default)
                                 .field("end_padding_sec", &R::end_padding_sec, Absent::keeps_default)
                                 .field("series_match_title", &R::series_match_title, Absent::keeps_default)
                                 .field("recurrence", &R::recurrence, Absent::keeps_default)
                                 .field("stream_url", &R::stream_url, Absent::keeps_default);
  return reader;
}

// Unlike the recording's counterpart, this replaces an unknown word without a warning.
void DvrSchedule::status_from_text(DvrSchedule& row, std::string_view word) {
  row.status = parse_schedule_status(word).value_or(ScheduleStatus::scheduled);
}

nlohmann::ordered_json DvrSchedule::to_json() const { return store::to_record_json(*this); }

// The warning names the row by its id, so the id has to be filled in before the status; the record
// description lists it first.
void DvrRecording::status_from_text(DvrRecording& row, std::string_view word) {
  if (auto known = parse_recording_status(word)) {
    row.status = *known;
    return;
  }
  // A word written by another release or by hand: the recording did not
  // end as a usable file we know of.
  base::log_warn("[DVR DB] Recording " + std::to_string(row.id) + " has unknown status '" + std::string(word) +
                 "'; reading it as failed");
  row.status = RecordingStatus::failed;
}

// Gives other files the 32-bit form of the parser, whose template is private to this one.
std::expected<std::int32_t, std::string> parse_stored_int32(std::string_view text) {
  return parse_decimal<std::int32_t>(text);
}

void read_dvr_setting(DvrSettings& settings, std::string_view key, std::string_view value) {
  // Exact and case-sensitive: any other text, "TRUE" included, turns a switch off, whereas an
  // unreadable number keeps the earlier value.
  auto is_true = [&] { return value == "1" || value == "true"; };
  if (key == "storage_path") {
    // Text settings are taken as they are, an empty value included, with no check here.
    settings.storage_path = value;
  } else if (key == "auto_convert_format") {
    settings.auto_convert_format = value;
  } else if (key == "reconnect_strategy") {
    settings.reconnect_strategy = value;
  } else if (key == "extra_input_args") {
    settings.extra_input_args = value;
  } else if (key == "extra_output_args") {
    settings.extra_output_args = value;
  } else if (key == "keep_recordings_days") {
    // The word "null" is a valid choice here, not a parse failure: it removes the age limit, so it
    // has to be handled before the number is parsed.
    if (value == "null") {
      settings.keep_recordings_days.reset();
      return;
    }
    // Zero or fewer days would make every finished recording too old.
    auto days = parse_decimal<std::int32_t>(value);
    // A failed parse is tested first, since there is no number to compare then. With the default
    // in place, a stored "0" parses, is refused and leaves the limit at 30 days.
    if (!days || *days <= 0) {
      refuse_setting(key, value,
                     settings.keep_recordings_days ? std::to_string(*settings.keep_recordings_days)
                                                   : std::string("no age limit"));
      return;
    }
    settings.keep_recordings_days = *days;
  } else if (key == "default_start_padding_sec") {
    read_number(settings.default_start_padding_sec, key, value);
  } else if (key == "default_end_padding_sec") {
    read_number(settings.default_end_padding_sec, key, value);
  } else if (key == "auto_cleanup_enabled") {
    settings.auto_cleanup_enabled = is_true();
  } else if (key == "allow_permissive_hls_extensions") {
    // This key also accepts the word inside double quotes, the way a JSON string is written.
    settings.allow_permissive_hls_extensions = is_true() || value == "\"true\"";
  } else if (key == "max_disk_usage_percent") {
    // At 0 percent every volume is over the limit and the cleanup would
    // delete recording after recording; above 100 is no share of a disk.
    auto percent = parse_decimal<std::uint8_t>(value);
    // The 8-bit parse already refuses "300" and "-5"; values from 101 to 255, such as "250", do
    // parse and are stopped by this range check.
    if (!percent || *percent == 0 || *percent > 100) {
      refuse_setting(key, value, std::to_string(settings.max_disk_usage_percent));
      return;
    }
    settings.max_disk_usage_percent = *percent;
  }
}

}  // namespace zelmo::dvr
