// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { db } from '../../data/database';
import { guideRows } from '../testing/guideRows';
import { epg as en } from '../../i18n/locales/en/epg';
import {
  buildMissingEpgQuery,
  countMissingEpgQuery,
  lineText,
  runAutomatch,
  storeChosenMatch,
  undoMatches,
  unmatchChannel,
  type AutomatchOptions,
  type MissingScope,
} from './automatchData';

const database = useTestDatabase();
const rows = guideRows(() => database.t);

const t = (key: string, values: Record<string, unknown> = {}) =>
  String((en as Record<string, string>)[key.replace('epg:', '')]).replace(/\{\{(\w+)\}\}/g, (_, name) => String(values[name]));

function channel(streamId: string, source: string, name: string, extra: { categories?: string[]; enabled?: number; fav?: number; icon?: string } = {}) {
  rows.run(
    'INSERT INTO channels (stream_id, source_id, name, category_ids, enabled, is_favorite, stream_icon) VALUES (?, ?, ?, ?, ?, ?, ?)',
    streamId, source, name, JSON.stringify(extra.categories ?? []), extra.enabled ?? 1, extra.fav ?? 0, extra.icon ?? null,
  );
  for (const category of extra.categories ?? []) {
    rows.run('INSERT INTO channel_categories (stream_id, category_id, source_id) VALUES (?, ?, ?)', streamId, category, source);
  }
}
const category = (id: string, source: string, enabled = 1) =>
  rows.run('INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES (?, ?, ?, ?)', id, source, id, enabled);
const feedChannel = (id: string, name: string, source = 'feed', icon: string | null = null) =>
  rows.run('INSERT INTO epg_channels (id, display_name, icon_url, source_id) VALUES (?, ?, ?, ?)', id, name, icon, source);

async function missing(scope: MissingScope): Promise<string[]> {
  const query = buildMissingEpgQuery(scope);
  return (await db.query<{ stream_id: string }>(query.sql, query.params)).map((row) => row.stream_id);
}
async function counted(scope: MissingScope): Promise<number> {
  const query = countMissingEpgQuery(scope);
  const [row] = await db.query<{ n: number }>(query.sql, query.params);
  return Number(row.n);
}

const options = (patch: Partial<AutomatchOptions> = {}): AutomatchOptions => ({
  sourceId: 's1', channelScope: 'source', epgScope: 'all', categoryIds: null, enabledOnly: false, mode: 'epg', threshold: 90,
  clean: false, stripTags: [], links: [], pause: undefined, ...patch,
} as AutomatchOptions);
const noPause = { pause: async () => undefined };

