import { afterEach, describe, expect, it, vi } from 'vitest';
import { dbEvents, type DbChange } from './events';
import { replacePrograms, updateSourceMeta, upsertCategories, upsertChannels } from './nativeBulkOps';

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
  it('sends channels keyed, with list columns as JSON text and unset flags as a new channel has them', async () => {
    const invoke = installDesktop(() => counts(3));
    const result = await upsertChannels([
      { stream_id: 's_1', source_id: 's', name: 'One', category_ids: ['7', '9'] },
      { stream_id: 's_2', source_id: 's', name: 'Two', category_ids: '["7"]', is_favorite: true, enabled: false, is_adult: 1 },
      { stream_id: 's_3', source_id: 's', name: 'Three', is_favorite: null, stream_icon: 'http://logo.example/3.png' },
    ]);
    expect(result).toEqual({ inserted: 3, updated: 0, deleted: 0, duration_ms: 12 });
    expect(invoke).toHaveBeenCalledTimes(1);
    const [cmd, args] = invoke.mock.calls[0];
    expect(cmd).toBe('bulk_upsert_channels');
    expect(JSON.parse(JSON.stringify(args))).toEqual({
      channels: [
        { stream_id: 's_1', source_id: 's', name: 'One', category_ids: '["7","9"]', is_favorite: false, enabled: true, is_adult: false },
        { stream_id: 's_2', source_id: 's', name: 'Two', category_ids: '["7"]', is_favorite: true, enabled: false, is_adult: 1 },
        {
          stream_id: 's_3',
          source_id: 's',
          name: 'Three',
          stream_icon: 'http://logo.example/3.png',
          is_favorite: false,
          enabled: true,
          is_adult: false,
        },
      ],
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

  it('replaces a guide and announces the clear, and the add only when rows were written', async () => {
    const program = { id: 'p1', stream_id: 's_1', title: 'T', start: '2026-01-05T00:00:00.000Z', end: '2026-01-05T01:00:00.000Z', source_id: 's' };
    const changes: DbChange[] = [];
    const unsubscribe = dbEvents.subscribe('programs', (change) => changes.push(change));
    let inserted = 1;
    const invoke = installDesktop(() => counts(inserted, 4));
    expect(await replacePrograms('s', [program])).toEqual({ inserted: 1, updated: 0, deleted: 4, duration_ms: 12 });
    expect(invoke.mock.calls[0]).toEqual(['bulk_replace_programs', { sourceId: 's', programs: [program] }]);
    expect(changes.map((c) => c.type)).toEqual(['clear', 'add']);
    inserted = 0;
    changes.length = 0;
    await replacePrograms('s', [program]);
    expect(changes.map((c) => c.type)).toEqual(['clear']);
    unsubscribe();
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
