/*
 * Reads programme times from a guide feed and rewrites them in ISO form. xmltv_time_to_iso keeps
 * the local time and appends its zone; normalize_iso_time_into then shifts such a text to UTC with
 * milliseconds. So "20000101003000 +0100" becomes "2000-01-01T00:30:00+01:00" and then
 * "1999-12-31T23:30:00.000Z". Both fill a Fields and check it with valid() before they write a
 * result. Text that cannot be read is reported to the caller, not guessed at.
 */
#include "epg/xmltv_time.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

#include "base/ascii_text.hpp"
#include "epg/unicode_text.hpp"

namespace zelmo::epg {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty view, so callers check the length first.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// The parts as written, in local time. offset_minutes is positive east of UTC; xmltv_time_to_iso
// leaves it at 0 and carries its zone separately.
struct Fields {
  std::int64_t year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int millis = 0;
  int offset_minutes = 0;
};

// Steps through a text of fixed layout. A read that fails leaves the position alone, so another
// form can be tried from the same place.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool number(std::size_t digits, int& out) {
    if (s_.size() - pos_ < digits) return false;
    int v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = s_[pos_ + i];
      if (!is_digit(c)) return false;
      v = v * 10 + (c - '0');
    }
    pos_ += digits;
    out = v;
    return true;
  }
  bool literal(char c) {
    if (pos_ >= s_.size() || s_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool one_of(std::string_view set, char& out) {
    if (pos_ >= s_.size() || set.find(s_[pos_]) == std::string_view::npos) return false;
    out = s_[pos_++];
    return true;
  }
  bool at_end() const { return pos_ == s_.size(); }
  std::string_view rest() const { return s_.substr(pos_); }
  // Not checked against the end: the count has to come from rest().
  void skip(std::size_t n) { pos_ += n; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Indexes the table with the month, so that has to be 1 to 12 already; valid() tests it first
  // and relies on && stopping there.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Hours, minutes and seconds need no lower bound, as they are built from digits alone. Second 60
// is refused, and the year is left to the callers.
bool valid(const Fields& f) {
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= days_in_month(f.year, f.month) &&
         f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

// On failure the fields may be half filled, so the caller has to discard them.
bool date_time(Cursor& c, Fields& f, std::string_view separators) {
  int year = 0;
  char sep = 0;
  if (!c.number(4, year) || !c.literal('-') || !c.number(2, f.month) || !c.literal('-') ||
      !c.number(2, f.day) || !c.one_of(separators, sep) || !c.number(2, f.hour) || !c.literal(':') ||
      !c.number(2, f.minute) || !c.literal(':') || !c.number(2, f.second))
    return false;
  f.year = year;
  return true;
}

bool offset(Cursor& c, Fields& f, bool colon_required) {
  char sign = 0;
  int h = 0, m = 0;
  if (!c.one_of("+-", sign) || !c.number(2, h)) return false;
  bool colon = c.literal(':');
  if (colon_required && !colon) return false;
  if (!c.number(2, m) || h > 23 || m > 59) return false;
  // The sign covers hours and minutes together: "-03:30" gives -(3 * 60 + 30) = -210.
  f.offset_minutes = (sign == '-' ? -1 : 1) * (h * 60 + m);
  return true;
}

// RFC 3339: date "T" time, optional fraction, "Z" or "+hh:mm".
std::optional<Fields> parse_rfc3339(std::string_view s) {
  Cursor c(s);
  Fields f;
  if (!date_time(c, f, "Tt ")) return std::nullopt;
  if (c.literal('.')) {
    std::string_view rest = c.rest();
    std::size_t n = 0;
    while (n < rest.size() && is_digit(rest[n])) ++n;
    if (n == 0) return std::nullopt;
    // Takes three digits, filling up with zeros and cutting without rounding: ".5" gives 500 and
    // ".1239" gives 123. The skip below passes the digits that were not used too.
    for (std::size_t i = 0; i < 3; ++i) f.millis = f.millis * 10 + (i < n ? rest[i] - '0' : 0);
    c.skip(n);
  }
  char z = 0;
  if (!c.one_of("Zz", z) && !offset(c, f, true)) return std::nullopt;
  if (!c.at_end() || !valid(f)) return std::nullopt;
  return f;
}

// "%Y-%m-%dT%H:%M:%S%z": no fraction, a numeric offset with or without colon.
std::optional<Fields> parse_numeric_offset(std::string_view s) {
  Cursor c(s);
  Fields f;
  if (!date_time(c, f, "T") || !offset(c, f, false) || !c.at_end() || !valid(f)) return std::nullopt;
  return f;
}

// Days since 1970-01-01, which itself gives 0. Years are counted from March, so a leap day falls
// at the end of its year and needs no case of its own.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Division rounds towards zero, so negative years are shifted first to round down. January of
  // year 0 becomes year -1 above and gives era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The reverse of days_from_civil, with the same March-based year; day 0 comes back as 1970-01-01.
void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, as the last days of a run of years would
  // otherwise land in the next one.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// Writes from the right with leading zeros, so 7 at width 2 gives "07". Digits beyond the width
// are lost and no terminator is written; the result is where the next part goes.
char* put(char* out, unsigned v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out + width;
}

// Zone names of the feeds met in practice, with their offsets in minutes.
// Where a name is used for more than one zone, the North American one
// (CST, AST) is taken, as RFC 822 does; names too ambiguous to guess (IST)
// are not read.
struct ZoneName {
  std::string_view name;
  int minutes;
};
// Summer and standard time are separate names, so no calendar rule is applied. Values are minutes
// east of UTC: NST is -210, or three and a half hours behind.
constexpr ZoneName kZoneNames[] = {
    {"Z", 0},       {"UT", 0},      {"UTC", 0},     {"GMT", 0},     {"WET", 0},     {"WEST", 60},
    {"BST", 60},    {"CET", 60},    {"CEST", 120},  {"MET", 60},    {"MEST", 120},  {"EET", 120},
    {"EEST", 180},  {"MSK", 180},   {"WAT", 60},    {"CAT", 120},   {"SAST", 120},  {"EAT", 180},
    {"EST", -300},  {"EDT", -240},  {"CST", -360},  {"CDT", -300},  {"MST", -420},  {"MDT", -360},
    {"PST", -480},  {"PDT", -420},  {"AKST", -540}, {"AKDT", -480}, {"HST", -600},  {"AST", -240},
    {"ADT", -180},  {"NST", -210},  {"NDT", -150},  {"BRT", -180},  {"ART", -180},  {"PKT", 300},
    {"ICT", 420},   {"WIB", 420},   {"HKT", 480},   {"SGT", 480},   {"AWST", 480},  {"JST", 540},
    {"KST", 540},   {"ACST", 570},  {"ACDT", 630},  {"AEST", 600},  {"AEDT", 660},  {"NZST", 720},
    {"NZDT", 780},
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The zone that follows the date and time, in minutes east of UTC: the
// first sign that starts a readable numeric offset ("+hhmm", "+hh:mm",
// "+hh"), else a zone name, else UTC; none for a name that is not known.
std::optional<int> read_zone(std::string_view rest) {
  std::size_t sign = 0;
  while (sign < rest.size() && rest[sign] != '+' && rest[sign] != '-') ++sign;
  // Text before the sign is passed over, so "GMT+0200" gives 120 from its number and not 0 from
  // its name.
  if (sign < rest.size()) {
    std::string_view z = rest.substr(sign + 1);
    // Stays -1 when none of the three forms fits, which sends the text on to the zone names.
    int h = -1;
    int m = 0;
    if (z.size() >= 4 && all_digits(z.substr(0, 4))) {
      h = (z[0] - '0') * 10 + (z[1] - '0');
      m = (z[2] - '0') * 10 + (z[3] - '0');
    } else if (z.size() >= 5 && all_digits(z.substr(0, 2)) && z[2] == ':' && all_digits(z.substr(3, 2))) {
      h = (z[0] - '0') * 10 + (z[1] - '0');
      m = (z[3] - '0') * 10 + (z[4] - '0');
    } else if (z.size() >= 2 && all_digits(z.substr(0, 2)) && (z.size() == 2 || !is_digit(z[2]))) {
      h = (z[0] - '0') * 10 + (z[1] - '0');
    }
    if (h >= 0) return (rest[sign] == '-' ? -1 : 1) * (h * 60 + m);
  }
  std::size_t begin = 0;
  while (begin < rest.size() && (rest[begin] == ' ' || rest[begin] == '\t')) ++begin;
  std::size_t end = begin;
  while (end < rest.size() && is_letter(rest[end])) ++end;
  // No letters after the blanks means no zone was given, and the time is taken as UTC.
  if (end == begin) return 0;
  std::string_view word = rest.substr(begin, end - begin);
  for (const ZoneName& zone : kZoneNames)
    if (base::equals_nocase(word, zone.name)) return zone.minutes;
  // An unknown name fails the whole time, so the parser counts the programme as skipped rather
  // than placing it at a wrong hour.
  return std::nullopt;
}

// "Z" for UTC, else "+hh:mm"; six bytes at most.
char* write_zone(char* out, int minutes) {
  if (minutes == 0) {
    *out = 'Z';
    return out + 1;
  }
  *out++ = minutes < 0 ? '-' : '+';
  // The sign is already written, so the digits come from the absolute value: -210 gives "-03:30".
  int a = minutes < 0 ? -minutes : minutes;
  out = put(out, a / 60, 2);
  *out++ = ':';
  return put(out, a % 60, 2);
}

// The date and time at the start of `t`: fourteen or twelve digits, or the
// ISO form; `used` is where the zone may start.
bool read_date_time(std::string_view t, Fields& f, std::size_t& used) {
  // Counts to 15 at most, enough to tell a longer run of digits from exactly 14 without reading it
  // to its end.
  std::size_t digits = 0;
  while (digits < t.size() && digits < 15 && is_digit(t[digits])) ++digits;
  if (digits == 14 || digits == 12) {
    // The feeds' own form, read straight off its digits: it is the one
    // read millions of times per feed.
    const char* d = t.data();
    auto two = [d](std::size_t i) { return (d[i] - '0') * 10 + (d[i + 1] - '0'); };
    f.year = two(0) * 100 + two(2);
    f.month = two(4);
    f.day = two(6);
    f.hour = two(8);
    f.minute = two(10);
    // The twelve-digit form has no seconds and starts on the full minute.
    f.second = digits == 14 ? two(12) : 0;
    used = digits;
    return true;
  }
  Cursor c(t);
  int year = 0;
  if (digits == 4) {
    char sep = 0;
    if (!c.number(4, year) || !c.literal('-') || !c.number(2, f.month) || !c.literal('-') ||
        !c.number(2, f.day) || !c.one_of("Tt ", sep) || !c.number(2, f.hour) || !c.literal(':') ||
        !c.number(2, f.minute))
      return false;
    // Seconds are optional, so "2000-01-01T12:30" is read with second 0, but a colon after the
    // minutes must bring two digits.
    if (c.literal(':') && !c.number(2, f.second)) return false;
    // Programmes start on whole seconds; a fraction is read and left out.
    if (c.literal('.')) {
      std::string_view rest = c.rest();
      std::size_t n = 0;
      while (n < rest.size() && is_digit(rest[n])) ++n;
      if (n == 0) return false;
      c.skip(n);
    }
  } else {
    return false;
  }
  // A further digit means a number was longer than its place, as in "12:30:455", so the time is
  // refused rather than cut.
  if (!c.rest().empty() && is_digit(c.rest()[0])) return false;
  f.year = year;
  used = t.size() - c.rest().size();
  return true;
}

}  // namespace

std::optional<std::string> xmltv_time_to_iso(std::string_view text) {
  std::string_view t = trim_unicode_whitespace(text);
  // A blank text gives an empty string and not a failure, so callers can tell a time left open
  // from one that cannot be read.
  if (t.empty()) return std::string();
  Fields f;
  std::size_t used = 0;
  if (!read_date_time(t, f, used) || !valid(f) || f.year < 1 || f.year > 9998) return std::nullopt;
  // Years 1 to 9998 keep the time inside the stored four-digit years
  // whatever its zone.
  std::optional<int> zone = read_zone(t.substr(used));
  if (!zone) return std::nullopt;

  // The longest result has 25 characters: 19 for date and time and 6 for the zone.
  char buf[32];
  char* p = put(buf, static_cast<unsigned>(f.year), 4);
  *p++ = '-';
  p = put(p, f.month, 2);
  *p++ = '-';
  p = put(p, f.day, 2);
  *p++ = 'T';
  p = put(p, f.hour, 2);
  *p++ = ':';
  p = put(p, f.minute, 2);
  *p++ = ':';
  p = put(p, f.second, 2);
  p = write_zone(p, *zone);
  return std::string(buf, static_cast<std::size_t>(p - buf));
}

bool normalize_iso_time_into(std::string_view text, std::string& out) {
  // Both accepted forms have a dash in the date, so an empty text or bare digits are turned away
  // before a parse is tried.
  if (text.find('-') == std::string_view::npos) return false;
  std::optional<Fields> f = parse_rfc3339(text);
  // Picks up an offset without a colon, such as "+0530", which the first form refuses.
  if (!f) f = parse_numeric_offset(text);
  if (!f) return false;

  // The offset is subtracted because it tells how far local time is ahead: 00:30 at +01:00 is
  // 23:30 UTC on the day before.
  std::int64_t seconds = days_from_civil(f->year, f->month, f->day) * 86400 + f->hour * 3600 +
                         f->minute * 60 + f->second - std::int64_t{f->offset_minutes} * 60;
  // Rounds down for times before 1970 too: -1 second gives day -1 and 86399 seconds into it, which
  // is 23:59:59.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t in_day = seconds - days * 86400;
  std::int64_t year = 0;
  int month = 0, day = 0;
  civil_from_days(days, year, month, day);
  // The stored form has a four-digit year; an offset that pushes a time out
  // of it leaves the text as it came.
  if (year < 0 || year > 9999) return false;

  // Exactly the 24 characters of the result, with no room for a terminator; a longer form needs a
  // larger buffer.
  char buf[24];
  char* p = put(buf, static_cast<unsigned>(year), 4);
  *p++ = '-';
  p = put(p, month, 2);
  *p++ = '-';
  p = put(p, day, 2);
  *p++ = 'T';
  p = put(p, static_cast<unsigned>(in_day / 3600), 2);
  *p++ = ':';
  p = put(p, static_cast<unsigned>(in_day / 60 % 60), 2);
  *p++ = ':';
  p = put(p, static_cast<unsigned>(in_day % 60), 2);
  *p++ = '.';
  p = put(p, f->millis, 3);
  *p++ = 'Z';
  // The only write to `out`, made after the last read of `text`, so the two may be the same
  // string. On failure `out` keeps its value.
  out.assign(buf, static_cast<std::size_t>(p - buf));
  return true;
}

// Returns the text unchanged when it cannot be normalised, so the caller cannot tell the two cases
// apart from the result alone.
std::string normalize_iso_time(std::string_view text) {
  std::string out;
  if (!normalize_iso_time_into(text, out)) out.assign(text);
  return out;
}

}  // namespace zelmo::epg
