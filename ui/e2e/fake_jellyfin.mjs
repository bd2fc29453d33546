// Starts the fake Jellyfin server (tests/fixtures/fake_jellyfin/server.py) on
// 127.0.0.1 for the end-to-end tests, with a media file as every item's
// stream. Resolves with { url, lines, stop }: `lines` is what it printed
// (one line per request), in order.
import { spawn } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SERVER = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/fake_jellyfin/server.py');

export async function startFakeJellyfin(media) {
  const child = spawn('python3', [SERVER, '--media', media], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  const reader = createInterface({ input: child.stdout });
  const port = await new Promise((ready, fail) => {
    reader.once('line', ready);
    child.once('exit', () => fail(new Error('the fake Jellyfin server ended before it listened')));
  });
  reader.on('line', (line) => lines.push(line));
  return { url: `http://127.0.0.1:${port.trim()}`, lines, stop: () => child.kill() };
}
