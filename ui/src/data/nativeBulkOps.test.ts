import { afterEach, describe, expect, it, vi } from 'vitest';
import { dbEvents, type DbChange } from './events';
import {
  replacePrograms,
  updateSourceMeta,
  upsertCategories,
  upsertChannels,
  type BulkProgramRow,
} from './nativeBulkOps';

// The desktop's answer to every bulk command: its counts as JSON text.
function installDesktop(answer: (cmd: string, args: Record<string, unknown>) => Promise<unknown>) {
  const invoke = vi.fn(answer);
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 };
  return invoke;
}

const counts = (inserted: number, deleted = 0) =>
  Promise.resolve(JSON.stringify({ inserted, updated: 0, deleted, duration_ms: 12 }));

afterEach(() => {
  delete window.__SHELL_INTERNALS__;
});

describe('nativeBulkOps', () => {
  describe('channels in chunks', () => {
    // Not the order of the row objects' keys: the client must follow the desktop's.
    const COLUMNS = ['name', 'stream_id', 'source_id', 'category_ids', 'is_favorite', 'enabled', 'is_adult', 'stream_icon'];

    it('sends positional rows in the columns the begin answered, list columns as JSON text and unset flags as a new channel has them', async () => {
      const invoke = installDesktop((cmd) => {
        if (cmd === 'bulk_upsert_channels_begin') return Promise.resolve({ writeId: 4, columns: COLUMNS });
        return cmd === 'bulk_upsert_channels_commit' ? counts(3) : Promise.resolve(null);
      });
      const changes: DbChange[] = [];
      const unsubscribe = dbEvents.subscribe((change) => changes.push(change));
      const result = await upsertChannels(
        [
          { stream_id: 's_1', source_id: 's', name: 'One', category_ids: ['7', '9'] },
          { stream_id: 's_2', source_id: 's', name: 'Two', category_ids: '["7"]', is_favorite: true, enabled: false, is_adult: 1 },
          { stream_id: 's_3', source_id: 's', name: 'Three', is_favorite: null, stream_icon: 'http://logo.example/3.png', num: 3 },
        ],
        2,
      );
      unsubscribe();
      expect(result).toEqual({ inserted: 3, updated: 0, deleted: 0, duration_ms: 12 });
      expect(invoke.mock.calls.map(([cmd, args]) => [cmd, JSON.parse(JSON.stringify(args))])).toEqual([
        ['bulk_upsert_channels_begin', { rows: 3 }],
        ['bulk_upsert_channels_chunk', { writeId: 4, index: 0, rows: [
          ['One', 's_1', 's', '["7","9"]', false, true, false, null],
          ['Two', 's_2', 's', '["7"]', true, false, 1, null],
        ] }],
        ['bulk_upsert_channels_chunk', { writeId: 4, index: 1, rows: [
          ['Three', 's_3', 's', null, false, true, false, 'http://logo.example/3.png'],
        ] }],
        ['bulk_upsert_channels_commit', { writeId: 4, chunks: 2 }],
      ]);
      // As the one call did, the upsert announces nothing: the sync does once it is done.
      expect(changes).toEqual([]);
    });
  });

  it('sends categories with their filter words as JSON text', async () => {
    const invoke = installDesktop(() => counts(2));
    await upsertCategories([
      { category_id: '1', source_id: 's', category_name: 'News', filter_words: ['weather', 'sport'] },
      { category_id: '2', source_id: 's', category_name: 'Films', filter_words: null },
    ]);
    expect(invoke.mock.calls[0]).toEqual([
      'bulk_upsert_categories',
      {
        categories: [
          { category_id: '1', source_id: 's', category_name: 'News', filter_words: '["weather","sport"]' },
          { category_id: '2', source_id: 's', category_name: 'Films', filter_words: null },
        ],
      },
    ]);
  });

  it('answers an empty list itself, without calling the desktop or announcing anything', async () => {
    const invoke = installDesktop(() => counts(1));
    const changes: DbChange[] = [];
    const unsubscribe = dbEvents.subscribe((change) => changes.push(change));
    const nothing = { inserted: 0, updated: 0, deleted: 0, duration_ms: 0 };
    expect(await upsertChannels([])).toEqual(nothing);
    expect(await upsertCategories([])).toEqual(nothing);
    expect(await replacePrograms('s', [])).toEqual(nothing);
    unsubscribe();
    expect(invoke).not.toHaveBeenCalled();
    expect(changes).toEqual([]);
  });

  describe('a guide replace in chunks', () => {
    const program = (n: number, extra: Partial<BulkProgramRow> = {}): BulkProgramRow => ({
      id: `p${n}`,
      stream_id: 's_1',
      title: `T${n}`,
      start: `2026-01-05T0${n}:00:00.000Z`,
      end: `2026-01-05T0${n + 1}:00:00.000Z`,
      source_id: 's',
      ...extra,
    });
    // Not the order of the row objects' keys: the client must follow the desktop's.
    const COLUMNS = ['title', 'id', 'subtitle', 'stream_id', 'description', 'start', 'end', 'source_id'];

    // A desktop that opens replace 7 and answers each call when `answer` says.
    function guideDesktop(answer: (cmd: string, args: Record<string, unknown>) => Promise<unknown> = () => Promise.resolve(null)) {
      return installDesktop((cmd, args) => {
        if (cmd === 'bulk_replace_programs_begin') return Promise.resolve({ replaceId: 7, columns: COLUMNS });
        return answer(cmd, args);
      });
    }

    it('sends positional rows in the columns the begin answered, chunk by chunk in order, then commits and announces', async () => {
      const invoke = guideDesktop((cmd) => (cmd === 'bulk_replace_programs_commit' ? counts(5, 4) : Promise.resolve(null)));
      const changes: DbChange[] = [];
      const unsubscribe = dbEvents.subscribe('programs', (change) => changes.push(change));
      const programs = [program(1, { subtitle: 'S1' }), program(2, { description: 'D2' }), program(3), program(4), program(5)];
      expect(await replacePrograms('s', programs, 2)).toEqual({ inserted: 5, updated: 0, deleted: 4, duration_ms: 12 });
      unsubscribe();
      const calls = invoke.mock.calls.map(([cmd, args]) => [cmd, JSON.parse(JSON.stringify(args))]);
      expect(calls).toEqual([
        ['bulk_replace_programs_begin', { sourceId: 's', rows: 5 }],
        ['bulk_replace_programs_chunk', { replaceId: 7, index: 0, rows: [
          ['T1', 'p1', 'S1', 's_1', null, '2026-01-05T01:00:00.000Z', '2026-01-05T02:00:00.000Z', 's'],
          ['T2', 'p2', null, 's_1', 'D2', '2026-01-05T02:00:00.000Z', '2026-01-05T03:00:00.000Z', 's'],
        ] }],
        ['bulk_replace_programs_chunk', { replaceId: 7, index: 1, rows: [
          ['T3', 'p3', null, 's_1', null, '2026-01-05T03:00:00.000Z', '2026-01-05T04:00:00.000Z', 's'],
          ['T4', 'p4', null, 's_1', null, '2026-01-05T04:00:00.000Z', '2026-01-05T05:00:00.000Z', 's'],
        ] }],
        ['bulk_replace_programs_chunk', { replaceId: 7, index: 2, rows: [
          ['T5', 'p5', null, 's_1', null, '2026-01-05T05:00:00.000Z', '2026-01-05T06:00:00.000Z', 's'],
        ] }],
        ['bulk_replace_programs_commit', { replaceId: 7, chunks: 3 }],
      ]);
      expect(changes.map((c) => c.type)).toEqual(['clear', 'add']);
    });

    it('announces only the clear when nothing was written', async () => {
      guideDesktop((cmd) => (cmd === 'bulk_replace_programs_commit' ? counts(0, 4) : Promise.resolve(null)));
      const changes: DbChange[] = [];
      const unsubscribe = dbEvents.subscribe('programs', (change) => changes.push(change));
      await replacePrograms('s', [program(1)]);
      unsubscribe();
      expect(changes.map((c) => c.type)).toEqual(['clear']);
    });

    it('sends the next chunk while one is being written, but never runs further ahead', async () => {
      const waiting: Array<{ index: number; done: () => void }> = [];
      const invoke = guideDesktop((cmd, args) => {
        if (cmd === 'bulk_replace_programs_commit') return counts(4);
        return new Promise((resolve) => waiting.push({ index: args.index as number, done: () => resolve(null) }));
      });
      const replaced = replacePrograms('s', [program(1), program(2), program(3), program(4)], 1);
      const sentChunks = () => invoke.mock.calls.filter(([cmd]) => cmd === 'bulk_replace_programs_chunk').length;
      await vi.waitFor(() => expect(sentChunks()).toBe(2));
      await new Promise((r) => setTimeout(r, 10));
      expect(sentChunks()).toBe(2);
      for (let answered = 0; answered < 4; answered++) {
        await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(answered));
        waiting[answered].done();
      }
      await replaced;
      expect(waiting.map((w) => w.index)).toEqual([0, 1, 2, 3]);
    });

    it.each([
      ['a chunk', 'bulk_replace_programs_chunk'],
      ['the commit', 'bulk_replace_programs_commit'],
    ])('gives the replace up when %s fails, passes the error on and announces nothing', async (_, failing) => {
      const error = 'Bulk replace programs failed: the write was rolled back: chunk 1 failed: disk I/O error';
      const invoke = guideDesktop((cmd, args) =>
        cmd === failing && (cmd !== 'bulk_replace_programs_chunk' || args.index === 1) ? Promise.reject(error) : Promise.resolve(null),
      );
      const changes: DbChange[] = [];
      const unsubscribe = dbEvents.subscribe((change) => changes.push(change));
      await expect(replacePrograms('s', [program(1), program(2), program(3)], 1)).rejects.toBe(error);
      unsubscribe();
      const commands = invoke.mock.calls.map(([cmd]) => cmd);
      expect(commands.at(-1)).toBe('bulk_replace_programs_abort');
      expect(invoke.mock.calls.at(-1)?.[1]).toEqual({ replaceId: 7 });
      if (failing === 'bulk_replace_programs_chunk') expect(commands).not.toContain('bulk_replace_programs_commit');
      expect(changes).toEqual([]);
    });
  });

  it.each([
    ['a chunk', 'bulk_upsert_channels_chunk'],
    ['the commit', 'bulk_upsert_channels_commit'],
  ])('gives the channel upsert up when %s fails and passes the error on', async (_, failing) => {
    const error = 'Bulk upsert channels failed: the write was rolled back: chunk 1 failed: disk I/O error';
    const invoke = installDesktop((cmd, args) => {
      if (cmd === 'bulk_upsert_channels_begin') return Promise.resolve({ writeId: 4, columns: ['stream_id', 'source_id', 'name'] });
      return cmd === failing && (cmd !== 'bulk_upsert_channels_chunk' || args.index === 1) ? Promise.reject(error) : Promise.resolve(null);
    });
    const channels = [1, 2, 3].map((n) => ({ stream_id: `s_${n}`, source_id: 's', name: `C${n}` }));
    await expect(upsertChannels(channels, 1)).rejects.toBe(error);
    const commands = invoke.mock.calls.map(([cmd]) => cmd);
    expect(invoke.mock.calls.at(-1)).toEqual(['bulk_upsert_channels_abort', { writeId: 4 }]);
    if (failing === 'bulk_upsert_channels_chunk') expect(commands).not.toContain('bulk_upsert_channels_commit');
  });

  it("passes the desktop's error text on as it came, and announces nothing", async () => {
    installDesktop(() => Promise.reject('Bulk replace programs failed: database is locked'));
    const changes: DbChange[] = [];
    const unsubscribe = dbEvents.subscribe((change) => changes.push(change));
    const program = { id: 'p1', stream_id: 's_1', title: 'T', start: 'a', end: 'b', source_id: 's' };
    await expect(replacePrograms('s', [program])).rejects.toBe('Bulk replace programs failed: database is locked');
    await expect(upsertChannels([{ stream_id: 'x', source_id: 's', name: 'X' }])).rejects.toBe(
      'Bulk replace programs failed: database is locked',
    );
    unsubscribe();
    expect(changes).toEqual([]);
  });

  it('sends a source-metadata update with its text fields as text and without the fields that have no value', async () => {
    const invoke = installDesktop(() => Promise.resolve(null));
    await updateSourceMeta({
      source_id: 's',
      last_synced: '2026-12-18T00:00:00.000Z',
      expiry_date: 1893456000,
      active_cons: 0,
      max_connections: null,
      channel_count: 12,
      epg_url: undefined,
    });
    expect(invoke.mock.calls[0]).toEqual([
      'update_source_meta',
      { meta: { source_id: 's', last_synced: '2026-12-18T00:00:00.000Z', expiry_date: '1893456000', active_cons: '0', channel_count: 12 } },
    ]);
  });
});
