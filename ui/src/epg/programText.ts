// What the guide makes of stored programme rows: their descriptions, their
// times and the programme on air.

const COMPRESSED_PREFIX = 'COMPRESSED:';

async function inflateBase64(encoded: string): Promise<string> {
  const bytes = Uint8Array.from(atob(encoded), (ch) => ch.charCodeAt(0));
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new TextDecoder('utf-8', { fatal: true }).decode(await new Response(stream).arrayBuffer());
}

/**
 * A stored description as text: null when empty; a "COMPRESSED:" text is the
 * base64 of a zlib stream and comes back inflated (as given when that fails).
 * Asynchronous because the page inflates through the platform's stream
 * decompressor.
 */
export async function decodeDescription(description: string | null | undefined): Promise<string | null> {
  if (typeof description !== 'string' || description === '') return null;
  if (!description.startsWith(COMPRESSED_PREFIX)) return description;
  try {
    return await inflateBase64(description.slice(COMPRESSED_PREFIX.length));
  } catch {
    return description;
  }
}

/** Milliseconds since the epoch of a date or a date text; NaN when absent or invalid. */
export function toTimeMs(value: Date | string | number | null | undefined): number {
  if (value === null || value === undefined || value === '') return Number.NaN;
  if (value instanceof Date) return value.getTime();
  if (typeof value === 'number') return Number.isFinite(value) ? value : Number.NaN;
  return Date.parse(value);
}

export interface TimedRow {
  start?: string | null;
  end?: string | null;
}

/**
 * The row on air at `at`: valid start and end, start at or before it, end
 * after it; of several, the latest start (the first such row on ties).
 */
export function pickCurrentProgram<T extends TimedRow>(rows: readonly T[], at: Date | number = Date.now()): T | null {
  const now = toTimeMs(at);
  let best: T | null = null;
  let bestStart = -Infinity;
  for (const row of rows) {
    const start = toTimeMs(row.start);
    const end = toTimeMs(row.end);
    if (Number.isNaN(start) || Number.isNaN(end) || start > now || end <= now) continue;
    if (start > bestStart) {
      best = row;
      bestStart = start;
    }
  }
  return best;
}

