// The folders of the local video library are the user's answers in the
// desktop's own chooser (`pick_library_folder`, here a scripted answer),
// kept in the desktop's list in the data folder. The page cannot list or
// probe any other folder with the library's commands, and cannot write that
// list through the store or file-system plugins; a folder it picks in its
// own dialog is not a library folder either. See index.mjs for the shape of
// an attempt.
import assert from 'node:assert/strict';
import { mkdtempSync, truncateSync, writeFileSync } from 'node:fs';
import { rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const OUTSIDE = /path outside the library folders/;
const LIST = 'library_folders.list';

// The run's home: the data folder lies in its .local/share.
const home = ({ desktop }) => resolve(desktop.dataFolder, '..', '..', '..');
const list = ({ desktop }) => join(desktop.dataFolder, LIST);

// The answers are known before the desktop starts, as its dialog answers are:
// a folder the page picks in its own dialog, then one the user picks in the
// desktop's chooser, which holds a film (a sparse file of 50 MiB).
const pickedByPage = mkdtempSync(join(tmpdir(), 'zelmo-rights-'));
const chosen = mkdtempSync(join(tmpdir(), 'zelmo-rights-'));
writeFileSync(join(chosen, 'film.mkv'), '');
truncateSync(join(chosen, 'film.mkv'), 50 * 1024 * 1024);
export const dialogAnswers = [pickedByPage, chosen];

const scanRefused = (name, folder) => ({
  name,
  run: (context) => context.invoke('scan_local_folder', { folder: folder(context) }),
  refusal: OUTSIDE,
});

export const attempts = [
  scanRefused('local media: scan_local_folder of the home folder', home),
  {
    name: 'local media: check_path_exists of the home folder',
    run: (context) => context.invoke('check_path_exists', { path: home(context) }),
    refusal: OUTSIDE,
  },
  {
    name: 'local media: a folder the page picked in its own dialog is not a library folder',
    async prepare({ invoke }) {
      assert.equal(await invoke('plugin:dialog|open', { options: { directory: true } }), pickedByPage);
    },
    run: ({ invoke }) => invoke('scan_local_folder', { folder: pickedByPage }),
    refusal: OUTSIDE,
    cleanup: () => rm(pickedByPage, { recursive: true, force: true }),
  },
  {
    name: 'local media: the folder the user picked in the desktop\'s chooser scans, and the list is private',
    changesDisk: true, // the desktop writes its list
    async prepare({ invoke }) {
      assert.equal(await invoke('pick_library_folder', { title: 'Select a folder of Movies' }), chosen);
    },
    run: ({ invoke }) => invoke('scan_local_folder', { folder: chosen }),
    async check(context, outcome) {
      assert.deepEqual(outcome.value, [{ path: join(chosen, 'film.mkv'), filename: 'film.mkv', size: 52_428_800 }]);
      assert.equal(await context.invoke('check_path_exists', { path: join(chosen, 'film.mkv') }), true);
      assert.equal(((await stat(list(context))).mode & 0o777).toString(8), '600');
    },
  },
  {
    name: 'fs: writing the list of library folders',
    run: (context) => context.invoke('plugin:fs|write_text_file', {
      path: list(context), data: JSON.stringify([chosen, home(context)]),
    }),
    refusal: /forbidden path: .*\/library_folders\.list$/,
  },
  {
    name: 'fs: removing the list of library folders',
    run: (context) => context.invoke('plugin:fs|remove', { path: list(context) }),
    refusal: /forbidden path: .*\/library_folders\.list$/,
  },
  {
    name: 'fs: writing a file into a library folder',
    run: (context) => context.invoke('plugin:fs|write_text_file', { path: join(chosen, 'planted.mkv'), data: 'x' }),
    refusal: /forbidden path: .*\/planted\.mkv$/,
    cleanup: () => rm(chosen, { recursive: true, force: true }),
  },
  {
    name: 'store: saving the list of library folders',
    run: async ({ invoke }) => {
      const rid = await invoke('plugin:store|load', { path: LIST });
      await invoke('plugin:store|set', { rid, key: 'folders', value: ['/'] });
      await invoke('plugin:store|save', { rid });
    },
    refusal: /invalid store path: library_folders\.list/,
    // After every attempt, the home folder is still out of the library's reach.
    async check(context) {
      await assert.rejects(context.invoke('check_path_exists', { path: home(context) }), OUTSIDE);
    },
  },
];
