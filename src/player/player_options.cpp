/*
 * Turns the stored settings into the option list mpv is started with, and splits option entries
 * into name and value. The store overload of build_mpv_args flattens the settings store into one
 * object and hands it to the overload that does the work, which reads values through
 * SettingsLookup. Order matters, as mpv lets a later option override an earlier one: the quality
 * profile comes first, then the user's own lines, then entries from single settings, some added
 * only when the list does not name that option yet. engine_start_options then merges in the
 * received arguments and filters the result.
 */
#include "player/player_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/mpv_args.hpp"
#include "base/player_option_rule.hpp"
#include "store/settings_store.hpp"

namespace zelmo::player {

namespace {

std::string_view without_dashes(std::string_view entry) { return base::without_option_dashes(entry); }

// The settings of one build: a private copy of the nested object, the rest
// read at the store's top level.
class SettingsLookup {
 public:
  // `root` is kept by reference and must outlive the lookup. A "settings" member that is not an
  // object counts as absent.
  explicit SettingsLookup(const Json& root) : root_(root) {
    if (root.is_object()) {
      auto it = root.find("settings");
      if (it != root.end() && it->is_object()) nested_ = *it;
    }
  }

  // A nested key wins over a top-level one of the same name, and a nested null counts as found, so
  // it hides the top-level value. The result is a copy, independent of the store object.
  std::optional<Json> find(std::string_view key) const {
    if (nested_) {
      auto it = nested_->find(key);
      if (it != nested_->end()) {
        base::log_debug("[MPV] Found '" + std::string(key) + "' in nested settings");
        return *it;
      }
    }
    if (root_.is_object()) {
      auto it = root_.find(key);
      if (it != root_.end()) {
        base::log_debug("[MPV] Found '" + std::string(key) + "' at root level (legacy)");
        return *it;
      }
    }
    return std::nullopt;
  }

