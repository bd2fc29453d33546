// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { SETTINGS_TABS } from './panel/tabs';
import { groupSearchResults, highlightParts, SETTINGS_SEARCH_INDEX, searchSettings } from './searchIndex';

const ENTRIES_PER_TAB: Record<string, number> = {
  sources: 12, metadata: 4, livetv: 44, navigation: 19, playback: 32, subtitles: 11, strem: 5, jellyfin: 6, theme: 2,
  optimization: 6, ui: 12, startup: 5, scrobbling: 2, cache: 5, security: 3, proxy: 4, discord: 7, debug: 4,
  shortcuts: 33, controllers: 5, 'export-import': 4, about: 5,
};

const SUB_TABS: Record<string, string[]> = {
  sources: ['source', 'epg', 'refresh', 'stalker_prefs'],
  metadata: ['tmdb', 'rpdb'],
  livetv: ['epg', 'logos', 'font-size', 'sort-order', 'search', 'live-view', 'widgets', 'favorites'],
  navigation: ['epg'],
  playback: ['mpv', 'reconnect', 'cast', 'popout', 'skipintro', 'catchup', 'vod'],
  subtitles: ['subtitles', 'audio'],
  security: ['allow-lan-sources'],
};

const groupsOf = (query: string) => groupSearchResults(searchSettings(query)).map((group) => group.tabId);

describe('settings search index', () => {
  it('holds 230 entries with unique ids, each tab its own count, sub-tabs only where the tab has them', () => {
    expect(SETTINGS_SEARCH_INDEX).toHaveLength(230);
    expect(new Set(SETTINGS_SEARCH_INDEX.map((entry) => entry.id)).size).toBe(230);
    const counts: Record<string, number> = {};
    for (const entry of SETTINGS_SEARCH_INDEX) {
      counts[entry.tabId] = (counts[entry.tabId] ?? 0) + 1;
      expect(SETTINGS_TABS).toContain(entry.tabId);
      if (entry.subTabId !== undefined) expect(SUB_TABS[entry.tabId] ?? []).toContain(entry.subTabId);
    }
    expect(counts).toEqual(ENTRIES_PER_TAB);
    expect(SETTINGS_SEARCH_INDEX.find((entry) => entry.id === 'max-retry-attempts')).toMatchObject({
      tabId: 'playback',
      subTabId: 'reconnect',
    });
  });

  it.each(['epg', 'EPG'])('finds 13 entries for "%s" in five groups', (query) => {
    expect(searchSettings(query)).toHaveLength(13);
    expect(groupsOf(query)).toEqual(['sources', 'livetv', 'optimization', 'shortcuts', 'controllers']);
  });

  it('finds nothing for blanks, and matches a query as typed, leading blank included', () => {
    expect(searchSettings('   ')).toEqual([]);
    expect(searchSettings('')).toEqual([]);
    const spaced = searchSettings(' epg');
    expect(spaced.length).toBeGreaterThan(0);
    expect(spaced.length).toBeLessThan(13);
    for (const entry of spaced) {
      expect(`${entry.label}\n${entry.description ?? ''}`.toLowerCase()).toContain(' epg');
    }
  });

  it('finds three entries for "language", the interface one carrying its translated label key', () => {
    const found = searchSettings('language');
    expect(found.map((entry) => entry.id)).toEqual(['default-subtitle-language', 'default-audio-language', 'language']);
    expect(groupsOf('language')).toEqual(['subtitles', 'ui']);
    expect(found[2]).toMatchObject({ tabId: 'ui', labelKey: 'settings:languageLabel' });
  });

  it.each(['LAN', 'lan', 'local', 'network', 'Local network'])('finds the switch of local network sources for "%s"', (query) => {
    const found = searchSettings(query);
    expect(found.map((entry) => entry.id)).toContain('allow-lan-sources');
    expect(found.find((entry) => entry.id === 'allow-lan-sources')).toMatchObject({
      tabId: 'security',
      subTabId: 'allow-lan-sources',
      label: 'Allow local network sources',
    });
  });

  it('puts the entry named by a whole term before the entries that merely contain the query', () => {
    expect(searchSettings('LAN').map((entry) => entry.id)).toEqual([
      'allow-lan-sources',
      'default-subtitle-language',
      'default-audio-language',
      'language',
    ]);
    expect(groupsOf('LAN')).toEqual(['security', 'subtitles', 'ui']);
    // Part of a term finds it too.
    expect(searchSettings('localh').map((entry) => entry.id)).toEqual(['allow-lan-sources']);
  });

  it.each<[string, string, [string, string, string] | null]>([
    ['Global EPG Links', 'epg', ['Global ', 'EPG', ' Links']],
    ['EPG Shift Buttons', 'EPG', ['', 'EPG', ' Shift Buttons']],
    ['Darken Current Program', 'shade', null],
    ['Language', '<b>', null],
  ])('cuts "%s" around "%s"', (text, query, parts) => {
    expect(highlightParts(text, query)).toEqual(parts);
  });
});
