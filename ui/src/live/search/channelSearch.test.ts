// @vitest-environment node
// Channel and programme search on the real schema.
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { searchChannels } from './channelSearch';
import { searchPrograms, type WalkLimits } from './programSearch';
import { buildProgramSearch, programIndexQuery } from './programStatements';
import { resolveSearchScope, type SearchRequest, type SearchSource } from './searchScope';

const database = useTestDatabase();
const sources: SearchSource[] = [
  { id: 's1', name: 'Home IPTV' },
  { id: 's2', name: 'Second' },
];

function seed() {
  const raw = database.t.connection.raw;
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, ?)');
  for (const row of [
    ['s1_1', 's1', 'Moskva 24', '["s1_news"]', 1],
    ['s1_2', 's1', 'Москва 24', '["s1_news"]', null],
    ['s1_3', 's1', '50% Off', '["s1_shop"]', null],
    ['s1_4', 's1', '500 Off', '["s1_shop"]', null],
    ['s1_5', 's1', 'Moskva Doc', '["s1_news"]', 'false'],
    ['s1_6', 's1', 'Moskva Hidden', '["s1_hidden"]', null],
    ['s2_1', 's2', 'Moskva Sport', '["s2_sport"]', null],
    ['s3_1', 's3', 'Moskva Off', '["s3_x"]', null],
  ]) channel.run(...row);
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES (?, ?, ?, ?)');
  category.run('s1_news', 's1', 'News', 1);
  category.run('s1_shop', 's1', 'Shopping', null);
  category.run('s1_hidden', 's1', 'Hidden', 0);
  category.run('s2_sport', 's2', 'Sport', null);
  raw.prepare("INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ('p1', 'Mine', 0, 0)").run();
  raw.prepare(
    "INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, custom_name, display_order, added_at) VALUES (1, 'p1', 'custom', 'custom:abc', 'Favourite news', 0, 0)",
  ).run();
  raw.prepare(
    "INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('p1', 's1_6', 'custom:abc', 0, 0)",
  ).run();
}

const ids = (rows: { stream_id: string }[]) => rows.map((r) => r.stream_id).sort();

describe('searchChannels', () => {
  it.each([
    ['москва', ['s1_1', 's1_2', 's1_6', 's2_1']],
    ['moskva', ['s1_1', 's1_2', 's1_6', 's2_1']],
    ['МОСКВА 24', ['s1_1', 's1_2']],
    ['50%', ['s1_3']],
    ['m', []],
  ])('%s finds %j (enabled channels of enabled sources only)', async (query, expected) => {
    seed();
    expect(ids(await searchChannels({ query, sources }))).toEqual(expected);
  });

  it('finds a channel of a hidden category only where the user placed it by hand', async () => {
    seed();
    expect(ids(await searchChannels({ query: 'hidden', sources }))).toEqual(['s1_6']);
    database.t.connection.raw.prepare('DELETE FROM playlist_individual_channels').run();
    expect(ids(await searchChannels({ query: 'hidden', sources }))).toEqual([]);
  });

  it('with a category filter naming a custom category finds only the channels placed in it', async () => {
    seed();
    expect(ids(await searchChannels({ query: 'moskva', sources, categoryFilter: ['custom:abc'] }))).toEqual(['s1_6']);
    expect(ids(await searchChannels({ query: 'moskva', sources, categoryFilter: ['s2_sport'] }))).toEqual(['s2_1']);
    expect(ids(await searchChannels({ query: 'moskva', sources, sourceFilter: ['s2'] }))).toEqual(['s2_1']);
  });

  it('matches source names when asked and says where each channel lives', async () => {
    seed();
    const found = await searchChannels({ query: 'second', sources, includeSourceNames: true, order: 'alphabetical' });
    expect(found.map((c) => [c.stream_id, c.source_name, c.source_category_display])).toEqual([['s2_1', 'Second', 'Second → Sport']]);
    const placed = await searchChannels({ query: 'hidden', sources, includeSourceNames: true });
    expect(placed[0].source_category_display).toBe('Mine → Favourite news');
  });

  it('keeps a channel with unreadable category ids out without failing the search', async () => {
    seed();
    database.t.connection.raw.prepare("INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES ('s1_9', 's1', 'Moskva Broken', '[oops')").run();
    expect(ids(await searchChannels({ query: 'moskva', sources }))).toEqual(['s1_1', 's1_2', 's1_6', 's2_1']);
  });
});