describe('buildMissingEpgQuery and countMissingEpgQuery', () => {
  it('lists channels without an effective EPG id, picks category ids whole, and binds every value', async () => {
    ['s1_1', 's1_10', 's1x1', 's1_2'].forEach((id) => category(id, 's1'));
    channel('a', 's1', 'alpha', { categories: ['s1_1'] });
    channel('b', 's1', 'Bravo', { categories: ['s1_10'] });
    channel('c', 's1', 'charlie', { categories: ['s1x1'] });
    channel('d', 's1', 'delta', { categories: ['s1_2', 's1_10'] });
    channel('e', 's2', 'echo', { categories: ['s1_1'] });
    channel('f', 's1', 'foxtrot', { categories: ['s1_1'] });
    rows.run("UPDATE channels SET epg_channel_id = 'f.tv' WHERE stream_id = 'f'");
    channel('g', 's1', 'golf', { categories: ['s1_1'] });
    rows.override('g', { epg: 'g.tv' });
    channel('h', 's1', 'hotel', { categories: ['s1_1'] });
    rows.override('h', { epg: '  ' });
    rows.run("UPDATE channels SET category_ids = 'not json' WHERE stream_id = 'c'");

    const query = buildMissingEpgQuery({ sourceId: 's1', categoryIds: ['s1_1'], visibility: 'all' });
    expect(query.sql).not.toContain('s1_1');
    expect(query.params).toEqual(['s1', '["s1_1"]']);
    expect(await missing({ sourceId: 's1', categoryIds: ['s1_1'], visibility: 'all' })).toEqual(['a', 'h']);
    expect(await missing({ sourceId: 's1', categoryIds: ['s1_1', 's1_2'], visibility: 'all' })).toEqual(['a', 'd', 'h']);
    expect(await missing({ sourceId: 's1', categoryIds: null, visibility: 'all' })).toEqual(['a', 'b', 'c', 'd', 'h']);
    expect(await missing({ sourceId: null, visibility: 'all' })).toEqual(['a', 'b', 'c', 'd', 'e', 'h']);
    expect(await counted({ sourceId: 's1', categoryIds: ['s1_1', 's1_2'], visibility: 'all' })).toBe(3);
  });

  it('tells visible from hidden channels: disabled ones, and those only in disabled categories unless favourite', async () => {
    category('on', 's1');
    category('off', 's1', 0);
    channel('seen', 's1', 'seen', { categories: ['on'] });
    channel('disabled', 's1', 'disabled', { categories: ['on'], enabled: 0 });
    channel('shut', 's1', 'shut', { categories: ['off'] });
    channel('fav', 's1', 'fav', { categories: ['off'], fav: 1 });
    expect(await missing({ sourceId: 's1', visibility: 'visible' })).toEqual(['fav', 'seen']);
    expect(await missing({ sourceId: 's1', visibility: 'hidden' })).toEqual(['disabled', 'shut']);
    expect(await counted({ sourceId: 's1', visibility: 'hidden' })).toBe(2);
  });
});

