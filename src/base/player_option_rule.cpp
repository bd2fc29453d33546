#include "base/player_option_rule.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "base/log.hpp"

namespace zelmo::base {

namespace {

// The form of value an option takes. None of them can name a file, a
// program or an address: an option whose value does is not on the list.
enum class Form {
  Flag,          // yes or no (none given: yes)
  Number,        // a decimal number, signed, maybe with a fraction or an exponent
  Size,          // a whole or decimal number with an optional byte unit ("50MiB")
  Words,         // letters, digits and . _ + - , : = (names, lists of names, "16:9", "all=v")
  Choice,        // one (or a comma list) of the entry's own words
  Color,         // "#RRGGBB", "#AARRGGBB" or "r/g/b/a" fractions
  Text,          // free text without control characters (user agent, font name, format)
  AudioDevice,   // "auto" or "<output>/<device>" of a sound output
  AudioFilters,  // a chain of the listed sound filters, also inside "lavfi=[...]"
  LavfOptions,   // key=value pairs of the listed network-stream keys
};

struct Allowed {
  std::string_view name;
  Form form;
  std::string_view choices = {};  // of a Choice, separated by spaces
};

// Outputs that show the picture or play the sound (not the ones that write
// frames or sound into files, as "image" and "pcm" do).
constexpr std::string_view kVideoOutputs = "gpu gpu-next libmpv null x11 xv vaapi vdpau wlshm dmabuf-wayland sdl";
constexpr std::string_view kSoundOutputs = "pulse pipewire alsa jack sdl openal oss sndio null";

// What the screens set (playback, cache, network time-outs, decoding,
// picture, sound, subtitle style and tracks) and what the settings tabs and
// the desktop's own option list write. One line per option; a later need is
// one more line here.
const Allowed kAllowed[] = {
    // playback
    {"pause", Form::Flag},
    {"speed", Form::Number},
    {"volume", Form::Number},
    {"volume-max", Form::Number},
    {"mute", Form::Flag},
    {"loop-file", Form::Words},
    {"loop-playlist", Form::Words},
    {"keep-open", Form::Choice, "yes no always"},
    {"hr-seek", Form::Choice, "yes no absolute default"},
    {"hr-seek-framedrop", Form::Flag},
    {"audio-stream-silence", Form::Flag},
    {"force-seekable", Form::Flag},
    {"video-sync", Form::Words},
    {"ontop", Form::Flag},
    {"fullscreen", Form::Flag},
    {"fs", Form::Flag},
    {"border", Form::Flag},
    {"stop-screensaver", Form::Choice, "yes no always"},
    {"cursor-autohide", Form::Words},
    {"osd-level", Form::Number},
    {"osd-bar", Form::Flag},
    {"osc", Form::Flag},
    {"input-default-bindings", Form::Flag},
    {"input-cursor", Form::Flag},
    {"msg-level", Form::Words},
    {"profile", Form::Choice, "fast high-quality gpu-hq low-latency sw-fast"},
    // cache
    {"cache", Form::Choice, "yes no auto"},
    {"cache-secs", Form::Number},
    {"cache-pause", Form::Flag},
    {"cache-pause-wait", Form::Number},
    {"cache-pause-initial", Form::Flag},
    {"demuxer-max-bytes", Form::Size},
    {"demuxer-max-back-bytes", Form::Size},
    {"demuxer-readahead-secs", Form::Number},
    {"demuxer-seekable-cache", Form::Choice, "yes no auto"},
    {"demuxer-donate-buffer", Form::Flag},
    {"demuxer-thread", Form::Flag},
    {"demuxer-lavf-analyzeduration", Form::Number},
    {"demuxer-lavf-probesize", Form::Size},
    {"stream-buffer-size", Form::Size},
    // network
    {"network-timeout", Form::Number},
    {"stream-lavf-o", Form::LavfOptions},
    {"user-agent", Form::Text},
    {"referrer", Form::Text},
    {"http-header-fields", Form::Text},
    {"ytdl", Form::Flag},
    {"ytdl-format", Form::Text},
    // decoding
    {"hwdec", Form::Words},
    {"hwdec-codecs", Form::Words},
    {"hwdec-extra-frames", Form::Number},
    {"vd-lavc-threads", Form::Number},
    {"vd-lavc-fast", Form::Flag},
    {"vd-lavc-skiploopfilter", Form::Words},
    {"vd-lavc-framedrop", Form::Words},
    {"vd-lavc-dr", Form::Words},
    {"framedrop", Form::Words},
    // picture
    {"vo", Form::Choice, kVideoOutputs},
    {"gpu-api", Form::Words},
    {"gpu-context", Form::Words},
    {"scale", Form::Words},
    {"cscale", Form::Words},
    {"dscale", Form::Words},
    {"tscale", Form::Words},
    {"dither", Form::Words},
    {"dither-depth", Form::Words},
    {"deband", Form::Flag},
    {"deband-iterations", Form::Number},
    {"deband-threshold", Form::Number},
    {"deband-range", Form::Number},
    {"deband-grain", Form::Number},
    {"interpolation", Form::Flag},
    {"correct-downscaling", Form::Flag},
    {"linear-downscaling", Form::Flag},
    {"sigmoid-upscaling", Form::Flag},
    {"tone-mapping", Form::Words},
    {"tone-mapping-param", Form::Words},
    {"gamut-mapping-mode", Form::Words},
    {"hdr-compute-peak", Form::Words},
    {"hdr-contrast-recovery", Form::Number},
    {"hdr-peak-percentile", Form::Number},
    {"target-trc", Form::Words},
    {"target-prim", Form::Words},
    {"target-peak", Form::Words},
    {"target-colorspace-hint", Form::Flag},
    {"deinterlace", Form::Choice, "yes no auto"},
    {"video-aspect-override", Form::Words},
    {"panscan", Form::Number},
    {"keepaspect", Form::Flag},
    {"keepaspect-window", Form::Flag},
    {"video-zoom", Form::Number},
    {"video-align-x", Form::Number},
    {"video-align-y", Form::Number},
    {"video-pan-x", Form::Number},
    {"video-pan-y", Form::Number},
    {"video-rotate", Form::Words},
    {"video-unscaled", Form::Words},
    {"brightness", Form::Number},
    {"contrast", Form::Number},
    {"saturation", Form::Number},
    {"gamma", Form::Number},
    {"hue", Form::Number},
    {"sharpen", Form::Number},
    {"vid", Form::Words},
    // sound
    {"aid", Form::Words},
    {"alang", Form::Words},
    {"audio-delay", Form::Number},
    {"audio-channels", Form::Words},
    {"audio-device", Form::AudioDevice},
    {"ao", Form::Choice, kSoundOutputs},
    {"af", Form::AudioFilters},
    {"audio-pitch-correction", Form::Flag},
    {"audio-normalize-downmix", Form::Flag},
    {"audio-exclusive", Form::Flag},
    {"audio-samplerate", Form::Number},
    {"audio-buffer", Form::Number},
    {"replaygain", Form::Choice, "no track album"},
    {"gapless-audio", Form::Choice, "yes no weak"},
    // subtitles
    {"sid", Form::Words},
    {"secondary-sid", Form::Words},
    {"slang", Form::Words},
    {"sub-visibility", Form::Flag},
    {"secondary-sub-visibility", Form::Flag},
    {"sub-delay", Form::Number},
    {"sub-scale", Form::Number},
    {"sub-font-size", Form::Number},
    {"sub-font", Form::Text},
    {"sub-bold", Form::Flag},
    {"sub-italic", Form::Flag},
    {"sub-color", Form::Color},
    {"sub-border-color", Form::Color},
    {"sub-back-color", Form::Color},
    {"sub-shadow-color", Form::Color},
    {"sub-border-size", Form::Number},
    {"sub-border-style", Form::Choice, "outline-and-shadow opaque-box background-box"},
    {"sub-shadow-offset", Form::Number},
    {"sub-blur", Form::Number},
    {"sub-spacing", Form::Number},
    {"sub-pos", Form::Number},
    {"sub-margin-x", Form::Number},
    {"sub-margin-y", Form::Number},
    {"sub-align-x", Form::Choice, "left center right"},
    {"sub-align-y", Form::Choice, "top center bottom"},
    {"sub-justify", Form::Choice, "auto left center right"},
    {"sub-ass-override", Form::Choice, "no yes force scale strip"},
    {"sub-ass-scale-with-window", Form::Flag},
    {"sub-scale-with-window", Form::Flag},
    {"sub-use-margins", Form::Flag},
    {"sub-ass-force-margins", Form::Flag},
    {"sub-clear-on-seek", Form::Flag},
    {"sub-codepage", Form::Words},
    {"sub-fix-timing", Form::Flag},
    {"sub-forced-only", Form::Choice, "yes no auto"},
    {"sub-gray", Form::Flag},
    {"sub-filter-sdh", Form::Flag},
    {"stretch-image-subs-to-screen", Form::Flag},
    {"blend-subtitles", Form::Choice, "yes no video"},
};

// Sound filters the audio settings build, and a few more of the same kind
// (level, tone, tempo); none reads or writes a file, loads a library or
// opens a socket.
constexpr std::string_view kSoundFilters[] = {"dynaudnorm", "loudnorm",  "volume",      "equalizer",    "bass",
                                              "treble",     "acompressor", "alimiter",  "aresample",    "scaletempo",
                                              "scaletempo2", "highpass", "lowpass",     "extrastereo",  "earwax",
                                              "crystalizer", "pan",      "superequalizer"};

// libavformat keys of the network stream the settings use: reconnecting and
// time-outs. Keys that widen which protocols a stream may open, listen on a
// port or name files are not among them.
constexpr std::string_view kLavfKeys[] = {"reconnect",        "reconnect_streamed",      "reconnect_delay_max",
                                          "reconnect_at_eof", "reconnect_on_network_error", "timeout",
                                          "rw_timeout",       "multiple_requests",       "seekable",
                                          "icy"};

const Allowed* find_allowed(std::string_view name) {
  for (const auto& entry : kAllowed)
    if (entry.name == name) return &entry;
  return nullptr;
}

bool contains(std::span<const std::string_view> words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

bool is_word_of(std::string_view words, std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t at = words.find(word); at != std::string_view::npos; at = words.find(word, at + 1)) {
    bool starts = at == 0 || words[at - 1] == ' ';
    bool ends = at + word.size() == words.size() || words[at + word.size()] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool all_of(std::string_view text, bool (*keep)(char)) {
  return std::all_of(text.begin(), text.end(), keep);
}

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool is_number(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  std::size_t digits = 0;
  std::size_t at = 0;
  while (at < text.size() && digit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && digit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::size_t exponent = at;
    while (at < text.size() && digit(text[at])) ++at;
    if (at == exponent) return false;
  }
  return at == text.size();
}

bool is_size(std::string_view text) {
  for (std::string_view unit : {"KiB", "MiB", "GiB", "TiB", "KB", "MB", "GB", "TB", "k", "K", "M", "G", "B"})
    if (text.size() > unit.size() && text.ends_with(unit)) {
      text.remove_suffix(unit.size());
      break;
    }
  return !text.empty() && text.front() != '-' && text.front() != '+' && is_number(text);
}

bool word_char(char c) {
  return alnum(c) || c == '.' || c == '_' || c == '+' || c == '-' || c == ',' || c == ':' || c == '=';
}

bool color_char(char c) { return alnum(c) || c == '#' || c == '.' || c == '/'; }

bool text_char(char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; }

bool device_char(char c) {
  return alnum(c) || c == '.' || c == '_' || c == '-' || c == ':' || c == ',' || c == '=' || c == ' ';
}

bool filter_parameter_char(char c) {
  return alnum(c) || c == '.' || c == '_' || c == '-' || c == ':' || c == '=' || c == '|';
}

// Items of a comma list, commas inside [...] belonging to the item.
std::vector<std::string_view> top_level_items(std::string_view text) {
  std::vector<std::string_view> items;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (text[i] == ',' && depth == 0)) {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    } else if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']') {
      --depth;
    }
  }
  return items;
}

// One filter: a listed name, then "=" and parameters of plain characters.
bool is_sound_filter(std::string_view item) {
  auto equals = item.find('=');
  std::string_view name = item.substr(0, equals);
  if (!contains(kSoundFilters, name)) return false;
  return equals == std::string_view::npos || all_of(item.substr(equals + 1), filter_parameter_char);
}

bool is_sound_filter_chain(std::string_view text) {
  if (text.empty()) return true;  // no filters: what the settings write to clear the chain
  for (std::string_view item : top_level_items(text)) {
    if (item.starts_with("lavfi=[") && item.ends_with(']')) {
      std::string_view graph = item.substr(7, item.size() - 8);
      if (graph.empty() || graph.find_first_of("[];") != std::string_view::npos) return false;
      for (std::string_view filter : top_level_items(graph))
        if (!is_sound_filter(filter)) return false;
      continue;
    }
    if (!is_sound_filter(item)) return false;
  }
  return true;
}

bool is_audio_device(std::string_view text) {
  if (text == "auto") return true;
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return is_word_of(kSoundOutputs, text);  // an output's default device
  std::string_view output = text.substr(0, slash);
  std::string_view device = text.substr(slash + 1);
  if (!is_word_of(kSoundOutputs, output) || device.empty() || !all_of(device, device_char)) return false;
  // ALSA's "file" and "tee" devices write the sound into a file.
  if (output == "alsa") {
    std::string_view plugin = device.substr(0, device.find(':'));
    for (std::string_view writer : {"file", "tee"})
      if (plugin.size() == writer.size() &&
          std::equal(plugin.begin(), plugin.end(), writer.begin(),
                     [](char a, char b) { return (a | 0x20) == b; }))
        return false;
  }
  return true;
}

bool is_lavf_options(std::string_view text) {
  if (text.empty()) return false;
  for (std::string_view pair : top_level_items(text)) {
    auto equals = pair.find('=');
    if (equals == std::string_view::npos || !contains(kLavfKeys, pair.substr(0, equals))) return false;
    std::string_view value = pair.substr(equals + 1);
    if (value.empty() || !all_of(value, [](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; }))
      return false;
  }
  return true;
}

bool is_choice(std::string_view text, std::string_view choices) {
  if (text.empty()) return false;
  for (std::string_view item : top_level_items(text))
    if (!is_word_of(choices, item)) return false;
  return true;
}

bool value_fits(const Allowed& option, std::string_view value) {
  switch (option.form) {
    case Form::Flag: return value == "yes" || value == "no";
    case Form::Number: return is_number(value);
    case Form::Size: return is_size(value);
    case Form::Words: return !value.empty() && all_of(value, word_char);
    case Form::Choice: return is_choice(value, option.choices);
    case Form::Color: return !value.empty() && all_of(value, color_char);
    case Form::Text: return all_of(value, text_char);
    case Form::AudioDevice: return is_audio_device(value);
    case Form::AudioFilters: return is_sound_filter_chain(value);
    case Form::LavfOptions: return is_lavf_options(value);
  }
  return false;
}

// The option a spelling names: prefixes of the property namespaces and
// leading dashes taken off, in any order and number.
std::string_view bare_name(std::string_view name) {
  for (bool changed = true; changed;) {
    changed = false;
    while (name.starts_with('-')) name.remove_prefix(1), changed = true;
    for (std::string_view prefix : {"options/", "file-local-options/"})
      if (name.starts_with(prefix)) name.remove_prefix(prefix.size()), changed = true;
  }
  return name;
}

std::string refusal(std::string_view name) { return std::string(kPlayerOptionRefusal) + std::string(name); }

}  // namespace

