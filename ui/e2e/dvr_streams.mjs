// What the DVR's end-to-end tests record from and how they talk to the
// recorder: a live HLS stream made by Debian's ffmpeg and handed out by a
// static server on 127.0.0.1 (which a test can take away and bring back on
// the same port, as a network blip does), the desktop's commands called
// from the page, and the wait for what the recorder does in its own time.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A live HLS stream: ffmpeg writes one-second segments of a test pattern in
// real time and keeps only the last six, as a live channel's playlist does.
// `goAway()` closes the server and every connection to it (a refused
// connection from then on), `comeBack()` listens on the same port again;
// the encoder runs on meanwhile, as a channel does. `stopWriting()` ends the
// encoder alone, as a channel whose source died.
export async function startLiveHls() {
  const folder = await mkdtemp(join(tmpdir(), 'zelmo-e2e-hls-'));
  const encoder = spawn(
    'ffmpeg',
    ['-hide_banner', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-f', 'hls', '-hls_time', '1', '-hls_list_size', '6',
      '-hls_flags', 'delete_segments', join(folder, 'live.m3u8')],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let encoderErrors = '';
  encoder.stderr.setEncoding('utf8').on('data', (chunk) => (encoderErrors += chunk));
  const types = { '.m3u8': 'application/vnd.apple.mpegurl', '.ts': 'video/mp2t' };
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    try {
      const body = await readFile(join(folder, path));
      response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  const listen = async (port) => {
    server.listen(port, '127.0.0.1');
    await once(server, 'listening');
  };
  const close = async () => {
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
  };
  await listen(0);
  const port = server.address().port;
  // A playlist with a few segments in it is a stream a recorder can join.
  for (let i = 0; ; i++) {
    const playlist = await readFile(join(folder, 'live.m3u8'), 'utf8').catch(() => '');
    if ((playlist.match(/\.ts$/gm) ?? []).length >= 3) break;
    if (i > 200 || encoder.exitCode !== null) throw new Error(`the live HLS did not start: ${encoderErrors}`);
    await sleep(100);
  }
  const stopEncoder = async () => {
    if (encoder.exitCode !== null || encoder.signalCode !== null) return;
    encoder.kill('SIGTERM');
    await once(encoder, 'exit');
  };
  return {
    url: `http://127.0.0.1:${port}/live.m3u8`,
    goAway: close,
    // The channel's encoder dies: the server goes on handing out the last playlist, which never grows.
    stopWriting: stopEncoder,
    comeBack: () => listen(port),
    stop: async () => {
      await stopEncoder();
      if (server.listening) await close();
      await rm(folder, { recursive: true, force: true });
    },
  };
}


// The desktop's commands, retried while the state they need is still being set up.
export { invokeWhenReady as invoke } from './harness.mjs';

// Polls `check` until it answers something truthy, which it answers; fails naming `what` after `limitMs`.
export async function eventually(check, limitMs, what) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) assert.fail(`${what} within ${limitMs} ms`);
    await sleep(100);
  }
}
