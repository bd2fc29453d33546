// The guide's programmes in memory: per channel, the rows of the window last
// read for it. The grid asks for the channels it wants, in order of need (the
// rows on screen, then those the scroll is heading to, then those behind);
// one read runs at a time and the next one is chosen from the latest wish
// when it ends, so a fast scroll never queues reads of rows already gone.
// A channel read for another window, or before the programmes changed, keeps
// its rows on screen until the new ones are there. The store outlives the
// grid, so a guide shown again draws what it had at once and reads behind.
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { dbEvents } from '../data/events';
import { LIVE_QUERY_DELAY_MS } from '../data/useDbQuery';
import { keepUnchangedLists, type ProgramMap, type ProgramRow, readPrograms, toTimeMs } from '../epg';

export interface ProgramWindow {
  start: string;
  end: string;
}

type Read = (streamIds: readonly string[], window: ProgramWindow) => Promise<ProgramRow[]>;

interface Entry {
  rows: readonly ProgramRow[];
  /** The window the rows were read for. */
  window: string;
  /** The generation of the library's programmes they were read in. */
  generation: number;
}

/** The first read: about a screen of rows, so what shows comes first. */
export const FIRST_READ_IDS = 40;
/** Later reads, ahead and behind. */
export const READ_IDS = 100;
/** Channels kept; those the grid wants are never dropped. */
export const KEPT_CHANNELS = 4_000;

const windowKey = (window: ProgramWindow) => `${window.start}/${window.end}`;

export class ProgramWindowStore {
  private entries = new Map<string, Entry>();
  private snapshot: ProgramMap = new Map();
  private wanted: readonly string[] = [];
  private window: ProgramWindow | null = null;
  private generation = 0;
  private reading = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly read: Read = (ids, window) => readPrograms(ids, window)) {}

  /** The rows of every channel held, by stream id; a new map after each change. */
  readonly programs = (): ProgramMap => this.snapshot;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The channels wanted now, most needed first, over this window. */
  want(streamIds: readonly string[], window: ProgramWindow): void {
    this.wanted = streamIds;
    this.window = window;
    this.pump();
  }

  /** The library's programmes changed: everything held is read again when wanted, and shown until then. */
  invalidate(): void {
    this.markStale();
    this.pump();
  }

  /** As invalidate, leaving the reading to the next wish. */
  markStale(): void {
    this.generation += 1;
  }

  /** Whether a read is running (for tests and the benchmark's settle). */
  get busy(): boolean {
    return this.reading;
  }

  private fresh(id: string, key: string): boolean {
    const entry = this.entries.get(id);
    return entry !== undefined && entry.window === key && entry.generation === this.generation;
  }

  /** The next ids to read: the first wanted ones not fresh, fewer while nothing of the window is held yet. */
  private nextBatch(): string[] {
    if (this.window === null) return [];
    const key = windowKey(this.window);
    const missing = this.wanted.filter((id) => !this.fresh(id, key));
    const onScreenFirst = missing.length > 0 && missing[0] === this.wanted[0];
    return missing.slice(0, onScreenFirst ? FIRST_READ_IDS : READ_IDS);
  }

  private pump(): void {
    if (this.reading) return;
    const batch = this.nextBatch();
    if (batch.length === 0 || this.window === null) return;
    const window = this.window;
    const generation = this.generation;
    this.reading = true;
    this.read(batch, window).then(
      (rows) => {
        this.reading = false;
        this.take(batch, rows, windowKey(window), generation);
        this.pump();
      },
      () => {
        // What is held stays shown; the next wish or change tries again.
        this.reading = false;
      },
    );
  }

  private take(batch: readonly string[], rows: readonly ProgramRow[], key: string, generation: number): void {
    const read: ProgramMap = new Map(batch.map((id) => [id, []]));
    for (const row of rows) read.get(row.stream_id)?.push(row);
    for (const list of read.values()) list.sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
    // A channel whose rows did not change keeps its list, so its lane is not drawn again.
    keepUnchangedLists(read, this.snapshot, batch);
    const next = new Map(this.snapshot);
    for (const [id, list] of read) {
      // Set afresh, so the map's order is the order of last reading and the oldest go first.
      this.entries.delete(id);
      this.entries.set(id, { rows: list, window: key, generation });
      next.set(id, list);
    }
    this.trim(next);
    this.snapshot = next;
    for (const listener of this.listeners) listener();
  }

  /** Drops the channels held longest that are not wanted, down to the limit. */
  private trim(map: ProgramMap): void {
    if (this.entries.size <= KEPT_CHANNELS) return;
    const wanted = new Set(this.wanted);
    for (const id of this.entries.keys()) {
      if (this.entries.size <= KEPT_CHANNELS) return;
      if (wanted.has(id)) continue;
      this.entries.delete(id);
      map.delete(id);
    }
  }
}

let shared: ProgramWindowStore | null = null;

/** The page's one store of guide programmes, re-read (and shown meanwhile) after the programmes table changes. */
export function guideProgramStore(): ProgramWindowStore {
  if (shared === null) {
    const store = new ProgramWindowStore();
    let timer: ReturnType<typeof setTimeout> | undefined;
    dbEvents.subscribe('programs', () => {
      clearTimeout(timer);
      timer = setTimeout(() => store.invalidate(), LIVE_QUERY_DELAY_MS);
    });
    shared = store;
  }
  return shared;
}

/** Starts the page's store afresh (tests do, between cases). */
export function resetGuideProgramStore(): void {
  shared = null;
}

const toIso = (time: Date | number) => new Date(toTimeMs(time)).toISOString();

/**
 * The programmes of the guide's channels over the load window, from the
 * page's store: the wanted ids most needed first. A grid that appears reads
 * everything it shows again behind what the store already draws.
 */
export function useGuidePrograms(streamIds: readonly string[], start: Date, end: Date, skip: boolean): ProgramMap {
  const store = guideProgramStore();
  const programs = useSyncExternalStore(store.subscribe, store.programs);
  useEffect(() => store.markStale(), [store]);
  const key = streamIds.join('\u0000');
  const startIso = toIso(start);
  const endIso = toIso(end);
  const window = useMemo(() => ({ start: startIso, end: endIso }), [startIso, endIso]);
  useEffect(() => {
    if (!skip) store.want(streamIds, window);
    // The key stands for the ids.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, key, window, skip]);
  return programs;
}
