/*
 * Checks how the channels of a programme guide are matched to the streams of a library. Names are
 * reduced to bare keys by normalize_channel_name, and build_channel_lookup files each stream under
 * its plain and its reduced key. find_channel_streams then tries the text as given before its
 * reduced form. Display names from the guide are collected in a map of their own, which
 * merge_display_names uses to add streams under the guide's channel id.
 */
#include <gtest/gtest.h>

#include "epg/channel_matching.hpp"

namespace zelmo::epg {
namespace {

using Streams = std::vector<std::string>;

// The prefixes prime, il, f and ss are tried once each in that order, whatever their case.
// "F:SS:Film" loses both, but in "SS: F: Film" the turn of f has passed once ss is cut, which
// leaves "ffilm". Other prefixes such as UK lose only their colon, and a plus sign is kept.
TEST(ChannelMatchingTest, NormalizerTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"PRIME: Sky Sports 1", "skysports1"},
      {"IL: Channel 13", "channel13"},
      {"F: Film4 +1", "film4+1"},
      {"F:SS:Film", "film"},
      {"SS: F: Film", "ffilm"},
      {"[PRIME] ESPN", "primeespn"},
      {"##### Music ####", "music"},
      {"UK: BBC One HD", "ukbbconehd"},
      {"---", ""},
      {"prime:il:f:ss:X", "x"},
      {"Prime: One", "one"},
      // Modifier letters and superscripts that decorate names.
      {"\u1D3F\u1D2C\u1D42 Sky Cinema", "skycinema"},
      {"\u1D34\u1D35 Movies\u2076\u2070", "movies"},
      {"\u1DA0\u1D56\u02E2 Film", "film"},
      // Full-width letters are letters, lower-cased to their full-width forms.
      {"\uFF21\uFF22\uFF23 News", "\uFF41\uFF42\uFF43news"},
      // Other scripts, Unicode digits and white space.
      {"\u00A0\u0394\u0395\u039B\u03A4\u0391 TV\u3000", "\u03B4\u03B5\u03BB\u03C4\u03B1tv"},
      {"Ch \u0663 \u00BD", "ch\u0663\u00BD"},
      {"\u00C9VASION \u00DF", "\u00E9vasion\u00DF"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_channel_name(input), expected) << input;
}

TEST(ChannelMatchingTest, LookupKeysAndExactBeforeNormalised) {
  // A stream with a channel id is filed under the trimmed id and its lower-case form. Without an
  // id, the trimmed name and its normalised form are used. "---" normalises to nothing and gets no
  // second key, so the empty key holds only s9, whose id was blank. Streams under one key are
  // sorted and free of duplicates.
  ChannelLookup lookup = build_channel_lookup({
      {"BBC1.uk", "s1", ""},
      {"dup", "s2", ""},
      {"dup", "s1", ""},
      {"dup", "s2", ""},
      {"  ", "s9", ""},
      {"", "s4", "  BBC  Two! "},
      {"", "s5", "---"},
  });
  EXPECT_EQ(lookup.at("BBC1.uk"), Streams{"s1"});
  EXPECT_EQ(lookup.at("bbc1.uk"), Streams{"s1"});
  EXPECT_EQ(lookup.at("dup"), (Streams{"s1", "s2"}));
  EXPECT_EQ(lookup.at(""), Streams{"s9"});
  EXPECT_EQ(lookup.at("BBC  Two!"), Streams{"s4"});
  EXPECT_EQ(lookup.at("bbctwo"), Streams{"s4"});
  EXPECT_EQ(lookup.at("---"), Streams{"s5"});
  EXPECT_EQ(lookup.size(), 7u);

  struct Find {
    const char* channel;
    const Streams* expected;
  };
  const Streams s1{"s1"}, s4{"s4"}, s9{"s9"};
  const Find finds[] = {
      {"bbc1.uk", &s1}, {"BBC1.uk", &s1}, {"BBC1.UK", nullptr},  // normalises to bbc1uk: no key
      {"BBC TWO", &s4}, {"", &s9},        {"...", &s9},          // normalises to the empty key
      {"nothing", nullptr},
  };
  for (const auto& f : finds) {
    const Streams* found = find_channel_streams(lookup, f.channel);
    if (f.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << f.channel;
    } else {
      // Must stop the test on null, since the next line reads through the pointer.
      ASSERT_NE(found, nullptr) << f.channel;
      EXPECT_EQ(*found, *f.expected) << f.channel;
    }
  }
}

TEST(ChannelMatchingTest, DisplayNamesExtendTheLookup) {
  DisplayNameMap names;
  // A name is filed as given and in normalised form, so both "Film Four" and "filmfour" move to
  // the later channel.
  register_display_name(names, "BBC One", "bbc.one");
  register_display_name(names, "Film Four", "old.film");
  register_display_name(names, "Film Four", "film4.uk");  // the later channel owns the name
  EXPECT_EQ(names.at("bbcone"), "bbc.one");
  EXPECT_EQ(names.at("Film Four"), "film4.uk");
  EXPECT_EQ(names.at("filmfour"), "film4.uk");

  // s3 is known only by its name: "BBC One" leads to bbc.one, where it joins s2. It appears there
  // once, although its plain and its normalised key both lead to that channel. FILM-FOUR finds its
  // channel through "filmfour".
  ChannelLookup merged = merge_display_names(
      build_channel_lookup({{"", "s3", "BBC One"}, {"", "s7", "FILM-FOUR"}, {"bbc.one", "s2", ""}}), names);
  EXPECT_EQ(merged.at("bbc.one"), (Streams{"s2", "s3"}));
  EXPECT_EQ(merged.at("film4.uk"), Streams{"s7"});
  EXPECT_FALSE(merged.contains("old.film"));

  // Names alone create no entries, because there are no streams to file under them.
  EXPECT_TRUE(merge_display_names(ChannelLookup{}, names).empty());
  ChannelLookup untouched = merge_display_names(build_channel_lookup({{"x", "s1", ""}}), DisplayNameMap{});
  EXPECT_EQ(untouched.size(), 1u);
}

}  // namespace
}  // namespace zelmo::epg
