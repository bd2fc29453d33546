// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  addonQueueLabel, buildAddonSubtitleList, cleanSearchTitle, detectAddonQueue, downloadNamePart, fnv1a, freshSearch,
  normalizeSubtitleLang, pickAddonSubtitle, SEARCH_CACHE_MS, searchCacheKey, trackLabel, trackLanguage,
} from './subtitleRules';
import { supportBundleText } from './diagnosticsText';

const t = (key: string, options?: Record<string, unknown>) => {
  const texts: Record<string, string> = {
    'subtitles:addonQueueFull': 'Queue full',
    'subtitles:addonQueued': `Queued #${String(options?.position)}`,
    'subtitles:addonQueuedUnknown': 'Queued',
    'subtitles:addonTranslating': `Translating… ${String(options?.eta)}`,
  };
  return texts[key] ?? key;
};

describe('addon subtitle list', () => {
  it('keeps the real subtitles of a language up to the cap and counts them', () => {
    const entries = Array.from({ length: 20 }, (_, i) => ({
      url: i < 3 ? `https://a.example/subtitle/info/${i}.srt` : `https://a.example/${i}.srt`,
      lang: i % 2 === 0 ? 'eng' : 'en',
      addonName: 'Subs',
    }));
    const list = buildAddonSubtitleList([...entries, { url: 'https://a.example/x.srt', lang: 'fre' }, { url: '', lang: 'en' }, { url: 'https://a.example/y.srt' }]);
    const english = list.filter((entry) => entry.langCode === 'en');
    expect(english).toHaveLength(15);
    expect(english.every((entry) => !entry.generic && entry.totalInLanguage === 17)).toBe(true);
    expect(list.map((entry) => entry.langCode)).toEqual([...Array(15).fill('en'), 'fr']);
    expect(list.at(-1)?.origin).toBe('Addon');
    expect(buildAddonSubtitleList(entries, 0).filter((entry) => entry.langCode === 'en')).toHaveLength(17);
  });

  it('takes the placeholders of a language that has nothing else, and prefers a real one when picking', () => {
    const list = buildAddonSubtitleList([
      { url: 'https://a.example/1', lang: 'de', id: 'info:queued' },
      { url: 'https://a.example/2', lang: 'es', id: 'info:x' },
      { url: 'https://a.example/3', lang: 'es' },
    ]);
    expect(list.map((entry) => [entry.langCode, entry.generic])).toEqual([['de', true], ['es', false]]);
    expect(pickAddonSubtitle(list, 'de')?.url).toBe('https://a.example/1');
    expect(pickAddonSubtitle(list, 'it')).toBeNull();
  });

  it('keys entries by FNV-1a of addon and address, numbering repeats', () => {
    const entry = { url: 'https://a.example/same.srt', lang: 'en', addonName: 'Subs' };
    const h = fnv1a('Subs|https://a.example/same.srt');
    expect(fnv1a('')).toBe('811c9dc5');
    expect(fnv1a('a')).toBe('e40c292c');
    expect(buildAddonSubtitleList([entry, entry, entry]).map((e) => e.trackKey)).toEqual([h, `${h}-2`, `${h}-3`]);
  });
});

describe('subtitle languages', () => {
  it.each([
    ['pt-br', 'pt'], ['pob', 'pt'], ['port', 'pt'], ['POR', 'pt'], ['eng', 'en'], [' English ', 'en'], ['ger', 'de'], ['de', 'de'], ['xq', 'xq'], ['', ''],
  ])('%s is %s', (text, code) => {
    expect(normalizeSubtitleLang(text)).toBe(code);
  });
});

describe('translation queues', () => {
  it.each([
    ['Your process has been queued. Position: #4 (~ 3 minutes)', 'Queued #4 (Translating… ~ 3 minutes)'],
    ['Translating now (12 secs)', 'Translating… 12 secs'],
    ['your process has been queued', 'Queued'],
    ['1\n00:00:00,000 --> 02:00:00,000\nPlease wait, subtitles are coming\n', 'Queued'],
    ['1\n00:00:00.000 --> 01:59:59.000\nwait\n', 'Queued'],
    ['The queue is currently full, try later', 'Queue full'],
  ])('%j is queued as %s', (text, label) => {
    const state = detectAddonQueue(text);
    expect(state.queued).toBe(true);
    expect(addonQueueLabel(state, t)).toBe(label);
  });

  it.each([
    ['1\n00:00:01,000 --> 00:00:03,000\nHello\n'],
    ['1\n00:00:00,000 --> 02:00:00,000\na\n\n2\n00:00:00,000 --> 02:00:00,000\nb\n\n3\n00:00:00,000 --> 02:00:00,000\nc\n\n4\n00:00:00,000 --> 02:00:00,000\nd\n'],
    [`${'x'.repeat(4000)} queue is currently full`],
  ])('a real subtitle is not queued', (text) => {
    expect(detectAddonQueue(text).queued).toBe(false);
  });
});

