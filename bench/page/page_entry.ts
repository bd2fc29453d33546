// What the page-side bulk benchmark runs inside the interface's page: rows
// shaped like those of a large provider, and the interface's own client of
// the bulk commands timed from the call to its answer.
import {
  CHANNEL_CHUNK_ROWS,
  CHANNEL_VALUES,
  PROGRAM_CHUNK_ROWS,
  positionalRows,
  type ColumnValues,
  replacePrograms,
  upsertCategories,
  upsertChannels,
  type BulkCategoryRow,
  type BulkChannelRow,
  type BulkProgramRow,
} from '../../ui/src/data/nativeBulkOps';

const SOURCE = 'src1';
const CATEGORIES = 500;
const PROGRAMMES_PER_HOUR = 1;

const WORDS = (
  'news sport movies kids music world live local city national premier classic gold family nature science ' +
  'history comedy drama action cinema series documentary travel food style business weather league cup ' +
  'championship highlights morning evening night weekend special report magazine quiz talk show story island ' +
  'journey secrets mysteries legends heroes kitchen garden house market river mountain ocean desert forest'
).split(' ');
const COUNTRIES = ['UK', 'US', 'DE', 'FR', 'IT', 'ES', 'NL', 'PL', 'PT', 'TR', 'AR', 'IN'];

// A fixed sequence, so that every run sends the same text.
function randomSource(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function words(random: () => number, count: number): string {
  const out: string[] = [];
  for (let i = 0; i < count; i++) out.push(WORDS[Math.floor(random() * WORDS.length)]);
  return out.join(' ');
}

function capitalised(text: string): string {
  return text.replace(/\b\w/g, (c) => c.toUpperCase());
}

function sentenceOfLength(random: () => number, length: number): string {
  let text = '';
  while (text.length < length) text += (text ? ' ' : '') + words(random, 8) + '.';
  return capitalised(text.slice(0, length - 1)) + '.';
}

// Rows as a sync holds them after parsing its provider's answer: flat
// strings, not the rope strings that building them here leaves behind
// (which JSON.stringify would have to flatten first).
function asParsed<T>(rows: T[]): T[] {
  return JSON.parse(JSON.stringify(rows)) as T[];
}

export function makeCategories(): BulkCategoryRow[] {
  const random = randomSource(1);
  const rows: BulkCategoryRow[] = [];
  for (let i = 0; i < CATEGORIES; i++) {
    const country = COUNTRIES[i % COUNTRIES.length];
    rows.push({
      category_id: String(1000 + i),
      source_id: SOURCE,
      category_name: `${country} | ${capitalised(words(random, 2))}`,
      parent_id: 0,
    });
  }
  return asParsed(rows);
}

export function makeChannels(count: number): BulkChannelRow[] {
  const random = randomSource(2);
  const rows: BulkChannelRow[] = [];
  for (let i = 0; i < count; i++) {
    const country = COUNTRIES[i % COUNTRIES.length];
    const name = `${country}: ${capitalised(words(random, 2))} ${1 + (i % 9)} HD`;
    const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, '');
    rows.push({
      stream_id: `${SOURCE}_${100000 + i}`,
      source_id: SOURCE,
      name,
      category_ids: [String(1000 + (i % CATEGORIES))],
      channel_num: i + 1,
      stream_type: 'live',
      stream_icon: `https://logos.provider-cdn.example/picons/${country.toLowerCase()}/${slug}.png`,
      epg_channel_id: `${slug}.${country.toLowerCase()}`,
      added: String(1700000000 + i * 37),
      custom_sid: '',
      tv_archive: i % 4 === 0 ? 1 : 0,
      direct_source: '',
      direct_url: `http://line.provider.example:8080/live/user123/pass456/${100000 + i}.ts`,
      provider_order: i,
      tv_archive_duration: i % 4 === 0 ? 7 : 0,
      xtream_stream_id: String(100000 + i),
    });
  }
  return asParsed(rows);
}

// A week-long guide cut to `count` programmes, spread over the channels.
export function makePrograms(count: number, channels: number): BulkProgramRow[] {
  const random = randomSource(3);
  const rows: BulkProgramRow[] = [];
  const first = Date.UTC(2026, 0, 5, 0, 0, 0);
  const hour = 3_600_000;
  for (let i = 0; i < count; i++) {
    const channel = i % channels;
    const slot = Math.floor(i / channels);
    const start = first + (slot * hour) / PROGRAMMES_PER_HOUR;
    rows.push({
      id: `${SOURCE}_${100000 + channel}_${start / 1000}`,
      stream_id: `${SOURCE}_${100000 + channel}`,
      title: sentenceOfLength(random, 30).slice(0, -1),
      ...(i % 3 === 0 ? { subtitle: `Season ${1 + (i % 7)}, Episode ${1 + (i % 24)}` } : {}),
      description: sentenceOfLength(random, 200),
      start: new Date(start).toISOString(),
      end: new Date(start + hour / PROGRAMMES_PER_HOUR).toISOString(),
      source_id: SOURCE,
    });
  }
  return asParsed(rows);
}

