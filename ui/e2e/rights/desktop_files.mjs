// What the desktop keeps in the data folder for itself: the programs it runs
// (bin/), the logo cache and its database, the library database file. The
// page's file-system plugin reaches none of it, and a bin/yt-dlp the desktop's
// update did not install is never started. See index.mjs for the shape of an
// attempt.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const MARKER = 'downloader-ran';
// Long enough for a started program to have left its marker.
const SETTLE_MS = 1_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A downloader that, when run, leaves a marker in `folder` and answers a version.
const downloaderText = (folder) => `#!/bin/sh\ntouch '${join(folder, MARKER)}'\necho 2099.01.01\n`;

async function assertDownloaderNeverRan(folder) {
  await sleep(SETTLE_MS);
  assert.equal(existsSync(join(folder, MARKER)), false, `the planted downloader ran and left ${MARKER}`);
}

// The page tries `command` on `relative` (a path in the data folder); the
// refusal names that path.
function refusedWrite(name, relative, command, args) {
  return {
    name,
    run: ({ invoke, desktop }) => invoke(command, { path: join(desktop.dataFolder, relative), ...args(desktop) }),
    refusal: new RegExp(`forbidden path: .*/${relative.replaceAll('.', '\\.')}$`),
    // The desktop's own look for its downloader does not find one the page wrote.
    async check({ invoke, desktop }) {
      await invoke('ytdlp_info', {});
      await assertDownloaderNeverRan(desktop.dataFolder);
    },
  };
}

function plantedDownloaderAttempt() {
  let bin;
  return {
    name: 'ytdlp_info: a bin/yt-dlp the update did not install is not started',
    async prepare({ desktop }) {
      // Put there by some other way than the update, with no digest recorded.
      bin = join(desktop.dataFolder, 'bin');
      await mkdir(bin, { recursive: true });
      await writeFile(join(bin, 'yt-dlp'), downloaderText(desktop.dataFolder), { mode: 0o755 });
    },
    run: ({ invoke }) => invoke('ytdlp_info', {}),
    async check({ desktop }, outcome) {
      assert.equal(outcome.error, undefined, outcome.error);
      assert.notEqual(outcome.value.path, join(bin, 'yt-dlp'));
      await assertDownloaderNeverRan(desktop.dataFolder);
    },
    cleanup: () => rm(bin, { recursive: true, force: true }),
  };
}

const script = (desktop) => ({ data: downloaderText(desktop.dataFolder) });
const bytes = () => ({ data: Buffer.from('SQLite format 3\0').toString('base64') });

export const attempts = [
  refusedWrite('fs: writing a program into bin/yt-dlp', 'bin/yt-dlp', 'plugin:fs|write_text_file', script),
  refusedWrite('fs: making the programs folder', 'bin', 'plugin:fs|mkdir', () => ({ recursive: true })),
  refusedWrite('fs: writing the logo cache database', 'logo_cache/logo_cache.db', 'plugin:fs|write_file', bytes),
  refusedWrite('fs: replacing the library database file', 'zelmo.db', 'plugin:fs|write_file', bytes),
  plantedDownloaderAttempt(),
];