 private:
  const Json& root_;
  std::optional<Json> nested_;
};

// Strictly boolean: a missing value, the number 1 or the text "true" is neither true nor false
// here, which leaves the caller's default in force.
bool is_true(const std::optional<Json>& value) { return value && value->is_boolean() && value->get<bool>(); }
bool is_false(const std::optional<Json>& value) { return value && value->is_boolean() && !value->get<bool>(); }

// A JSON number written without sign, fraction or exponent.
std::optional<std::int64_t> non_negative_integer(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    // A larger number does not fit the signed result and would come out negative.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  // Reached by values held as signed integers, such as those set from an int in code. A float such
  // as 3.0 fails both tests.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> non_negative_integer(const std::optional<Json>& value) {
  return non_negative_integer(value ? &*value : nullptr);
}

// Points into `object`, so the result is valid only while that object lives unchanged; null when
// the key is missing.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> non_empty_string(const Json* value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

bool any_entry(const OptionList& list, auto&& test) { return std::any_of(list.begin(), list.end(), test); }

// Entries of the quality and performance tables carry no dashes: build_mpv_args puts "--" in
// front, and live_quality_table splits them at the '='.
constexpr std::string_view kStartupQuality[] = {"profile=gpu-hq", "deband-iterations=2", "hdr-compute-peak=yes"};
constexpr std::string_view kPerformance[] = {"scale=bilinear", "cscale=bilinear", "dscale=bilinear",
                                             "dither=no",      "deband=no",       "vd-lavc-fast=yes",
                                             "interpolation=no", "hdr-compute-peak=no"};
constexpr std::string_view kLiveQuality[] = {"scale=ewa_lanczossharp", "cscale=ewa_lanczossharp", "dscale=mitchell",
                                             "correct-downscaling=yes", "linear-downscaling=yes",
                                             "sigmoid-upscaling=yes", "deband=yes", "dither-depth=auto",
                                             "deband-iterations=2", "hdr-compute-peak=yes"};

// Unlike the tables above, these are complete arguments, dashes included, and are appended as they
// stand.
constexpr std::string_view kHdrToSdr[] = {
    "--tone-mapping=spline",        "--gamut-mapping-mode=perceptual", "--hdr-compute-peak=yes",
    "--hdr-contrast-recovery=0.30", "--hdr-peak-percentile=99.995",    "--dither-depth=auto",
    "--target-trc=bt.1886",         "--target-prim=bt.709",            "--target-colorspace-hint=yes"};

std::string two_decimals(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// The order in the chain is the order of processing: normalizer, the matching profile, then the
// limiter, which catches peaks raised before it. An unknown profile adds nothing. With
// audioNormalize on and the profile "off", the result is
// "dynaudnorm=f=500:g=31:p=0.9:m=4,lavfi=[alimiter=limit=0.97]".
std::string audio_filter_chain(const Json& subtitles) {
  std::vector<std::string> filters;
  if (const Json* normalize = member(subtitles, "audioNormalize"); normalize && normalize->is_boolean() &&
                                                                   normalize->get<bool>())
    filters.emplace_back("dynaudnorm=f=500:g=31:p=0.9:m=4");
  std::string profile = "off";
  if (const Json* p = member(subtitles, "audioProfile"); p && p->is_string()) profile = p->get<std::string>();
  if (profile == "bass") filters.emplace_back("lavfi=[bass=g=7:f=110:w=0.6]");
  if (profile == "bass-reduce") filters.emplace_back("lavfi=[bass=g=-8:f=110:w=0.6]");
  if (profile == "voice") filters.emplace_back("lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5]");
  if (profile == "night")
    filters.emplace_back("lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB]");
  // With no filter chosen there is no limiter either, and the caller sees an empty chain and adds
  // no --af.
  if (filters.empty()) return {};
  filters.emplace_back("lavfi=[alimiter=limit=0.97]");
  std::string chain;
  for (const auto& filter : filters) chain += (chain.empty() ? "" : ",") + filter;
  return chain;
}

void append_subtitle_options(OptionList& list, const Json& subtitles) {
  // "default" and "auto" count as no preference, like a missing or empty text, and add no option.
  auto language = [&](std::string_view key) -> std::optional<std::string> {
    auto text = non_empty_string(member(subtitles, key));
    if (!text || *text == "default" || *text == "auto") return std::nullopt;
    return text;
  };
  if (auto audio = language("defaultAudioLanguage")) {
    base::log_debug("[MPV] Preferred audio language configured: " + *audio);
    list.push_back("--alang=" + *audio);
  }
  if (auto sub = language("defaultLanguage")) {
    base::log_debug("[MPV] Preferred subtitle language configured: " + *sub);
    list.push_back("--slang=" + *sub);
  }
  const Json* override_value = member(subtitles, "subAssOverride");
  std::string override_text = override_value && override_value->is_string() ? override_value->get<std::string>() : "";
  if (auto size = non_negative_integer(member(subtitles, "defaultSize")); size && *size != 0) {
    base::log_debug("[MPV] Subtitle font size configured: " + std::to_string(*size));
    // The size changes the scale only under the "scale" override, where 35 stands for 1.00: 70
    // gives 2.00, 5 is raised from 0.14 to 0.20, and 140 is cut from 4.00 to 3.00.
    double scale = override_text == "scale" ? std::clamp(static_cast<double>(*size) / 35.0, 0.2, 3.0) : 1.0;
    list.push_back("--sub-font-size=" + std::to_string(*size));
    list.push_back("--sub-scale=" + two_decimals(scale));
  }
  if (auto color = non_empty_string(member(subtitles, "subColor"))) {
    base::log_debug("[MPV] Subtitle color configured: " + *color);
    list.push_back("--sub-color=" + *color);
  }
  if (auto color = non_empty_string(member(subtitles, "subOutlineColor"))) {
    base::log_debug("[MPV] Subtitle border color configured: " + *color);
    list.push_back("--sub-border-color=" + *color);
  }
  if (auto pos = non_negative_integer(member(subtitles, "subVerticalOffset")); pos && *pos != 0) {
    base::log_debug("[MPV] Subtitle pos configured: " + std::to_string(*pos));
    list.push_back("--sub-pos=" + std::to_string(*pos));
  }
  // A missing value and any other text, "yes" included, become "strip", so an override mode is
  // passed in every case.
  std::string mode = override_text == "no" || override_text == "scale" || override_text == "force" ? override_text
                                                                                                   : "strip";
  base::log_debug("[MPV] Subtitle ASS override configured: " + mode);
  list.push_back("--sub-ass-override=" + mode);
  if (mode != "no") list.push_back("--sub-ass-scale-with-window=yes");
  list.push_back("--sub-clear-on-seek=yes");
  if (auto align = non_empty_string(member(subtitles, "subAlign"))) {
    base::log_debug("[MPV] Subtitle align configured: " + *align);
    list.push_back("--sub-align-x=" + *align);
    list.push_back("--sub-justify=" + *align);
  }
  if (const Json* delay = member(subtitles, "subDelay"); delay && delay->is_number() && delay->get<double>() != 0) {
    std::string text = plain_number(delay->get<double>());
    base::log_debug("[MPV] Subtitle delay configured: " + text);
    list.push_back("--sub-delay=" + text);
  }
  if (const Json* enabled = member(subtitles, "subBackgroundEnabled");
      enabled && enabled->is_boolean() && enabled->get<bool>()) {
    const Json* color = member(subtitles, "subBackgroundColor");
    if (color && color->is_string()) {
      std::string_view rgb = color->get_ref<const std::string&>();
      while (!rgb.empty() && rgb.front() == '#') rgb.remove_prefix(1);
      // The alpha pair goes in front of exactly six characters; a short form such as "fff" adds no
      // option.
      if (rgb.size() == 6) {
        auto opacity = non_negative_integer(member(subtitles, "subBackgroundOpacity")).value_or(80);
        // Turns percent into a byte: the default 80 gives 204, written CC, so "#112233" becomes
        // "#CC112233", in mpv's alpha-first order. The clamp holds an opacity above 100 at FF,
        // within the two digits and terminator that `digits` has room for.
        double alpha = std::clamp(std::round(static_cast<double>(opacity) * 255.0 / 100.0), 0.0, 255.0);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(alpha));
        std::string value = "#" + std::string(digits) + std::string(rgb);
        base::log_debug("[MPV] Subtitle background color configured: " + value);
        list.push_back("--sub-back-color=" + value);
      }
    }
  }
  if (const Json* downmix = member(subtitles, "audioDownmixStereo");
      downmix && downmix->is_boolean() && downmix->get<bool>()) {
    base::log_debug("[MPV] Audio downmix stereo enabled — injecting: --audio-channels=stereo");
    list.push_back("--audio-channels=stereo");
  }
  // Values up to 100 add no option, so this setting cannot cap the volume below its normal level.
  if (auto max = non_negative_integer(member(subtitles, "audioMaxVolume")); max && *max > 100) {
    base::log_debug("[MPV] Custom volume-max configured: " + std::to_string(*max));
    list.push_back("--volume-max=" + std::to_string(*max));
  }
  if (auto device = non_empty_string(member(subtitles, "audioDevice")); device && *device != "auto") {
    base::log_debug("[MPV] Custom audio-device configured: " + *device);
    list.push_back("--audio-device=" + *device);
  }
  if (std::string chain = audio_filter_chain(subtitles); !chain.empty()) {
    base::log_debug("[MPV] Audio filters configured — injecting: " + chain);
    list.push_back("--af=" + chain);
  }
}

}  // namespace

std::string plain_number(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, end);
}