describe('resolveSearchScope', () => {
  it('turns links and playlists into categories, sources and placed channels', async () => {
    seed();
    const raw = database.t.connection.raw;
    raw.prepare("INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, display_order, added_at) VALUES (2, 'p1', 's2', 's2_sport', 1, 0)").run();
    expect(await resolveSearchScope(['link:2'], [])).toEqual({
      isCategoryFiltered: true, nativeCategoryIds: ['s2_sport'], explicitStreamIds: [], extraRealSourceIds: ['s2'],
    });
    expect(await resolveSearchScope([], ['playlist:p1'])).toEqual({
      isCategoryFiltered: true, nativeCategoryIds: ['s2_sport'], explicitStreamIds: ['s1_6'], extraRealSourceIds: ['s2'],
    });
    expect((await resolveSearchScope([], ['s1'])).isCategoryFiltered).toBe(false);
  });
});

describe('searchPrograms', () => {
  const now = new Date('2026-03-10T12:00:00.000Z');
  const at = (minutes: number) => new Date(now.getTime() + minutes * 60_000).toISOString();

  function seedPrograms() {
    seed();
    const insert = database.t.connection.raw.prepare(
      'INSERT INTO programs (id, stream_id, title, subtitle, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)');
    insert.run('a', 's1_1', 'Новости дня', null, at(-60), at(-1), 's1');
    insert.run('b', 's1_1', 'Новости вечера', null, at(-10), at(20), 's1');
    insert.run('c', 's2_1', 'Football', 'Вечерние новости спорта', at(30), at(90), 's2');
    insert.run('d', 's1_5', 'Novosti disabled', null, at(0), at(30), 's1');
  }

  it('finds programmes not yet over by title or subtitle, in any script', async () => {
    seedPrograms();
    expect((await searchPrograms({ query: 'novosti', sources }, now)).map((p) => [p.id, p.channel_name]).sort()).toEqual([['b', 'Moskva 24'], ['c', 'Moskva Sport']]);
    const ordered = await searchPrograms({ query: 'НОВОСТИ', sources, order: 'alphabetical' }, now);
    expect(ordered.map((p) => [p.id, p.channel_name])).toEqual([['b', 'Moskva 24'], ['c', 'Moskva Sport']]);
    expect(await searchPrograms({ query: 'н', sources }, now)).toEqual([]);
  });

  it('returns at most the limit', async () => {
    seedPrograms();
    expect(await searchPrograms({ query: 'новости', sources, limit: 1 }, now)).toHaveLength(1);
  });

  // The same search read through the full-text index and through the
  // patterns alone (the index's triggers set aside, as during a bulk write):
  // both must find exactly the programmes listed, in the same order.
  describe('through the index and without it', () => {
    function seedGuide() {
      seedPrograms();
      const raw = database.t.connection.raw;
      const insert = raw.prepare('INSERT INTO programs (id, stream_id, title, subtitle, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)');
      insert.run('e', 's1_2', 'Ёлка в Кремле', null, at(60), at(120), 's1');
      insert.run('f', 's1_2', 'Новая елка', 'нОВОСТИ шоу', at(0), at(45), 's1');
      insert.run('g', 's1_3', 'Sale "50%" today', null, at(5), at(50), 's1');
      insert.run('h', 's1_1', 'Old title', null, at(100), at(160), 's1');
      insert.run('i', 's1_6', 'Hidden news hour', null, at(10), at(70), 's1');
      insert.run('j', 's2_1', 'ТВ Спорт', 'Hockey night', at(120), at(180), 's2');
      const override = raw.prepare(
        'INSERT INTO epg_program_overrides (id, stream_id, title, subtitle, start, "end", is_deleted, is_custom) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
      override.run('h', 's1_1', 'Утренний эфир', null, null, null, 0, 0);
      override.run('custom_1', 's2_1', 'Кубок хоккея', null, at(200), at(260), 0, 1);
    }
    const setIndexAside = () =>
      database.t.connection.raw.exec('DROP TRIGGER programs_search_insert; DROP TRIGGER programs_search_delete; DROP TRIGGER programs_search_update');

    const cases: [string, Partial<SearchRequest>, string[]][] = [
      ['новости', {}, ['b', 'c']],
      ['НОВОСТИ', {}, ['b', 'c']],
      ['NOVOSTI', {}, ['b', 'c']],
      ['новости вечер', {}, ['b', 'c']],
      // ё in a query finds е too, not the other way round; LIKE folds the case of ASCII letters only.
      ['елка', {}, ['f']],
      ['ёлка', {}, ['e', 'f']],
      ['Yolka', {}, []],
      ['elka', {}, ['f']],
      ['кремле', {}, ['e']],
      ['hockey', {}, ['j']],
      ['khokkeya', {}, ['custom_1']],
      ['утренний', {}, ['h']],
      ['old title', {}, []],
      ['"50%"', {}, ['g']],
      ['50%', {}, ['g']],
      ['ТВ спорт', {}, ['j']],
      ['тв', {}, ['j']],
      ['news', {}, ['i']],
      ['news', { categoryFilter: ['custom:abc'] }, ['i']],
      ['спорт', { sourceFilter: ['s2'] }, ['c', 'j']],
      ['спорт', { sourceFilter: ['s1'] }, []],
      ['новости', { categoryFilter: ['s1_news'] }, ['b']],
      ['нет такого', {}, []],
    ];
    it.each(cases)('"%s" %j', async (query, narrowing, expected) => {
      seedGuide();
      const request: SearchRequest = { query, sources, order: 'alphabetical', ...narrowing };
      const indexed = await searchPrograms(request, now);
      expect(indexed.map((p) => p.id).sort()).toEqual([...expected].sort());
      setIndexAside();
      const plain = await searchPrograms(request, now);
      expect(plain.map((p) => [p.id, p.channel_name, p.title])).toEqual(indexed.map((p) => [p.id, p.channel_name, p.title]));
    });

    it('finds a programme whose stored end is over but whose shifted end is not, through the index too', async () => {
      seedGuide();
      const raw = database.t.connection.raw;
      raw.prepare('INSERT INTO programs (id, stream_id, title, subtitle, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)')
        .run('k', 's2_1', 'Repeat of the match', null, at(-90), at(-30), 's2');
      const request: SearchRequest = { query: 'repeat', sources, order: 'alphabetical' };
      expect(await searchPrograms(request, now)).toEqual([]);
      raw.prepare("INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('s2', 2)").run();
      const indexed = await searchPrograms(request, now);
      expect(indexed.map((p) => [p.id, p.end])).toEqual([['k', new Date(Date.parse(at(-30)) + 2 * 3_600_000).toISOString().replace('.000', '')]]);
      setIndexAside();
      expect(await searchPrograms(request, now)).toEqual(indexed);
    });

    // Shifts forward of the source and of the channel add up, hours may be
    // fractional or stored as text, and a shift back takes from the other: the
    // index's early cut on the stored end must keep every programme whose
    // shifted end is still to come.
    it.each([
      ['source and channel forward', { s2: 1 }, 1, -90, true],
      ['a fractional shift', { s2: 0.5 }, null, -20, true],
      ['a shift forward beyond the end', { s2: 0.5 }, null, -40, false],
      // A shifted time is written without milliseconds, so an end at this very second is still to come.
      ['a shift forward to this very second', { s2: 1 }, null, -60, true],
      ['another source\'s shift stored as text', { s1: '1 h', s2: 2 }, null, -90, true],
      ['the channel shifted back', { s2: 2 }, -1, -50, true],
      ['the channel shifted back past the end', { s2: 2 }, -1, -90, false],
    ])('with %s, a programme over by its stored end is found exactly when its shifted end is to come', async (_case, shifts, channel, endMinutes, found) => {
      seedGuide();
      const raw = database.t.connection.raw;
      raw.prepare('INSERT INTO programs (id, stream_id, title, subtitle, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)')
        .run('k', 's2_1', 'Repeat of the match', null, at(endMinutes - 60), at(endMinutes), 's2');
      const shift = raw.prepare('INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES (?, ?)');
      for (const [source, hours] of Object.entries(shifts)) shift.run(source, hours);
      if (channel !== null) raw.prepare('INSERT INTO epg_channel_overrides (stream_id, timeshift_hours) VALUES (?, ?)').run('s2_1', channel);
      const request: SearchRequest = { query: 'repeat', sources, order: 'alphabetical' };
      const indexed = await searchPrograms(request, now);
      expect(indexed.map((p) => p.id)).toEqual(found ? ['k'] : []);
      setIndexAside();
      expect(await searchPrograms(request, now)).toEqual(indexed);
    });

    it('reads the index only while it is in step and a word has three characters in every spelling', async () => {
      seedGuide();
      const request = (query: string): SearchRequest => ({ query, sources });
      expect((await buildProgramSearch(request('новости'), now))?.sql).toContain('programs_search MATCH');
      expect((await buildProgramSearch(request('тв'), now))?.sql).not.toContain('programs_search MATCH');
      setIndexAside();
      expect((await buildProgramSearch(request('новости'), now))?.sql).not.toContain('programs_search MATCH');
    });

    // A guide where one word is in more titles than the first look at the
    // index reads, so an alphabetical search walks the channels in name order:
    // names equal but for their case, a channel without a name, channels of a
    // hidden category, of a source not searched and switched off, programmes
    // starting together on many channels, edits of every kind and time shifts.
    describe('a broad search, walked in channel-name order', () => {
      const NAMES = ['Zeta', 'alpha', 'Alpha', null, 'ALPHA', 'Beta', 'gamma', 'Gamma', 'Delta'];
      function seedBroadGuide() {
        seedGuide();
        const raw = database.t.connection.raw;
        const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, ?)');
        const program = raw.prepare('INSERT INTO programs (id, stream_id, title, subtitle, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)');
        raw.transaction(() => {
          for (let k = 0; k < 60; k++) {
            const source = k % 5 === 4 ? 's3' : k % 2 === 0 ? 's1' : 's2';
            const category = source === 's2' ? 's2_sport' : k % 10 === 6 ? 's1_hidden' : 's1_news';
            channel.run(`w${k}`, source, NAMES[k % NAMES.length], JSON.stringify([category]), k % 10 === 8 ? 'false' : null);
            for (let p = 0; p < 100; p++) {
              program.run(`w${k}_${p}`, `w${k}`, p % 4 === 0 ? `Утро ${p}` : `Вечерний выпуск ${p}`, p % 5 === 0 ? 'выпуск дня' : null,
                at(-300 + p * 10), at(-290 + p * 10), source);
            }
          }
        })();
        const override = raw.prepare(
          'INSERT INTO epg_program_overrides (id, stream_id, title, subtitle, start, "end", is_deleted, is_custom) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
        override.run('w1_50', 'w1', 'Утро', null, null, null, 0, 0);
        override.run('w2_40', 'w2', 'Вечерний выпуск особый', null, null, null, 0, 0);
        override.run('w5_60', 'w5', null, null, null, null, 1, 0);
        override.run('w13_10', 'w13', null, null, at(-60), at(30), 0, 0);
        override.run('w27_custom', 'w27', 'Вечерний выпуск ночью', null, at(500), at(560), 0, 1);
        // Written last and edited to a title the index does not hold: a candidate past every rowid it names for "утро".
        program.run('w57_last', 'w57', 'Поздний эфир', null, at(10), at(40), 's2');
        override.run('w57_last', 'w57', 'Утро поздно', null, null, null, 0, 0);
        raw.prepare("INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('s2', 1)").run();
        raw.prepare("INSERT INTO epg_channel_overrides (stream_id, timeshift_hours) VALUES ('w10', -2)").run();
        raw.prepare(
          "INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('p1', 'w16', 'custom:abc', 1, 0)",
        ).run();
      }
      // Which ways of reading the search it took: the walk, the index's candidates, or both.
      const readBy = () => {
        const log = database.t.connection.log;
        const walked = log.some((sql) => sql.includes('WITH walk AS MATERIALIZED'));
        const indexed = log.some((sql) => sql.includes('WITH hit') && sql.includes('programs_search MATCH'));
        return [...(walked ? ['walk'] : []), ...(indexed ? ['index'] : [])].join(', then ');
      };
      const shown = (rows: Awaited<ReturnType<typeof searchPrograms>>) => rows.map((p) => [p.id, p.channel_name, p.title, p.start]);

      const cases: [string, string, Partial<SearchRequest>, Partial<WalkLimits>, string][] = [
        ['to the end of the channels', 'выпуск', { limit: 5000 }, {}, 'walk'],
        ['the limit inside a group of equal names', 'выпуск', { limit: 150 }, { fixedBatch: 2 }, 'walk'],
        ['a batch a channel', 'вечерний выпуск', { limit: 400 }, { fixedBatch: 1 }, 'walk'],
        ['a word the index cannot look up', 'выпуск 5', { limit: 200 }, { fixedBatch: 3 }, 'walk'],
        ['the index asked for the rest', 'выпуск', { limit: 1000 }, { fixedBatch: 5, budget: 12 }, 'walk, then index'],
        ['the index asked for everything', 'выпуск', { limit: 100 }, { budget: 0 }, 'index'],
        ['one source', 'выпуск', { limit: 1000, sourceFilter: ['s2'] }, {}, 'walk'],
        ['one category', 'выпуск', { limit: 300, categoryFilter: ['s1_news'] }, { fixedBatch: 4 }, 'walk'],
        ['a custom category', 'выпуск', { categoryFilter: ['custom:abc'] }, {}, 'walk'],
        ['few candidates', 'особый', {}, {}, 'index'],
      ];
      it.each(cases)('%s: "%s" %j', async (_case, query, narrowing, walk, readWith) => {
        seedBroadGuide();
        const request: SearchRequest = { query, sources, order: 'alphabetical', ...narrowing };
        const walked = await searchPrograms(request, now, walk);
        expect(readBy()).toBe(readWith);
        setIndexAside();
        const plain = await searchPrograms(request, now);
        expect(plain.length).toBeGreaterThan(0);
        expect(shown(walked)).toEqual(shown(plain));
      });

      // In no particular order the index's candidates are read in rowid
      // order, a batch at a time, until the limit: the results must be rows
      // the patterns alone give, each once, as many as the limit allows, and
      // all of them when they fit. The batches' count says where it stopped.
      const defaultOrderCases: [string, string, Partial<SearchRequest>, number | undefined, number][] = [
        ['many matches, to the last batch', 'выпуск', { limit: 5000 }, 700, 7],
        ['the limit inside a batch', 'вечерний выпуск', { limit: 250 }, 400, 2],
        // The first channel's first programmes are over: the walk passes them a rowid at a time.
        ['a rowid a batch', 'вечерний выпуск', { limit: 3 }, 1, 24],
        ['an edit past the index\'s last rowid', 'утро', { limit: 5000 }, 100, 16],
        ['few matches, only edits', 'особый', {}, 50, 1],
        ['an added programme', 'ночью', {}, 50, 1],
        ['a time-shifted source', 'выпуск', { sourceFilter: ['s2'], limit: 5000 }, 300, 17],
        ['a word the index cannot look up', 'выпуск 5', { limit: 200 }, 300, 6],
        ['one category', 'выпуск', { limit: 300, categoryFilter: ['s1_news'] }, 200, 10],
        ['a custom category', 'выпуск', { categoryFilter: ['custom:abc'] }, 100, 14],
        ['the batches the search sizes', 'выпуск', { limit: 1000 }, undefined, 1],
        ['the batches the search sizes, few results in each', 'выпуск 5', { limit: 300 }, undefined, 2],
      ];
      it.each(defaultOrderCases)('in the default order, %s: "%s" %j', async (_case, query, narrowing, fixedRowids, batches) => {
        seedBroadGuide();
        const request: SearchRequest = { query, sources, ...narrowing };
        const walked = await searchPrograms(request, now, { fixedRowids });
        expect(database.t.connection.log.filter((sql) => sql.includes('json_group_array(rowid)'))).toHaveLength(batches);
        setIndexAside();
        const plain = new Map((await searchPrograms({ ...request, limit: 100_000 }, now)).map((p) => [p.id, p]));
        expect(plain.size).toBeGreaterThan(0);
        expect(new Set(walked.map((p) => p.id)).size).toBe(walked.length);
        expect(walked).toHaveLength(Math.min(request.limit ?? 50, plain.size));
        for (const row of walked) expect(shown([row])).toEqual(shown([plain.get(row.id)!]));
      });

      it('ends a limit inside a group of equal names in the case above', async () => {
        seedBroadGuide();
        setIndexAside();
        const all = await searchPrograms({ query: 'выпуск', sources, order: 'alphabetical', limit: 5000 }, now);
        expect(all[149].channel_name?.toLowerCase()).toBe(all[150].channel_name?.toLowerCase());
        expect(all[0].channel_name).toBeNull();
      });
    });

    it.each([
      ['тв', null],
      // The index folds Cyrillic case too, so one spelling per case stands for all of them.
      ['ТВ новости', '("новости" OR "novosti")'],
      ['щи', null],
      ['say "hi"', '("say" OR "сай") AND ("""hi""" OR """хи""")'],
    ])('the index query of "%s"', (query, expected) => {
      expect(programIndexQuery(query)).toBe(expected);
    });
  });
});

