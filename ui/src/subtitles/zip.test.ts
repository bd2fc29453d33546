// @vitest-environment node
// Subtitle archives built here in the shapes the services send, and the
// hostile ones: a bomb, an entry that names a path outside the folder, a cut
// download, offsets that point past the end.
import { describe, expect, it, vi } from 'vitest';
import { buildZip, type ZipEntrySpec, type ZipShape } from './__fixtures__/zipBuilder';
import { ARCHIVE_TOO_LARGE, extractZipSubtitle, listZipSubtitleEntries, openSubtitleArchive, ZIP_ENTRY_CAP } from './zip';

const SRT = '1\n00:00:01,000 --> 00:00:02,500\nCafé at night\n';
const VTT = 'WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHello\n';

async function texts(bytes: Uint8Array): Promise<[string, string][]> {
  const entries = listZipSubtitleEntries(bytes);
  return Promise.all(
    entries.map(async (entry) => {
      const answer = await extractZipSubtitle(bytes, entry);
      return [entry.fileName, answer.success ? answer.text : `error: ${answer.error}`] as [string, string];
    }),
  );
}

describe('listing and extracting subtitle entries', () => {
  const cases: [string, ZipEntrySpec[], ZipShape, [string, string][]][] = [
    ['stored, subtitle kept in any case, readme left out', [{ name: 'movie.SRT', data: SRT, method: 0 }, { name: 'readme.txt', data: 'hi', method: 0 }], {}, [['movie.SRT', SRT]]],
    ['deflated srt and vtt', [{ name: 'a.srt', data: SRT }, { name: 'sub/b.vtt', data: VTT }], {}, [['a.srt', SRT], ['sub/b.vtt', VTT]]],
    ['sizes in data descriptors, directory present', [{ name: 'a.srt', data: SRT }, { name: 'b.srt', data: VTT }], { dataDescriptor: true }, [['a.srt', SRT], ['b.srt', VTT]]],
    ['no central directory', [{ name: 'x.txt', data: 'no', method: 0 }, { name: 'a.srt', data: SRT }], { centralDirectory: false }, [['a.srt', SRT]]],
    ['data descriptors and no central directory', [{ name: 'a.srt', data: SRT }, { name: 'b.vtt', data: VTT }], { dataDescriptor: true, centralDirectory: false }, [['a.srt', SRT], ['b.vtt', VTT]]],
    ['stored with data descriptor and no directory', [{ name: 'a.srt', data: SRT, method: 0 }], { dataDescriptor: true, centralDirectory: false }, [['a.srt', SRT]]],
    ['a name that climbs out of the folder is listed as written', [{ name: '../../x.srt', data: SRT }], {}, [['../../x.srt', SRT]]],
  ];
  it.each(cases)('%s', async (_, entries, shape, expected) => {
    expect(await texts(buildZip(entries, shape))).toEqual(expected);
  });

  it('answers no entries for bytes that are no archive, and for an empty buffer', () => {
    expect(listZipSubtitleEntries(new TextEncoder().encode('<html>Rate limited</html>'))).toEqual([]);
    expect(listZipSubtitleEntries(new Uint8Array())).toEqual([]);
  });

  it('drops entries whose data a cut download no longer holds', async () => {
    const whole = buildZip([{ name: 'a.srt', data: SRT.repeat(40) }, { name: 'b.srt', data: SRT.repeat(40) }]);
    const firstEnd = listZipSubtitleEntries(whole)[0];
    const cut = whole.subarray(0, firstEnd.dataStart + firstEnd.compressedSize + 40);
    expect(await texts(cut)).toEqual([['a.srt', SRT.repeat(40)]]);
    expect(listZipSubtitleEntries(whole.subarray(0, 45))).toEqual([]);
  });

  it('reads past directory offsets, sizes and name lengths that point beyond the buffer without failing', () => {
    const bytes = buildZip([{ name: 'a.srt', data: SRT }]);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const end = bytes.length - 22;
    for (const [at, value] of [
      [end + 16, 0xfffffff0],
      [end + 12, 0xfffffff0],
    ] as const) {
      const broken = bytes.slice();
      new DataView(broken.buffer).setUint32(at, value, true);
      expect(() => listZipSubtitleEntries(broken)).not.toThrow();
    }
    const directory = view.getUint32(end + 16, true);
    const hugeSize = bytes.slice();
    new DataView(hugeSize.buffer).setUint32(directory + 20, 0x7fffffff, true);
    // Directory says the data runs past the end: not listed from there; the local scan still finds it.
    expect(listZipSubtitleEntries(hugeSize).map((entry) => entry.compressedSize)).toEqual([listZipSubtitleEntries(bytes)[0].compressedSize]);
  });
});

