// Subtitle archives as the subtitle services send them: the entries named as
// subtitle files, and the text of one of them. The bytes come from the
// network, so every offset and size is checked against the buffer before it
// is read, and inflating stops at a cap instead of filling the memory with a
// crafted archive.
import { Inflate } from 'pako';
import { decodeSubtitleBytes } from './decode';

export const ZIP_ENTRY_CAP = 20 * 1024 * 1024;
export const ZIP_TOTAL_CAP = 50 * 1024 * 1024;
export const ARCHIVE_TOO_LARGE = 'Subtitle archive too large';

export interface ZipSubtitleEntry {
  fileName: string;
  compressionMethod: number;
  compressedSize: number;
  uncompressedSize: number;
  dataStart: number;
}

export type ZipExtractResult = { success: true; text: string } | { success: false; error: string };

const END_OF_DIRECTORY = 0x06054b50;
const DIRECTORY_RECORD = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const DATA_DESCRIPTOR = 0x08074b50;
const SUBTITLE_NAME = /\.(srt|vtt)$/i;

class TooLarge extends Error {}

function u16(bytes: Uint8Array, at: number): number {
  return bytes[at] | (bytes[at + 1] << 8);
}

function u32(bytes: Uint8Array, at: number): number {
  return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
}

/** The 32-bit signature at `at`, or 0 when fewer than four bytes remain. */
function signatureAt(bytes: Uint8Array, at: number): number {
  return at >= 0 && at + 4 <= bytes.length ? u32(bytes, at) : 0;
}

function nameOf(bytes: Uint8Array, at: number, length: number): string {
  return new TextDecoder().decode(bytes.subarray(at, at + length));
}

function findEndOfDirectory(bytes: Uint8Array): number {
  const lowest = Math.max(0, bytes.length - 65557);
  for (let at = bytes.length - 22; at >= lowest; at -= 1) {
    if (signatureAt(bytes, at) === END_OF_DIRECTORY) return at;
  }
  return -1;
}

