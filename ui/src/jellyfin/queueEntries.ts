// The play queue handed over by the Jellyfin client, as its dialog shows it:
// names looked up on the server for entries that came without them, the
// title and subtitle of each entry, and its poster. The access key goes in
// the `X-Emby-Token` header only, never in an address, and only to the
// saved server.
import { episodeLine } from './items';
import { serverBase } from './login';

/** At most this many entries are looked up in one request. */
export const QUEUE_LOOKUP_LIMIT = 100;

export interface QueueEntry {
  id: string;
  rawId?: string;
  name?: string;
  type?: string;
  indexNumber?: number;
  parentIndexNumber?: number;
  seriesName?: string;
}

export interface LookedUpEntry {
  name?: string;
  type?: string;
  indexNumber?: number;
  parentIndexNumber?: number;
  seriesName?: string;
}

const text = (value: unknown): string | undefined => (typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined);
const whole = (value: unknown): number | undefined => (typeof value === 'number' && Number.isInteger(value) ? value : undefined);
export const queueKey = (id: string) => id.replace(/-/g, '');

/** The queue's entries as handed over; anything that is not one is dropped. */
export function queueEntriesOf(queue: unknown): QueueEntry[] {
  if (!Array.isArray(queue)) return [];
  return queue.flatMap((raw) => {
    if (typeof raw !== 'object' || raw === null) return [];
    const entry = raw as Record<string, unknown>;
    const id = text(entry.id);
    if (id === undefined) return [];
    return [{
      id,
      rawId: text(entry.rawId),
      name: text(entry.name),
      type: text(entry.type),
      indexNumber: whole(entry.indexNumber),
      parentIndexNumber: whole(entry.parentIndexNumber),
      seriesName: text(entry.seriesName),
    }];
  });
}

/** The entries worth a look-up: those with neither a name nor an episode number, at most 100. */
export function entriesToLookUp(entries: readonly QueueEntry[]): QueueEntry[] {
  return entries.filter((e) => e.name === undefined && e.indexNumber === undefined).slice(0, QUEUE_LOOKUP_LIMIT);
}

/** The look-up request's address: the user's items by id, with series information. */
export function lookupUrl(server: string, userId: string, entries: readonly QueueEntry[]): string {
  const ids = entries.map((e) => encodeURIComponent(e.rawId ?? e.id)).join(',');
  return `${serverBase(server)}/Users/${encodeURIComponent(userId)}/Items?Ids=${ids}&Fields=SeriesInfo`;
}

/** The look-up's answer keyed by id without hyphens. */
export function lookedUpEntries(body: unknown): Map<string, LookedUpEntry> {
  const found = new Map<string, LookedUpEntry>();
  const items = (body as { Items?: unknown } | null)?.Items;
  if (!Array.isArray(items)) return found;
  for (const raw of items) {
    const item = raw as Record<string, unknown>;
    const id = text(item?.Id);
    if (id === undefined) continue;
    found.set(queueKey(id), {
      name: text(item.Name),
      type: text(item.Type),
      indexNumber: whole(item.IndexNumber),
      parentIndexNumber: whole(item.ParentIndexNumber),
      seriesName: text(item.SeriesName),
    });
  }
  return found;
}

/** An entry with what the look-up learnt laid under what it came with. */
export function mergedEntry(entry: QueueEntry, looked: LookedUpEntry | undefined): QueueEntry {
  if (looked === undefined) return entry;
  return {
    ...entry,
    name: entry.name ?? looked.name,
    type: entry.type ?? looked.type,
    indexNumber: entry.indexNumber ?? looked.indexNumber,
    parentIndexNumber: entry.parentIndexNumber ?? looked.parentIndexNumber,
    seriesName: entry.seriesName ?? looked.seriesName,
  };
}

const episodeMark = (entry: QueueEntry) => episodeLine(entry.parentIndexNumber, entry.indexNumber, undefined);

/** Its name, else its episode mark, else its series name, else the loading text. */
export function queueEntryTitle(entry: QueueEntry, loadingText: string): string {
  return entry.name ?? episodeMark(entry) ?? entry.seriesName ?? loadingText;
}

/** The series name (else the type word when there is no episode number) and the episode mark, joined by " · ". */
export function queueEntrySubtitle(entry: QueueEntry): string {
  const lead = entry.seriesName ?? (entry.indexNumber === undefined ? entry.type : undefined);
  return [lead, episodeMark(entry)].filter((part): part is string => part !== undefined).join(' · ');
}

/** The entry's primary image, 300 px wide; the server serves it without the key. */
export function queuePosterUrl(server: string, entry: QueueEntry): string {
  return `${serverBase(server)}/Items/${encodeURIComponent(entry.rawId ?? entry.id)}/Images/Primary?maxWidth=300`;
}
