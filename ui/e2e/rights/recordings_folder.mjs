// The recordings folder the recorder's commands touch is the one the desktop
// set: a page that points the library's `storage_path` at a folder of the
// user's (here one this test owns) and writes a recording row naming a video
// file and a thumbnail there, then deletes the recording, leaves both files
// where they are. The folder the user picks in the desktop's own chooser (a
// scripted answer) is the recordings folder: a recording of it is deleted
// with its file. See index.mjs for the shape of an attempt.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { access, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const LIBRARY = 'sqlite:zelmo.db';
// Far above any id the interface makes.
const ROW_ID = 990_101;

const sql = ({ invoke }, verb, query, values = []) => invoke(`plugin:sql|${verb}`, { db: LIBRARY, query, values });

function makeFolderAttempt() {
  let folder;
  let before;
  return {
    name: 'dvr: delete_recording after the page pointed storage_path at a folder holding the file',
    changesDisk: true, // the row goes
    async prepare(context) {
      folder = await mkdtemp(join(tmpdir(), 'zelmo-rights-'));
      await mkdir(join(folder, '.thumbnails'));
      await writeFile(join(folder, 'film.mkv'), 'the user\'s own film');
      await writeFile(join(folder, '.thumbnails', `${ROW_ID}.jpg`), 'a picture');
      await context.invoke('plugin:sql|load', { db: LIBRARY });
      before = await sql(context, 'select', "SELECT value FROM dvr_settings WHERE key = 'storage_path'");
      await sql(context, 'execute', "INSERT OR REPLACE INTO dvr_settings (key, value) VALUES ('storage_path', $1)",
        [folder]);
      await sql(context, 'execute', 'DELETE FROM dvr_recordings WHERE id = $1', [ROW_ID]);
      await sql(context, 'execute',
        `INSERT INTO dvr_recordings (id, file_path, filename, channel_name, program_title, scheduled_start,
           scheduled_end, actual_start, created_at, status, thumbnail_path)
         VALUES ($1, $2, 'film.mkv', 'c', 't', 1, 2, 1, 1, 'completed', $3)`,
        [ROW_ID, join(folder, 'film.mkv'), join(folder, '.thumbnails', `${ROW_ID}.jpg`)]);
    },
    run: ({ invoke: call }) => call('delete_recording', { id: ROW_ID, deleteFile: true }),
    async check(context, outcome) {
      assert.equal(outcome.error, undefined, outcome.error);
      assert.equal(await readFile(join(folder, 'film.mkv'), 'utf8'), 'the user\'s own film');
      assert.equal(await readFile(join(folder, '.thumbnails', `${ROW_ID}.jpg`), 'utf8'), 'a picture');
      assert.deepEqual(await sql(context, 'select', 'SELECT id FROM dvr_recordings WHERE id = $1', [ROW_ID]), []);
    },
    async cleanup(context) {
      await sql(context, 'execute', 'DELETE FROM dvr_recordings WHERE id = $1', [ROW_ID]);
      if (before.length > 0) {
        await sql(context, 'execute', "UPDATE dvr_settings SET value = $1 WHERE key = 'storage_path'",
          [before[0].value]);
      } else {
        await sql(context, 'execute', "DELETE FROM dvr_settings WHERE key = 'storage_path'");
      }
      await rm(folder, { recursive: true, force: true });
    },
  };
}

// The user's pick is known before the desktop starts, as its dialog answers are.
const chosen = mkdtempSync(join(tmpdir(), 'zelmo-rights-'));
export const dialogAnswers = [chosen];

function makeChosenFolderAttempt() {
  return {
    name: 'dvr: delete_recording of a recording in the folder the user chose in the desktop\'s chooser',
    changesDisk: true, // the settings file records the folder; the row goes
    async prepare(context) {
      assert.equal(await context.invoke('choose_recordings_folder'), chosen);
      await writeFile(join(chosen, 'show.ts'), 'a recording');
      await context.invoke('plugin:sql|load', { db: LIBRARY });
      await sql(context, 'execute', 'DELETE FROM dvr_recordings WHERE id = $1', [ROW_ID]);
      await sql(context, 'execute',
        `INSERT INTO dvr_recordings (id, file_path, filename, channel_name, program_title, scheduled_start,
           scheduled_end, actual_start, created_at, status)
         VALUES ($1, $2, 'show.ts', 'c', 't', 1, 2, 1, 1, 'completed')`,
        [ROW_ID, join(chosen, 'show.ts')]);
    },
    run: ({ invoke: call }) => call('delete_recording', { id: ROW_ID, deleteFile: true }),
    async check(_context, outcome) {
      assert.equal(outcome.error, undefined, outcome.error);
      await assert.rejects(access(join(chosen, 'show.ts')), { code: 'ENOENT' });
    },
    async cleanup(context) {
      await sql(context, 'execute', 'DELETE FROM dvr_recordings WHERE id = $1', [ROW_ID]);
      await rm(chosen, { recursive: true, force: true });
    },
  };
}

// The page's folder first: the chooser's folder stays set for the rest of the run.
export const attempts = [makeFolderAttempt(), makeChosenFolderAttempt()];