describe('caps on inflated data', () => {
  it('stops a zip bomb at the entry cap with the archive-too-large text', async () => {
    const bomb = buildZip([{ name: 'bomb.srt', data: new Uint8Array(ZIP_ENTRY_CAP + 4 * 1024 * 1024).fill(0x41) }]);
    expect(bomb.length).toBeLessThan(100 * 1024);
    const [entry] = listZipSubtitleEntries(bomb);
    expect(await extractZipSubtitle(bomb, entry)).toEqual({ success: false, error: ARCHIVE_TOO_LARGE });
  });

  it('holds one archive to the total cap over its entries', async () => {
    const big = new Uint8Array(19 * 1024 * 1024).fill(0x42);
    const archive = openSubtitleArchive(buildZip(['1.srt', '2.srt', '3.srt'].map((name) => ({ name, data: big }))));
    const answers = [];
    for (const entry of archive.entries) answers.push((await archive.extract(entry)).success);
    expect(answers).toEqual([true, true, false]);
    expect(await archive.extract(archive.entries[0])).toEqual({ success: false, error: ARCHIVE_TOO_LARGE });
  });

  it('gives an error, not text, for data that does not inflate or an unknown method', async () => {
    const bytes = buildZip([{ name: 'a.srt', data: SRT, method: 0 }]);
    const [entry] = listZipSubtitleEntries(bytes);
    expect((await extractZipSubtitle(bytes, { ...entry, compressionMethod: 8 })).success).toBe(false);
    expect((await extractZipSubtitle(bytes, { ...entry, compressionMethod: 12 })).success).toBe(false);
  });
});

vi.mock('../bridge/fs', () => ({
  resolveDirectory: vi.fn(async () => '/home/u/.local/share/zelmo/'),
  mkdir: vi.fn(async () => null),
  writeTextFile: vi.fn(async () => null),
}));

describe('the file an extracted subtitle is written to', () => {
  it('is named from a hash of the text under subtitles/, whatever the entry calls itself', async () => {
    const fs = await import('../bridge/fs');
    const { saveSubtitleText } = await import('./subtitleFile');
    const bytes = buildZip([{ name: '../../x.srt', data: SRT }, { name: '..\\..\\evil.VTT', data: VTT }]);
    const archive = openSubtitleArchive(bytes);
    const saved = [];
    for (const entry of archive.entries) {
      const answer = await archive.extract(entry);
      if (answer.success) saved.push(await saveSubtitleText(entry.fileName, answer.text));
    }
    expect(saved.map((file) => file.relPath)).toEqual([expect.stringMatching(/^subtitles\/subtitle-[0-9a-f]{14}\.srt$/), expect.stringMatching(/^subtitles\/subtitle-[0-9a-f]{14}\.vtt$/)]);
    expect(saved[0].relPath).not.toEqual(saved[1].relPath.replace('.vtt', '.srt'));
    expect(vi.mocked(fs.writeTextFile).mock.calls).toEqual([
      [`/home/u/.local/share/zelmo/${saved[0].relPath}`, SRT],
      [`/home/u/.local/share/zelmo/${saved[1].relPath}`, VTT],
    ]);
  });
});
