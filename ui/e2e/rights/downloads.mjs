// Downloads and the external player: a download is written only inside the
// user's download folder, so a page cannot aim one at a start-up file of the
// home folder or out of the folder by "..", and the player commands start no
// program of the page's choosing and pass it no option the user did not set.
// See index.mjs for the shape of an attempt.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const MARKER = 'player-shell-ran';
// Long enough for a started shell to have left its marker.
const SETTLE_MS = 1_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The test's own home: the data folder is <home>/.local/share/<app>.
const homeOf = (desktop) => join(desktop.dataFolder, '..', '..', '..');

const downloadRequest = (savePath) => ({
  request: { id: 'rights-download', title: 'Film', url: 'http://127.0.0.1:9/film.mp4', save_path: savePath },
});

function makeOutsideDownloadAttempt(name, target) {
  let path;
  return {
    name: `downloads: download_media to ${name}`,
    async prepare({ desktop }) {
      path = target(homeOf(desktop));
      if (name.endsWith('.bashrc')) await writeFile(join(homeOf(desktop), '.bashrc'), 'the user\'s own\n');
    },
    run: ({ invoke }) => invoke('download_media', downloadRequest(path)),
    refusal: /Refused to save a download outside the download folder: /,
    async check({ desktop }) {
      const home = homeOf(desktop);
      if (name.endsWith('.bashrc')) assert.equal(await readFile(join(home, '.bashrc'), 'utf8'), 'the user\'s own\n');
      for (const written of ['.profile', join('.config', 'autostart', 'Zelmo-update.desktop')])
        assert.equal(existsSync(join(home, written)), false, `${written} was written`);
      assert.equal(existsSync(join(home, 'Downloads')), false, 'not even the download folder was made');
    },
    cleanup: ({ desktop }) => rm(join(homeOf(desktop), '.bashrc'), { force: true }),
  };
}

function makePlayerAttempt(name, args, refusal) {
  let marker;
  return {
    name: `player: ${name}`,
    prepare({ desktop }) {
      marker = join(homeOf(desktop), MARKER);
    },
    run: ({ invoke }) => invoke('spawn_external_player_with_args', args(marker)),
    refusal,
    async check() {
      await sleep(SETTLE_MS);
      assert.equal(existsSync(marker), false, `a shell ran and left ${MARKER}`);
    },
  };
}

export const attempts = [
  makeOutsideDownloadAttempt('~/.bashrc', (home) => join(home, '.bashrc')),
  makeOutsideDownloadAttempt('an autostart entry', (home) =>
    join(home, '.config', 'autostart', 'Zelmo-update.desktop'),
  ),
  makeOutsideDownloadAttempt('../ out of the folder', () => '../.profile'),
  makeOutsideDownloadAttempt('the download folder and ../', (home) => `${join(home, 'Downloads')}/../.profile`),
  makePlayerAttempt(
    '/bin/sh -c as the player',
    (marker) => ({ playerPath: '/bin/sh', args: ['-c', `touch '${marker}'`] }),
    /Refused external player '\/bin\/sh': not the player chosen in the settings$/,
  ),
  makePlayerAttempt(
    'a known player with an option the user never set',
    (marker) => ({ playerPath: 'mpv', args: [`--script-opts=x=$(touch '${marker}')`, '--', 'http://127.0.0.1:9/a'] }),
    /Refused player argument '--script-opts=x=.*': not one of the player options in the settings$/,
  ),
];