std::optional<std::string> refuse_page_player_option(std::string_view name, std::optional<std::string_view> value) {
  std::string_view bare = bare_name(name);
  if (const Allowed* option = find_allowed(bare)) {
    // "--fs" alone sets a flag; every other form needs its value.
    if (!value) return option->form == Form::Flag ? std::nullopt : std::optional(refusal(bare));
    if (value_fits(*option, *value)) return std::nullopt;
    return refusal(bare);
  }
  // "--no-x" is "x=no", for a flag or a choice that has "no".
  if (bare.starts_with("no-") && !value) {
    const Allowed* option = find_allowed(bare.substr(3));
    if (option && value_fits(*option, "no")) return std::nullopt;
  }
  return refusal(bare.empty() ? name : bare);
}

std::optional<std::string> refuse_page_player_entry(std::string_view entry) {
  std::string_view body = entry;
  auto split = body.find('=');
  if (split == std::string_view::npos) split = body.find(' ');
  if (split == std::string_view::npos) return refuse_page_player_option(body, std::nullopt);
  return refuse_page_player_option(body.substr(0, split), body.substr(split + 1));
}

std::optional<std::string> refuse_page_player_property(std::string_view name, const nlohmann::json& value) {
  if (value.is_boolean()) return refuse_page_player_option(name, value.get<bool>() ? "yes" : "no");
  if (value.is_number()) return refuse_page_player_option(name, value.dump());
  if (value.is_string()) return refuse_page_player_option(name, value.get_ref<const std::string&>());
  return refusal(bare_name(name).empty() ? name : bare_name(name));
}

std::optional<std::string> refuse_page_player_entries(const std::vector<std::string>& entries) {
  for (const auto& entry : entries)
    if (auto refused = refuse_page_player_entry(entry)) return refused;
  return std::nullopt;
}

std::vector<std::string> keep_page_allowed_entries(std::vector<std::string> entries, std::string_view component) {
  std::erase_if(entries, [&](const std::string& entry) {
    auto refused = refuse_page_player_entry(entry);
    if (refused) log_warn(std::string(component) + " Dropped a stored player option: " + *refused);
    return refused.has_value();
  });
  return entries;
}

bool page_may_set_player_property(std::string_view name) { return find_allowed(bare_name(name)) != nullptr; }

}  // namespace zelmo::base
