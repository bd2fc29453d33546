// Small ZIP archives made by the tests, in the shapes subtitle services send:
// stored or deflated entries, sizes in the local header or in a trailing data
// descriptor, with or without the central directory.
import { deflateRaw } from 'pako';

export interface ZipEntrySpec {
  name: string;
  data: Uint8Array | string;
  method?: 0 | 8;
}

export interface ZipShape {
  /** Sizes after the data (local header sizes 0, general-purpose bit 3). */
  dataDescriptor?: boolean;
  centralDirectory?: boolean;
}

const bytesOf = (data: Uint8Array | string) => (typeof data === 'string' ? new TextEncoder().encode(data) : data);

class Writer {
  parts: number[] = [];
  u16(value: number) {
    this.parts.push(value & 0xff, (value >>> 8) & 0xff);
  }
  u32(value: number) {
    this.parts.push(value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, (value >>> 24) & 0xff);
  }
  bytes(bytes: Uint8Array) {
    for (const byte of bytes) this.parts.push(byte);
  }
  get length() {
    return this.parts.length;
  }
}

export function buildZip(entries: ZipEntrySpec[], shape: ZipShape = {}): Uint8Array {
  const { dataDescriptor = false, centralDirectory = true } = shape;
  const out = new Writer();
  const records: { name: Uint8Array; method: number; compressed: number; size: number; offset: number }[] = [];
  for (const entry of entries) {
    const raw = bytesOf(entry.data);
    const method = entry.method ?? 8;
    const data = method === 8 ? deflateRaw(raw) : raw;
    const name = new TextEncoder().encode(entry.name);
    const offset = out.length;
    out.u32(0x04034b50);
    out.u16(20);
    out.u16(dataDescriptor ? 0x0008 : 0);
    out.u16(method);
    out.u32(0);
    out.u32(0);
    out.u32(dataDescriptor ? 0 : data.length);
    out.u32(dataDescriptor ? 0 : raw.length);
    out.u16(name.length);
    out.u16(0);
    out.bytes(name);
    out.bytes(data);
    if (dataDescriptor) {
      out.u32(0x08074b50);
      out.u32(0);
      out.u32(data.length);
      out.u32(raw.length);
    }
    records.push({ name, method, compressed: data.length, size: raw.length, offset });
  }
  if (!centralDirectory) return Uint8Array.from(out.parts);
  const start = out.length;
  for (const record of records) {
    out.u32(0x02014b50);
    out.u16(20);
    out.u16(20);
    out.u16(dataDescriptor ? 0x0008 : 0);
    out.u16(record.method);
    out.u32(0);
    out.u32(0);
    out.u32(record.compressed);
    out.u32(record.size);
    out.u16(record.name.length);
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.u32(0);
    out.u32(record.offset);
    out.bytes(record.name);
  }
  const size = out.length - start;
  out.u32(0x06054b50);
  out.u16(0);
  out.u16(0);
  out.u16(records.length);
  out.u16(records.length);
  out.u32(size);
  out.u32(start);
  out.u16(0);
  return Uint8Array.from(out.parts);
}