OptionList build_mpv_args(const Json& root, std::optional<std::string_view> support_mode_env) {
  SettingsLookup settings(root);
  OptionList list;

  // Only "quality" and "performance" have a startup table; "balanced" and unknown names add
  // nothing.
  std::string profile = "balanced";
  if (auto quality = settings.find("mpvQuality"); quality && quality->is_string()) profile = quality->get<std::string>();
  auto add_startup = [&](std::span<const std::string_view> table) {
    for (std::string_view entry : table) {
      base::log_debug("[MPV] Quality profile '" + profile + "': injecting --" + std::string(entry));
      list.push_back("--" + std::string(entry));
    }
  };
  if (profile == "quality") add_startup(kStartupQuality);
  if (profile == "performance") add_startup(kPerformance);

  auto params = settings.find("mpvParams");
  if (!params) base::log_debug("[MPV] No mpvParams found in store");
  if (params && params->is_string()) {
    OptionList custom;
    // A view into `params`, which must stay unchanged until the loop ends; the lines stored in
    // `custom` are copies.
    std::string_view text = params->get_ref<const std::string&>();
    while (true) {
      auto end = text.find('\n');
      std::string_view line = base::trim_ascii_space(text.substr(0, end));
      if (!line.empty() && !line.starts_with('#')) custom.emplace_back(line);
      // Tested after the line is stored, so a last line without a line feed still counts and npos
      // is never used as a position.
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    base::log_debug("[MPV] Loaded " + std::to_string(custom.size()) + " custom parameters from settings");
    for (std::size_t i = 0; i < custom.size(); ++i)
      base::log_debug("[MPV]   Custom arg[" + std::to_string(i) + "]: " + custom[i]);
    // Placed after the profile so that the user's line wins: "--deband=yes" here overrides the
    // "--deband=no" of "performance".
    list.insert(list.end(), custom.begin(), custom.end());
  }

  auto hardware = settings.find("hardwareAcceleration");
  // A boolean hardwareAcceleration decides alone. Otherwise only an explicit false in
  // mpvHwdecEnabled turns decoding off; with neither set it stays on.
  bool hwdec_disabled = hardware && hardware->is_boolean() ? !hardware->get<bool>()
                                                           : is_false(settings.find("mpvHwdecEnabled"));
  if (!any_entry(list, [](const std::string& e) { return names_option(e, "hwdec"); })) {
    if (hwdec_disabled) {
      base::log_debug("[MPV] Auto-injecting --hwdec=no (disabled in Playback settings)");
      list.insert(list.begin(), "--hwdec=no");
    } else {
      base::log_debug("[MPV] Auto-injecting default --hwdec=auto");
      list.insert(list.begin(), "--hwdec=auto");
    }
  }
  // Inserted after hwdec, so it ends up in front of it: "--vo=gpu", "--hwdec=auto". When the
  // settings disable hardware decoding, no video output is added.
  if (!hwdec_disabled && !any_entry(list, [](const std::string& e) { return names_option(e, "vo"); })) {
    base::log_debug("[MPV] Auto-injecting default --vo=gpu");
    list.insert(list.begin(), "--vo=gpu");
  }

  // Either source is enough: "0" in the environment does not switch off a setting that is on.
  bool support_mode = (support_mode_env && (*support_mode_env == "1" || base::ascii_lower(*support_mode_env) == "true")) ||
                      is_true(settings.find("supportModeEnabled"));
  if (support_mode) {
    base::log_debug("[MPV] Support mode on: appending --msg-level=all=v");
    list.push_back("--msg-level=all=v");
  }

  auto timeshift = settings.find("timeshiftEnabled");
  // A prefix test, so a user's line such as "cache-secs=10" also keeps this default out.
  if (!any_entry(list, [](const std::string& e) { return without_dashes(e).starts_with("cache"); }))
    list.push_back("--cache=yes");
  if (is_true(timeshift)) {
    auto bytes = non_negative_integer(settings.find("timeshiftCacheBytes"));
    // A size below the minimum is replaced by the default, not raised to the minimum.
    std::int64_t n = bytes && *bytes >= kMinTimeshiftCacheBytes ? *bytes : kDefaultTimeshiftCacheBytes;
    base::log_debug("[MPV] TimeShift enabled — injecting demuxer cache bytes: " + std::to_string(n));
    // The same size is used for data kept behind the playback position and for data read ahead, so
    // the two together may take twice `n`.
    list.push_back("--demuxer-max-back-bytes=" + std::to_string(n));
    list.push_back("--demuxer-max-bytes=" + std::to_string(n));
  }

  if (auto subtitles = settings.find("subtitleSettings"); subtitles && subtitles->is_object())
    append_subtitle_options(list, *subtitles);

  // One tone-mapping entry in the list keeps the whole set out; appended later, the set would
  // override the user's choice.
  if (is_true(settings.find("hdrTonemapToSdr")) &&
      !any_entry(list, [](const std::string& e) { return names_option(e, "tone-mapping"); })) {
    base::log_debug("[MPV] Auto-injecting HDR-to-SDR tonemapping arguments");
    for (std::string_view entry : kHdrToSdr) list.emplace_back(entry);
  }

  if (auto volume = settings.find("savedVolume"); volume && volume->is_number()) {
    double v = volume->get<double>();
    // The '=' keeps volume-max, which may be in the list by now, from counting as a volume.
    // Fractions are cut, so 79.9 gives 79, and a value outside 0 to 100 adds nothing.
    if (v >= 0 && v <= 100 &&
        !any_entry(list, [](const std::string& e) { return without_dashes(e).starts_with("volume="); }))
      list.push_back("--volume=" + std::to_string(static_cast<int>(v)));
  }
  return list;
}

OptionList build_mpv_args(store::StoreRegistry& stores) {
  auto opened = stores.load(store::kSettingsStoreName);
  if (!opened) {
    base::log_error("[MPV] Failed to open settings store: " + opened.error());
    // A store that cannot be opened gives no options at all, not even the hwdec and cache
    // defaults.
    return {};
  }
  Json root = Json::object();
  // Store entries become top-level keys, which is why SettingsLookup looks for the nested object
  // under "settings".
  for (auto& [key, value] : opened->second->entries()) root[key] = std::move(value);
  const char* support = std::getenv("ZELMO_SUPPORT_MODE");
  return build_mpv_args(root, support ? std::optional<std::string_view>(support) : std::nullopt);
}

// Each received argument removes the entries for the same option and goes to the end:
// "--hwdec=auto" in the list and "--hwdec=no" received leave only "--hwdec=no". If an option is
// received twice, the last one stays.
OptionList merge_mpv_args(OptionList list, const OptionList& received) {
  if (received.empty()) return list;
  base::log_debug("[MPV] Merging " + std::to_string(received.size()) + " frontend-provided args");
  for (const auto& argument : received) {
    base::log_debug("[MPV]   Frontend arg: " + argument);
    std::string_view key = std::string_view(argument).substr(0, argument.find('='));
    std::string_view name = without_dashes(key);
    // An argument such as "--=x" leaves no name once its dashes are gone, so entries are then
    // compared with its literal key, which must be the whole entry or end at a '='.
    std::erase_if(list, [&](const std::string& entry) {
      return name.empty() ? entry.starts_with(key) && (entry.size() == key.size() || entry[key.size()] == '=')
                          : names_option(entry, name);
    });
    list.push_back(argument);
  }
  return list;
}

// Merging comes before both filters, so received arguments go through the same rules as stored
// ones.
OptionList engine_start_options(OptionList stored, const OptionList& received) {
  return base::keep_page_allowed_entries(filter_mpv_args(merge_mpv_args(std::move(stored), received)), "[MPV]");
}

bool mpv_args_have_ytdl_path(const OptionList& list) {
  return any_entry(list, [](const std::string& e) {
    // The prefix "--script-opt" covers "--script-opts" and its suffixed forms too, through which
    // the path can also be handed to the ytdl hook.
    return e.starts_with("--ytdl-path") ||
           (e.starts_with("--script-opt") && e.find("ytdl_hook-ytdl_path") != std::string::npos);
  });
}

// Gives name and value pairs, such as "scale" and "bilinear"; a profile other than "quality" or
// "performance" gives an empty list.
std::vector<std::pair<std::string, std::string>> live_quality_table(std::string_view profile) {
  std::span<const std::string_view> table;
  if (profile == "quality") table = kLiveQuality;
  if (profile == "performance") table = kPerformance;
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string_view entry : table) {
    auto equals = entry.find('=');
    // Relies on a '=' in each table entry; without one, the whole entry would become both name and
    // value.
    out.emplace_back(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
  }
  return out;
}

// Nothing for a blank or '#' line. "--deband" gives "deband" and "yes", and "volume 50" gives
// "volume" and "50".
std::optional<std::pair<std::string, std::string>> parse_option_entry(std::string_view entry) {
  entry = base::trim_ascii_space(entry);
  if (entry.empty() || entry.starts_with('#')) return std::nullopt;
  entry = without_dashes(entry);
  // Only the first '=' splits, so "--af=lavfi=[alimiter=limit=0.97]" keeps
  // "lavfi=[alimiter=limit=0.97]" whole as the value. A space is tried only when there is no '='.
  auto split = entry.find('=');
  if (split == std::string_view::npos) split = entry.find(' ');
  if (split == std::string_view::npos) return std::pair{std::string(entry), std::string("yes")};
  return std::pair{std::string(base::trim_ascii_space(entry.substr(0, split))),
                   std::string(base::trim_ascii_space(entry.substr(split + 1)))};
}

}  // namespace zelmo::player
