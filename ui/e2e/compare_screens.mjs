// Compares two folders of screenshots (made by screens.mjs) pixel by pixel:
// prints per screen the share of pixels that differ, writes a difference
// image (<after>/diff/<name>.png: unchanged pixels dimmed, changed ones red)
// and exits 1 when any screen differs above the threshold or is missing.
//
//   node e2e/compare_screens.mjs <before> <after> [--threshold 0.1]   (percent)
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { deflateSync, inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// Bytes per pixel of the 8-bit colour types a screenshot uses: grey, RGB, grey with alpha, RGBA.
const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 };

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** Decodes an 8-bit, non-interlaced PNG into { width, height, rgba }. */
export function decodePng(file) {
  if (!file.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file');
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colourType, , , interlace] = body.subarray(8, 13);
      channels = CHANNELS[colourType];
      if (depth !== 8 || channels === undefined || interlace !== 0) {
        throw new Error(`unsupported PNG (bit depth ${depth}, colour type ${colourType}, interlace ${interlace})`);
      }
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : null;
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = up ? up[x] : 0;
      const c = up && x >= channels ? up[x - channels] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      if (predictor === undefined) throw new Error(`unknown PNG filter ${filter}`);
      out[x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const p = pixels.subarray(i * channels, (i + 1) * channels);
    const [r, g, b, a] = channels >= 3 ? [p[0], p[1], p[2], channels === 4 ? p[3] : 255] : [p[0], p[0], p[0], channels === 2 ? p[1] : 255];
    rgba.set([r, g, b, a], i * 4);
  }
  return { width, height, rgba };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

/** Encodes RGBA pixels as a PNG file. */
export function encodePng({ width, height, rgba }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([SIGNATURE, chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/** Counts the pixels that differ and draws them: red where changed, the picture dimmed elsewhere. */
export function comparePixels(before, after) {
  if (before.width !== after.width || before.height !== after.height) {
    return { differing: before.width * before.height, total: before.width * before.height, diff: null };
  }
  const total = before.width * before.height;
  const diff = Buffer.alloc(total * 4);
  let differing = 0;
  for (let i = 0; i < total * 4; i += 4) {
    const same =
      before.rgba[i] === after.rgba[i] &&
      before.rgba[i + 1] === after.rgba[i + 1] &&
      before.rgba[i + 2] === after.rgba[i + 2] &&
      before.rgba[i + 3] === after.rgba[i + 3];
    if (same) {
      const grey = (before.rgba[i] + before.rgba[i + 1] + before.rgba[i + 2]) / 12;
      diff.set([grey, grey, grey, 255], i);
    } else {
      differing += 1;
      diff.set([255, 0, 0, 255], i);
    }
  }
  return { differing, total, diff: { width: before.width, height: before.height, rgba: diff } };
}

async function main() {
  const { values, positionals } = parseArgs({ allowPositionals: true, options: { threshold: { type: 'string', default: '0.1' } } });
  const [beforeDir, afterDir] = positionals;
  if (!beforeDir || !afterDir) throw new Error('usage: node e2e/compare_screens.mjs <before> <after> [--threshold percent]');
  const threshold = Number(values.threshold);
  const names = (await readdir(beforeDir)).filter((n) => n.endsWith('.png')).sort();
  const present = new Set(await readdir(afterDir));
  await mkdir(join(afterDir, 'diff'), { recursive: true });
  let failed = names.length === 0;
  for (const name of names) {
    if (!present.has(name)) {
      console.log(`${name.padEnd(28)} missing in ${afterDir}`);
      failed = true;
      continue;
    }
    const [before, after] = await Promise.all([beforeDir, afterDir].map(async (dir) => decodePng(await readFile(join(dir, name)))));
    const { differing, total, diff } = comparePixels(before, after);
    const percent = (100 * differing) / total;
    const over = percent > threshold;
    failed ||= over;
    if (diff && differing > 0) await writeFile(join(afterDir, 'diff', name), encodePng(diff));
    const size = diff ? '' : ` (sizes differ: ${before.width}x${before.height} and ${after.width}x${after.height})`;
    console.log(`${name.padEnd(28)} ${percent.toFixed(4).padStart(8)} % differ (${differing} px)${over ? '  ABOVE THRESHOLD' : ''}${size}`);
  }
  process.exit(failed ? 1 : 0);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(error);
    process.exit(2);
  });
}
