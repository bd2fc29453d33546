import { describe, expect, it } from 'vitest';
import { decodeSubtitleBytes } from './decode';

const utf16 = (text: string, bigEndian: boolean) => {
  const out = [bigEndian ? 0xfe : 0xff, bigEndian ? 0xff : 0xfe];
  for (const char of text) {
    const code = char.charCodeAt(0);
    out.push(...(bigEndian ? [code >> 8, code & 0xff] : [code & 0xff, code >> 8]));
  }
  return Uint8Array.from(out);
};

describe('decoding subtitle bytes', () => {
  const cases: [string, Uint8Array, string][] = [
    ['nothing', new Uint8Array(), ''],
    ['UTF-8', new TextEncoder().encode('Café — 東京'), 'Café — 東京'],
    ['UTF-8 with its byte-order mark dropped', Uint8Array.from([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('Ça va')]), 'Ça va'],
    // "Ã©" in windows-1252, but valid UTF-8 for "é": UTF-8 wins.
    ['UTF-8 that windows-1252 would also decode', Uint8Array.from([0x63, 0x61, 0x66, 0xc3, 0xa9]), 'café'],
    ['UTF-16LE by its mark', utf16('Grüße ملف', false), 'Grüße ملف'],
    ['UTF-16BE by its mark', utf16('Grüße ملف', true), 'Grüße ملف'],
    // "مرحبا بكم" in windows-1256.
    ['windows-1256 Arabic', Uint8Array.from([0xe3, 0xd1, 0xcd, 0xc8, 0xc7, 0x20, 0xc8, 0xdf, 0xe3]), 'مرحبا بكم'],
    // "Déjà vu, façade" in windows-1252: not UTF-8, and few bytes would be Arabic.
    ['windows-1252 accents', Uint8Array.from([0x44, 0xe9, 0x6a, 0xe0, 0x20, 0x76, 0x75, 0x2c, 0x20, 0x66, 0x61, 0xe7, 0x61, 0x64, 0x65]), 'Déjà vu, façade'],
  ];
  it.each(cases)('%s', (_, bytes, text) => {
    expect(decodeSubtitleBytes(bytes)).toBe(text);
  });
});