function directoryEntries(bytes: Uint8Array): ZipSubtitleEntry[] {
  const end = findEndOfDirectory(bytes);
  if (end < 0) return [];
  const size = u32(bytes, end + 12);
  const start = u32(bytes, end + 16);
  const stop = Math.min(start + size, bytes.length);
  const entries: ZipSubtitleEntry[] = [];
  let at = start;
  while (at + 46 <= stop && signatureAt(bytes, at) === DIRECTORY_RECORD) {
    const nameLength = u16(bytes, at + 28);
    const extraLength = u16(bytes, at + 30);
    const commentLength = u16(bytes, at + 32);
    if (at + 46 + nameLength > bytes.length) break;
    const localOffset = u32(bytes, at + 42);
    let dataStart = localOffset + 30 + nameLength + extraLength;
    if (localOffset + 30 <= bytes.length && signatureAt(bytes, localOffset) === LOCAL_HEADER) {
      dataStart = localOffset + 30 + u16(bytes, localOffset + 26) + u16(bytes, localOffset + 28);
    }
    entries.push({
      fileName: nameOf(bytes, at + 46, nameLength),
      compressionMethod: u16(bytes, at + 10),
      compressedSize: u32(bytes, at + 20),
      uncompressedSize: u32(bytes, at + 24),
      dataStart,
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

function nextHeader(bytes: Uint8Array, from: number): number {
  for (let at = from; at + 4 <= bytes.length; at += 1) {
    const signature = u32(bytes, at);
    if (signature === LOCAL_HEADER || signature === DIRECTORY_RECORD) return at;
  }
  return bytes.length;
}

// For an archive whose central directory is missing or names no subtitle:
// the local headers, in the order they stand.
function scannedEntries(bytes: Uint8Array): ZipSubtitleEntry[] {
  const entries: ZipSubtitleEntry[] = [];
  let at = 0;
  while (at + 30 <= bytes.length) {
    if (u32(bytes, at) !== LOCAL_HEADER) {
      at += 1;
      continue;
    }
    const nameLength = u16(bytes, at + 26);
    const dataStart = at + 30 + nameLength + u16(bytes, at + 28);
    if (dataStart > bytes.length) break;
    let compressedSize = u32(bytes, at + 18);
    let uncompressedSize = u32(bytes, at + 22);
    if (compressedSize === 0) {
      // Sizes in a trailing data descriptor: the data runs up to the next header.
      compressedSize = nextHeader(bytes, dataStart) - dataStart;
      if (uncompressedSize === 0) uncompressedSize = compressedSize;
    }
    entries.push({
      fileName: nameOf(bytes, at + 30, nameLength),
      compressionMethod: u16(bytes, at + 8),
      compressedSize,
      uncompressedSize,
      dataStart,
    });
    at = Math.max(dataStart + compressedSize, at + 1);
  }
  return entries;
}

// An entry is kept only when its data lies inside the archive.
function fits(bytes: Uint8Array, entry: ZipSubtitleEntry): boolean {
  return entry.dataStart <= bytes.length && entry.dataStart + entry.compressedSize <= bytes.length;
}

/** The subtitle entries (".srt", ".vtt", any case) of an archive; none for bytes that are no archive. */
export function listZipSubtitleEntries(bytes: Uint8Array): ZipSubtitleEntry[] {
  const keep = (entries: ZipSubtitleEntry[]) => entries.filter((entry) => SUBTITLE_NAME.test(entry.fileName) && fits(bytes, entry));
  const listed = keep(directoryEntries(bytes));
  return listed.length > 0 ? listed : keep(scannedEntries(bytes));
}

function entryData(bytes: Uint8Array, entry: ZipSubtitleEntry): Uint8Array {
  const start = Math.min(entry.dataStart, bytes.length);
  const end = entry.compressedSize === 0 ? bytes.length : Math.min(start + entry.compressedSize, bytes.length);
  let data = bytes.subarray(start, end);
  // A scanned entry's data ends with its descriptor when the descriptor is signed.
  if (data.length >= 16 && signatureAt(data, data.length - 16) === DATA_DESCRIPTOR) data = data.subarray(0, data.length - 16);
  return data;
}

function join(chunks: Uint8Array[], length: number): Uint8Array {
  const out = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

// pako calls onData for every filled output chunk; throwing there ends the
// inflate before the next chunk is made.
function inflateCapped(data: Uint8Array, cap: number, raw: boolean): Uint8Array | null {
  const inflator = new Inflate({ raw, chunkSize: 64 * 1024 });
  const chunks: Uint8Array[] = [];
  let length = 0;
  inflator.onData = (chunk: Uint8Array) => {
    length += chunk.length;
    if (length > cap) throw new TooLarge(ARCHIVE_TOO_LARGE);
    chunks.push(chunk);
  };
  inflator.onEnd = () => undefined;
  try {
    inflator.push(data, true);
  } catch (error) {
    if (error instanceof TooLarge) throw error;
    return null;
  }
  if (inflator.err !== 0) return null;
  return join(chunks, length);
}

async function streamInflateCapped(data: Uint8Array, cap: number): Promise<Uint8Array | null> {
  if (typeof DecompressionStream === 'undefined') return null;
  try {
    const stream = new Blob([data as BlobPart]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    const reader = stream.getReader();
    const chunks: Uint8Array[] = [];
    let length = 0;
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > cap) {
        void reader.cancel().catch(() => undefined);
        throw new TooLarge(ARCHIVE_TOO_LARGE);
      }
      chunks.push(value);
    }
    return join(chunks, length);
  } catch (error) {
    if (error instanceof TooLarge) throw error;
    return null;
  }
}

async function inflatedText(data: Uint8Array, cap: number): Promise<{ text: string; size: number } | null> {
  const attempts: (() => Promise<Uint8Array | null>)[] = [
    async () => inflateCapped(data, cap, true),
    () => streamInflateCapped(data, cap),
    async () => inflateCapped(data, cap, false),
  ];
  for (const attempt of attempts) {
    const bytes = await attempt();
    const text = bytes === null ? '' : decodeSubtitleBytes(bytes);
    if (bytes !== null && text !== '') return { text, size: bytes.length };
  }
  return null;
}

/**
 * The text of one entry, as a result: stored entries are decoded as they
 * are, deflated ones inflated (at most `cap` bytes) first. Other methods
 * and data that does not inflate give an error.
 */
export async function extractZipSubtitle(bytes: Uint8Array, entry: ZipSubtitleEntry, cap = ZIP_ENTRY_CAP): Promise<ZipExtractResult> {
  const answer = await extractSized(bytes, entry, Math.min(cap, ZIP_ENTRY_CAP));
  return 'error' in answer ? { success: false, error: answer.error } : { success: true, text: answer.text };
}

async function extractSized(bytes: Uint8Array, entry: ZipSubtitleEntry, cap: number): Promise<{ text: string; size: number } | { error: string }> {
  const data = entryData(bytes, entry);
  try {
    if (entry.compressionMethod === 0) {
      if (data.length > cap) return { error: ARCHIVE_TOO_LARGE };
      const text = decodeSubtitleBytes(data);
      return text === '' ? { error: 'Subtitle entry is empty' } : { text, size: data.length };
    }
    if (entry.compressionMethod === 8) {
      return (await inflatedText(data, cap)) ?? { error: 'Subtitle entry could not be inflated' };
    }
    return { error: `Unsupported compression method ${entry.compressionMethod}` };
  } catch (error) {
    if (error instanceof TooLarge) return { error: ARCHIVE_TOO_LARGE };
    throw error;
  }
}

/**
 * One downloaded archive: its subtitle entries, and their texts drawn from a
 * budget of `ZIP_TOTAL_CAP` bytes for the whole archive, so that many entries
 * just under the entry cap cannot add up to a bomb either.
 */
export function openSubtitleArchive(bytes: Uint8Array) {
  const entries = listZipSubtitleEntries(bytes);
  let left = ZIP_TOTAL_CAP;
  return {
    entries,
    async extract(entry: ZipSubtitleEntry): Promise<ZipExtractResult> {
      if (left <= 0) return { success: false, error: ARCHIVE_TOO_LARGE };
      const answer = await extractSized(bytes, entry, Math.min(ZIP_ENTRY_CAP, left));
      if ('error' in answer) return { success: false, error: answer.error };
      left -= answer.size;
      return { success: true, text: answer.text };
    },
  };
}