export interface Timing {
  rows: number;
  /** From the call of the interface's bulk client to its answer, in ms. */
  totalMs: number;
  /** What the desktop's writers report they took, in ms. */
  writeMs: number;
  /** The client's records and the request frame's JSON text, as the bridge's transport makes it, in ms. */
  stringifyMs: number;
  frameBytes: number;
  inserted: number;
}

// The client's records and the transport's one JSON text of the whole
// request; made once more here, apart, to see their share of the call.
function frameText(cmd: string, args: () => Record<string, unknown>): { ms: number; bytes: number } {
  const started = performance.now();
  const text = JSON.stringify({ id: 1, cmd, args: args() });
  const ms = performance.now() - started;
  return { ms, bytes: new TextEncoder().encode(text).length };
}

let channels: BulkChannelRow[] = [];
let categories: BulkCategoryRow[] = [];
let programs: BulkProgramRow[] = [];

export function prepare(kind: 'channels' | 'programs', count: number, channelCount: number): void {
  if (kind === 'channels') {
    categories = makeCategories();
    channels = makeChannels(count);
  } else {
    programs = makePrograms(count, channelCount);
  }
}

// The columns of the positional rows, as the desktop answers them when a
// write in chunks begins.
const CHANNEL_COLUMNS = [
  'stream_id', 'source_id', 'category_ids', 'name', 'channel_num', 'is_favorite', 'enabled', 'stream_type',
  'stream_icon', 'epg_channel_id', 'added', 'custom_sid', 'tv_archive', 'direct_source', 'direct_url', 'xmltv_id',
  'series_no', 'live', 'provider_order', 'is_adult', 'tv_archive_duration', 'xtream_stream_id', 'catchup_type',
  'catchup_source', 'catchup_days',
];
const PROGRAM_COLUMNS = ['id', 'stream_id', 'title', 'subtitle', 'description', 'start', 'end', 'source_id'];

// The client's chunks of a write, each as its positional rows and the frame
// text of its call, as the transport makes them.
function chunkFrames(
  cmd: string,
  records: readonly object[],
  columns: readonly string[],
  chunkRows: number,
  values: ColumnValues = {},
): { ms: number; bytes: number } {
  let ms = 0;
  let bytes = 0;
  const positional = positionalRows(columns, values);
  for (let start = 0, index = 0; start < records.length; start += chunkRows, index++) {
    const frame = frameText(cmd, () => ({
      writeId: 1,
      index,
      rows: records.slice(start, start + chunkRows).map(positional),
    }));
    ms += frame.ms;
    bytes += frame.bytes;
  }
  return { ms, bytes };
}

export async function runChannels(chunkRows = CHANNEL_CHUNK_ROWS): Promise<Timing> {
  const started = performance.now();
  const categoriesWritten = await upsertCategories(categories);
  const channelsWritten = await upsertChannels(channels, chunkRows);
  const totalMs = performance.now() - started;
  // Measured apart, on the rows as the client sends them.
  const frame = chunkFrames('bulk_upsert_channels_chunk', channels, CHANNEL_COLUMNS, chunkRows, CHANNEL_VALUES);
  return {
    rows: channels.length,
    totalMs,
    writeMs: categoriesWritten.duration_ms + channelsWritten.duration_ms,
    stringifyMs: frame.ms,
    frameBytes: frame.bytes,
    inserted: channelsWritten.inserted,
  };
}

export async function runPrograms(chunkRows = PROGRAM_CHUNK_ROWS): Promise<Timing> {
  const started = performance.now();
  const written = await replacePrograms(SOURCE, programs, chunkRows);
  const totalMs = performance.now() - started;
  const frame = chunkFrames('bulk_replace_programs_chunk', programs, PROGRAM_COLUMNS, chunkRows);
  return {
    rows: programs.length,
    totalMs,
    writeMs: written.duration_ms,
    stringifyMs: frame.ms,
    frameBytes: frame.bytes,
    inserted: written.inserted,
  };
}
