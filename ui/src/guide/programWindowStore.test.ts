// The guide's programme store with a scripted reader: one read at a time from
// the latest wish, rows kept on screen while they are read again (another
// window, changed programmes, a failed read), and the limit of channels held.
import { describe, expect, it } from 'vitest';
import type { ProgramRow } from '../epg/programQueries';
import { FIRST_READ_IDS, KEPT_CHANNELS, ProgramWindowStore, READ_IDS, type ProgramWindow } from './programWindowStore';

const W1: ProgramWindow = { start: '2026-01-01T10:00:00.000Z', end: '2026-01-01T16:00:00.000Z' };
const W2: ProgramWindow = { start: '2026-01-01T11:00:00.000Z', end: '2026-01-01T17:00:00.000Z' };
const ids = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `c${from + i}`);

const row = (streamId: string, window: ProgramWindow, title = 'Show'): ProgramRow => ({
  id: `${streamId}@${window.start}`, stream_id: streamId, title, subtitle: null, description: null,
  start: window.start, end: window.end, raw_start: null, source_id: 's', is_custom: 0,
});

/** A reader whose reads wait until the test answers them. */
function scriptedReader() {
  const reads: { ids: readonly string[]; window: ProgramWindow; answer(rows?: ProgramRow[]): Promise<void>; fail(): Promise<void> }[] = [];
  const read = (streamIds: readonly string[], window: ProgramWindow) => new Promise<ProgramRow[]>((resolve, reject) => {
    const settle = async (step: () => void) => {
      step();
      await new Promise((r) => setTimeout(r, 0));
    };
    reads.push({
      ids: streamIds,
      window,
      answer: (rows) => settle(() => resolve(rows ?? streamIds.map((id) => row(id, window)))),
      fail: () => settle(() => reject(new Error('database is locked'))),
    });
  });
  return { reads, read };
}

describe('ProgramWindowStore', () => {
  it('reads the rows on screen first, then ahead, one read at a time from the latest wish', async () => {
    const { reads, read } = scriptedReader();
    const store = new ProgramWindowStore(read);
    store.want(ids(0, 400), W1);
    expect(reads.map((r) => r.ids)).toEqual([ids(0, FIRST_READ_IDS)]);
    // The list moved on twice while the first read ran: only the latest place is read next.
    store.want(ids(100, 500), W1);
    store.want(ids(300, 700), W1);
    expect(reads).toHaveLength(1);
    await reads[0].answer();
    expect(reads[1].ids).toEqual(ids(300, 300 + FIRST_READ_IDS));
    await reads[1].answer();
    expect(reads[2].ids).toEqual(ids(300 + FIRST_READ_IDS, 300 + FIRST_READ_IDS + READ_IDS));
    await reads[2].answer();
    expect(reads[3].ids).toEqual(ids(300 + FIRST_READ_IDS + READ_IDS, 300 + FIRST_READ_IDS + 2 * READ_IDS));
    // What was read is not read again; the wish's rest is.
    store.want(ids(0, 100), W1);
    await reads[3].answer();
    expect(reads[4].ids).toEqual(ids(FIRST_READ_IDS, 100));
    await reads[4].answer();
    expect(reads).toHaveLength(5);
    expect(store.programs().get('c0')).toEqual([row('c0', W1)]);
    expect(store.programs().get('c350')).toEqual([row('c350', W1)]);
    expect(store.busy).toBe(false);
  });

  it('keeps the rows of an earlier window, or of programmes since changed, until the new ones are read', async () => {
    const { reads, read } = scriptedReader();
    const store = new ProgramWindowStore(read);
    let changes = 0;
    store.subscribe(() => changes++);
    store.want(ids(0, 10), W1);
    await reads[0].answer();
    const first = store.programs().get('c1');
    expect(changes).toBe(1);

    // The next hour: the lanes still have their rows while the new window is read.
    store.want(ids(0, 10), W2);
    expect(reads[1].window).toEqual(W2);
    expect(store.programs().get('c1')).toBe(first);
    await reads[1].answer();
    expect(store.programs().get('c1')).toEqual([row('c1', W2)]);

    // Programmes changed: read again, and a channel whose rows are the same keeps its very list.
    const kept = store.programs().get('c1');
    store.invalidate();
    expect(reads[2].ids).toEqual(ids(0, 10));
    expect(store.programs().get('c1')).toBe(kept);
    await reads[2].answer([...ids(0, 10).filter((id) => id !== 'c2').map((id) => row(id, W2)), row('c2', W2, 'Changed')]);
    expect(store.programs().get('c1')).toBe(kept);
    expect(store.programs().get('c2')?.[0].title).toBe('Changed');

    // A channel with nothing in the window: an empty list, which the lane shows as "no EPG data".
    store.want(['c1', 'empty'], W1);
    await reads[3].answer([row('c1', W1)]);
    expect(store.programs().get('empty')).toEqual([]);
  });

  it('keeps what it holds when a read fails, and tries again at the next wish', async () => {
    const { reads, read } = scriptedReader();
    const store = new ProgramWindowStore(read);
    store.want(ids(0, 5), W1);
    await reads[0].answer();
    store.want(ids(0, 5), W2);
    await reads[1].fail();
    expect(store.programs().get('c0')).toEqual([row('c0', W1)]);
    expect(store.busy).toBe(false);
    store.want(ids(0, 5), W2);
    expect(reads[2].ids).toEqual(ids(0, 5));
  });

  it('drops the channels read longest ago beyond its limit, never the wanted ones', async () => {
    const { reads, read } = scriptedReader();
    const store = new ProgramWindowStore(read);
    const all = ids(0, KEPT_CHANNELS + 100);
    // Everything read, in batches, wished one part after the other.
    for (let from = 0; from < all.length; from += READ_IDS) {
      store.want(all.slice(from, from + READ_IDS), W1);
      while (reads.some((r) => !('done' in r))) {
        const next = reads.find((r) => !('done' in r))!;
        Object.assign(next, { done: true });
        await next.answer();
      }
    }
    const held = store.programs();
    expect(held.size).toBe(KEPT_CHANNELS);
    expect(held.has('c0')).toBe(false);
    expect(held.has(all.at(-1)!)).toBe(true);
  });
});