describe('runAutomatch', () => {
  it('skips a best fuzzy score under the threshold and names both figures', async () => {
    // Eleven shared words of twelve and thirteen: 22 / 25 = 0.88.
    const shared = Array.from({ length: 11 }, (_, i) => `word${i}`).join(' ');
    channel('a', 's1', `${shared} mine`);
    feedChannel('near', `${shared} their feed`);
    const result = await runAutomatch(options({ threshold: 90 }), noPause);
    expect(result.lines).toHaveLength(1);
    const [line] = result.lines;
    expect(line.type).toBe('skipped');
    const score = line.detail.kind === 'below' ? line.detail.score : NaN;
    expect(score).toBeCloseTo(0.88);
    expect(lineText(line, t)).toBe(`${shared} mine — best match 88% (below 90%)`);
    expect(rows.overrideRow('a')).toBeNull();
  });

  it('maps the clear cases, lists ambiguous cleaned names with at most eight choices, and says when nothing is missing', async () => {
    channel('clear', 's1', '|UK| News Today FHD', { icon: 'own.png' });
    channel('three', 's1', 'Arena HD');
    channel('twelve', 's1', 'Cinema HD');
    feedChannel('news.uk', 'News Today', 'feed', 'feed.png');
    for (let i = 0; i < 3; i++) feedChannel(`arena${i}`, `Arena ${['FHD', 'SD', '4K'][i]}`);
    for (let i = 0; i < 12; i++) feedChannel(`cinema${i}`, `Cinema ${['FHD', 'SD', '4K', 'HEVC', 'RAW', 'HQ', 'VIP', 'UHD', 'H264', 'H265', 'X264', 'X265'][i]}`);
    const result = await runAutomatch(options({ clean: true }), noPause);
    expect(result.lines.map((line) => [line.channelName, line.type])).toEqual([
      ['Arena HD', 'warning'],
      ['Cinema HD', 'warning'],
      ['|UK| News Today FHD', 'success'],
    ]);
    expect(rows.overrideRow('clear')).toMatchObject({ epg_channel_id: 'news.uk', stream_icon: 'feed.png', epg_source_id: 'feed' });
    const [arena, cinema] = result.ambiguous;
    expect([arena.choices.length, arena.total]).toEqual([3, 3]);
    expect([cinema.choices.length, cinema.total]).toEqual([8, 12]);
    const warning = result.lines.find((line) => line.channelName === 'Arena HD')!;
    expect(lineText(warning, t)).toBe('Arena HD — cleaned name “Arena” fits 3 EPG channels — skipped');

    await storeChosenMatch({ streamId: 'three', sourceId: 's1', channelIcon: '' }, arena.choices[1], []);
    expect(rows.overrideRow('three')).toMatchObject({ epg_channel_id: arena.choices[1].id, epg_source_id: 'feed' });

    const again = await runAutomatch(options({ clean: true, categoryIds: ['none'] }), noPause);
    expect([again.total, again.lines]).toEqual([0, []]);
  });

  it('ends at the next channel when stopped, giving the interface a turn after every third', async () => {
    for (let i = 0; i < 7; i++) channel(`c${i}`, 's1', `Channel ${i}`);
    let pauses = 0;
    let seen = 0;
    const result = await runAutomatch(options(), { pause: async () => void (pauses += 1), onLine: () => void (seen += 1), stopped: () => seen >= 5 });
    // One turn after reading the candidates, one after indexing them, then after channels 1 and 4.
    expect([result.lines.length, result.total, pauses]).toEqual([5, 7, 4]);
  });

  it('undoes the run: earlier logos, offsets, pins and flags come back, and a channel remapped by hand is left as it is', async () => {
    channel('a', 's1', 'News Today', { icon: 'own.png' });
    rows.override('a', { icon: 'kept.png', shift: 2, pin: 's1', background: 'dark', byAlias: 1, locked: 1 });
    channel('b', 's1', 'Sport Live');
    feedChannel('news', 'News Today', 'feed', 'new.png');
    feedChannel('sport', 'Sport Live', 'feed', 'sport.png');
    const before = rows.overrideRow('a');
    const result = await runAutomatch(options(), noPause);
    expect(rows.overrideRow('a')).toMatchObject({ epg_channel_id: 'news', stream_icon: 'kept.png', timeshift_hours: 0, logo_locked: 1 });
    const matches = result.lines.flatMap((line) => (line.match ? [line.match] : []));
    expect(matches).toHaveLength(2);

    rows.run("UPDATE epg_channel_overrides SET epg_channel_id = 'by.hand' WHERE stream_id = 'b'");
    expect(await unmatchChannel(matches[1])).toBe('modified');
    expect(await undoMatches(matches)).toEqual({ undoneStreamIds: ['a'], modifiedStreamIds: ['b'] });
    expect(rows.overrideRow('a')).toEqual({ ...before, epg_channel_id: null });
    expect(rows.overrideRow('b')).toMatchObject({ epg_channel_id: 'by.hand' });
  });
});

describe('storeChosenMatch', () => {
  it('keeps a locked logo (the typed one first) and the stored offset; an unlocked one takes the choice’s icon', async () => {
    channel('a', 's1', 'A', { icon: 'own.png' });
    rows.override('a', { icon: 'stored.png', shift: 3, locked: 1 });
    useSettingsStore.setState({ globalEpgLinks: [] });
    await storeChosenMatch({ streamId: 'a', sourceId: 's1', channelIcon: 'own.png' }, { id: 'x', display_name: 'X', icon_url: 'x.png', source_id: 's1' }, [], 'typed.png');
    expect(rows.overrideRow('a')).toMatchObject({ epg_channel_id: 'x', stream_icon: 'typed.png', timeshift_hours: 3, epg_source_id: 's1' });
    rows.run('UPDATE epg_channel_overrides SET logo_locked = 0 WHERE stream_id = ?', 'a');
    const stored = await storeChosenMatch({ streamId: 'a', sourceId: 's1', channelIcon: 'own.png' }, { id: 'y', display_name: 'Y', icon_url: 'y.png', source_id: 'global_epg_L' }, []);
    expect(stored).toEqual({ tvgId: 'y', pin: null, logo: 'y.png' });
  });
});