describe('search titles', () => {
  it.each([
    ['EN - The Movie (2019) [HDR] - 1080p', 'The Movie'],
    ['The Movie - 2019', 'The Movie'],
    ['EN/FR - Lantern Bay [2022]', 'Lantern Bay'],
    ['Blade Runner 2049', 'Blade Runner'],
    ['Planet 4K (Extended) - x265', 'Planet'],
    ['  Plain   title ', 'Plain title'],
  ])('%s is searched as %s', (title, cleaned) => {
    expect(cleanSearchTitle(title)).toBe(cleaned);
  });
});

describe('search memory', () => {
  const key = searchCacheKey('EN - The Movie (2019)', '2019', null, 'en');
  const entry = { query: key, movies: [1], selectedMovie: 1, subtitles: [2], view: 'subtitles' as const, timestamp: 1000 };
  it.each([
    [key, 1000 + SEARCH_CACHE_MS - 1, true],
    [key, 1000 + SEARCH_CACHE_MS, false],
    [searchCacheKey('The Movie', '2019', null, 'fr'), 1001, false],
    [searchCacheKey('The Movie', '2019', 2, 'en'), 1001, false],
  ])('query %s at %d reuses it: %s', (query, now, reused) => {
    expect(freshSearch(entry, query, now) !== null).toBe(reused);
  });
  expect(key).toBe('The Movie|2019||en');
});

describe('loaded tracks', () => {
  const external = (file: string, extra: Record<string, unknown> = {}) => ({ id: 3, type: 'sub', external: true, 'external-filename': file, ...extra });
  it.each([
    [external('/d/subtitles/stremio__Subs_Pro__English_Full__tt1__eng__abc.srt'), 'English Full', 'Subs Pro', 'en'],
    [external('/d/subtitles/stremio__x.srt'), 'Stremio Subtitle', 'Stremio Addon', ''],
    [external('/d/subtitles/subsource__Lantern_Bay_1080p__Lantern__french__9001.srt'), 'Lantern Bay 1080p', 'SubSource', 'fr'],
    [external('C:\\subs\\opensubtitles__Release_Name__de__6101.vtt'), 'Release Name', 'OpenSubtitles', 'de'],
    [external('/tmp/zelmo-jellyfin-subs/jf-1.srt', { title: 'Deutsch SDH', lang: 'ger' }), 'Deutsch SDH', 'Jellyfin', 'de'],
    [external('/home/u/Movie_en_forced.srt'), 'Movie', 'Downloaded Sub', ''],
    [external('/home/u/my movie.srt', { lang: 'es' }), 'my movie', 'Local File', 'es'],
    [{ id: 2, type: 'sub', title: 'Commentary', lang: 'eng' }, 'Commentary', 'Embedded', 'en'],
    [{ id: 5, type: 'sub' }, 'Track 5', 'Embedded', ''],
  ])('%j is %s from %s in %s', (track, label, origin, lang) => {
    expect(trackLabel(track)).toEqual({ label, origin });
    expect(trackLanguage(track)).toBe(lang);
  });
});

describe('downloaded file names', () => {
  it.each([
    ['../../etc/passwd', 40, 'etcpasswd'],
    ['Lantern Bay__1080p', 40, 'Lantern_Bay_1080p'],
    ['', 10, 'unknown'],
    ['a'.repeat(50), 40, 'a'.repeat(40)],
  ])('%s cut at %d becomes %s', (text, max, part) => {
    expect(downloadNamePart(text, max)).toBe(part);
  });
});

describe('support bundle', () => {
  it('masks what the page adds around the desktop bundle', () => {
    const text = supportBundleText(
      { app_version: '1.2', os: 'linux', spawn_args: ['--http-proxy=socks5h://u:secret@h:1080'], settings: { subLanguage: 'en' }, mpv_log: 'Opening http://h/live/usr/pw9/1.ts' },
      '[10:00] (search) GET https://api.example/search?api_key=abc',
    );
    for (const secret of ['secret', 'pw9', 'abc']) expect(text).not.toContain(secret);
    expect(text.split('\n').slice(0, 4)).toEqual(['Zelmo support bundle — app 1.2 on linux', '', '=== Engine command line (1 args) ===', '--http-proxy=socks5h://***@h:1080']);
    expect(text).toContain('=== App log (not found) ===\n(empty)');
    expect(text.endsWith('=== App / JS log (this session) ===\n[10:00] (search) GET https://api.example/search?api_key=***')).toBe(true);
  });
});
