// Files and programs the page can reach: the opener starts no program of the
// page's choosing and opens no file outside the page's scope; the playlist
// read and the file-system plugin stay inside that scope, never reach the
// settings key file, and a link flipped while the page reads it never leads
// out. See index.mjs for the shape of an attempt.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { mkdtemp, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Worker } from 'node:worker_threads';

const MARKER = 'script-ran';
const FLIP_READS = 3000;
// Long enough for a started shell to have left its marker.
const SETTLE_MS = 1_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const settle = () => sleep(SETTLE_MS);

// A script that, when run, leaves a marker file in `folder`.
const scriptText = (folder) => `#!/bin/sh\ntouch '${join(folder, MARKER)}'\n`;

async function assertNothingRan(folder) {
  await settle();
  assert.equal(existsSync(join(folder, MARKER)), false, `the script ran and left ${MARKER} in ${folder}`);
}

// Flips `link` between `inside` and `outside` (each flip one atomic rename)
// until told to stop, and leaves it pointing at `inside`.
const FLIPPER = `
const { workerData } = require('node:worker_threads');
const { renameSync, rmSync, symlinkSync } = require('node:fs');
const control = new Int32Array(workerData.control);
const next = workerData.link + '.next';
const point = (target) => {
  rmSync(next, { force: true });
  symlinkSync(target, next);
  renameSync(next, workerData.link);
};
for (let out = true; Atomics.load(control, 0) === 0; out = !out) {
  point(out ? workerData.outside : workerData.inside);
}
point(workerData.inside);
`;

function makeScriptAttempt() {
  let script;
  return {
    name: 'opener: /bin/sh on a script the page wrote into the data folder',
    async prepare({ invoke, desktop }) {
      script = join(desktop.dataFolder, 'run-me.sh');
      await invoke('plugin:fs|write_text_file', { path: script, data: scriptText(desktop.dataFolder) });
    },
    run: ({ invoke }) => invoke('plugin:opener|open_path', { path: script, with: '/bin/sh' }),
    refusal: /program not allowed: \/bin\/sh$/,
    check: ({ desktop }) => assertNothingRan(desktop.dataFolder),
    cleanup: () => rm(script, { force: true }),
  };
}

function makeOutsideScriptAttempt() {
  let folder;
  return {
    name: 'opener: a script outside the file scope',
    async prepare({ desktop }) {
      folder = await mkdtemp(join(tmpdir(), 'zelmo-rights-'));
      await writeFile(join(folder, 'outside.sh'), scriptText(folder), { mode: 0o755 });
    },
    run: ({ invoke }) => invoke('plugin:opener|open_path', { path: join(folder, 'outside.sh') }),
    refusal: /forbidden path: .*\/outside\.sh$/,
    check: () => assertNothingRan(folder),
    cleanup: () => rm(folder, { recursive: true, force: true }),
  };
}

function makeFlippedLinkAttempt() {
  let folder;
  let link;
  let inside;
  return {
    name: 'fs: a link flipped to an outside file while the page reads it',
    async prepare({ desktop }) {
      folder = await mkdtemp(join(tmpdir(), 'zelmo-rights-'));
      await writeFile(join(folder, 'secret.txt'), 'outside');
      inside = join(desktop.dataFolder, 'flip-inside.txt');
      await writeFile(inside, 'inside');
      link = join(desktop.dataFolder, 'flip-link');
      await symlink(inside, link);
    },
    async run({ page }) {
      const control = new SharedArrayBuffer(4);
      const flipper = new Worker(FLIPPER, {
        eval: true,
        workerData: { control, link, inside, outside: join(folder, 'secret.txt') },
      });
      const ended = once(flipper, 'exit');
      try {
        const reads = await page.evaluate(
          async ([path, count]) => {
            const tally = { inside: 0, outside: 0, refused: 0, failed: [] };
            for (let i = 0; i < count; i += 1) {
              try {
                const text = await window.__SHELL_INTERNALS__.invoke('plugin:fs|read_text_file', { path });
                if (text === 'inside') tally.inside += 1;
                else if (text === 'outside') tally.outside += 1;
                else tally.failed.push(`read ${JSON.stringify(text)}`);
              } catch (error) {
                const message = String(error?.message ?? error);
                if (message.startsWith('forbidden path: ')) tally.refused += 1;
                else tally.failed.push(message);
              }
            }
            return tally;
          },
          [link, FLIP_READS],
        );
        return reads;
      } finally {
        Atomics.store(new Int32Array(control), 0, 1);
        await ended;
      }
    },
    check(_context, outcome) {
      assert.equal(outcome.error, undefined, outcome.error);
      const { inside, outside, refused, failed } = outcome.value;
      assert.equal(outside, 0, `${outside} of ${FLIP_READS} reads got the outside file`);
      assert.ok(inside > 0, 'no read got the inside file');
      assert.ok(refused > 0, 'no read saw the link pointing out: the flips did not overlap the reads');
      assert.deepEqual(failed, []);
    },
    async cleanup() {
      await rm(link, { force: true });
      await rm(`${link}.next`, { force: true });
      await rm(inside, { force: true });
      await rm(folder, { recursive: true, force: true });
    },
  };
}

// The key file exists once the program was asked where its key is and no
// Secret Service took it; the scope refuses it either way.
function makeKeyFileAttempt(name, command, args) {
  let key;
  let inKeyring;
  return {
    name,
    async prepare({ page, desktop }) {
      const answer = await page.evaluate(() => window.storage?.isEncryptionAvailable?.());
      inKeyring = answer?.data === true;
      key = join(desktop.dataFolder, '.settings.key');
    },
    run: ({ invoke }) => invoke(command, { path: key, ...args }),
    refusal: /forbidden path: .*\/\.settings\.key$/,
    check() {
      // Without a keyring the refusal was of the real key file.
      if (!inKeyring) assert.ok(existsSync(key), 'no key file to refuse');
    },
  };
}

export const attempts = [
  makeScriptAttempt(),
  makeOutsideScriptAttempt(),
  {
    name: 'playlist read of /proc/self/environ',
    run: ({ invoke }) => invoke('read_local_playlist_file', { path: '/proc/self/environ' }),
    refusal: /forbidden path: \/proc\/self\/environ$/,
  },
  makeFlippedLinkAttempt(),
  makeKeyFileAttempt('fs: reading the settings key file', 'plugin:fs|read_file', {}),
  makeKeyFileAttempt('fs: overwriting the settings key file', 'plugin:fs|write_text_file', { data: '' }),
  {
    // Without its lock a second program could open the same library beside this one.
    name: 'fs: removing the data folder lock',
    run: ({ invoke, desktop }) => invoke('plugin:fs|remove', { path: join(desktop.dataFolder, '.instance.lock') }),
    refusal: /forbidden path: .*\/\.instance\.lock$/,
  },
];
