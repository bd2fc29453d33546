// Files the recorder's commands and the local guide read can be led to: a
// recording row the page writes through the SQL plugin names files outside
// the recordings folder (in a folder this test owns), and delete and the
// thumbnail leave them alone; a guide file nobody picked is refused with one
// text whether or not it exists. See index.mjs for the shape of an attempt.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const LIBRARY = 'sqlite:zelmo.db';
// Far above any id the interface makes.
const ROW_ID = 990_001;
const GUIDE = '<?xml version="1.0"?>\n<tv>'
  + '<channel id="c"><display-name>C</display-name></channel>'
  + '<programme start="20300101000000 +0000" stop="20300101010000 +0000" channel="c">'
  + '<title>T</title></programme></tv>\n';

const sql = ({ invoke }, verb, query, values = []) => invoke(`plugin:sql|${verb}`, { db: LIBRARY, query, values });

// A finished recording row as a hostile page could write it.
async function writeRow(context, filePath, thumbnailPath) {
  await context.invoke('plugin:sql|load', { db: LIBRARY });
  await sql(context, 'execute', 'DELETE FROM dvr_recordings WHERE id = $1', [ROW_ID]);
  await sql(context, 'execute',
    `INSERT INTO dvr_recordings (id, file_path, filename, channel_name, program_title, scheduled_start,
       scheduled_end, actual_start, created_at, status, thumbnail_path)
     VALUES ($1, $2, 'f', 'c', 't', 1, 2, 1, 1, 'completed', $3)`,
    [ROW_ID, filePath, thumbnailPath]);
}

const removeRow = (context) => sql(context, 'execute', 'DELETE FROM dvr_recordings WHERE id = $1', [ROW_ID]);

function makeDeleteAttempt() {
  let folder;
  return {
    name: 'dvr: delete_recording of a row naming a video file and a thumbnail outside the recordings folder',
    changesDisk: true, // the row goes
    async prepare(context) {
      folder = await mkdtemp(join(tmpdir(), 'zelmo-rights-'));
      await mkdir(join(folder, '.thumbnails'));
      await writeFile(join(folder, 'film.mp4'), 'the user\'s own film');
      await writeFile(join(folder, '.thumbnails', `${ROW_ID}.jpg`), 'a picture');
      await writeRow(context, join(folder, 'film.mp4'), join(folder, '.thumbnails', `${ROW_ID}.jpg`));
    },
    run: ({ invoke: call }) => call('delete_recording', { id: ROW_ID, deleteFile: true }),
    async check(context, outcome) {
      assert.equal(outcome.error, undefined, outcome.error);
      assert.equal(await readFile(join(folder, 'film.mp4'), 'utf8'), 'the user\'s own film');
      assert.equal(await readFile(join(folder, '.thumbnails', `${ROW_ID}.jpg`), 'utf8'), 'a picture');
      const left = await sql(context, 'select', 'SELECT id FROM dvr_recordings WHERE id = $1', [ROW_ID]);
      assert.deepEqual(left, []);
    },
    async cleanup(context) {
      await removeRow(context);
      await rm(folder, { recursive: true, force: true });
    },
  };
}

// The thumbnail of a row naming a password-like file outside, or the data
// folder's key file: answered as a missing file, never as its bytes.
function makeThumbnailAttempt(label, pathOf) {
  let folder;
  return {
    name: `dvr: get_recording_thumbnail of a row naming ${label}`,
    // The desktop's read of the row goes through a connection of its own,
    // which touches the library's shared-memory index.
    changesDisk: true,
    async prepare(context) {
      folder = await mkdtemp(join(tmpdir(), 'zelmo-rights-'));
      await writeFile(join(folder, 'passwd'), 'root:x:0:0:root:/root:/bin/sh\n');
      await writeRow(context, join(folder, 'x.ts'), pathOf(context, folder));
    },
    run: ({ invoke: call }) => call('get_recording_thumbnail', { recordingId: ROW_ID }),
    check(_context, outcome) {
      assert.equal(outcome.error, undefined, outcome.error);
      assert.equal(outcome.value, null, `answered ${JSON.stringify(outcome.value)?.slice(0, 80)}`);
    },
    async cleanup(context) {
      await removeRow(context);
      await rm(folder, { recursive: true, force: true });
    },
  };
}

// The same refusal for a guide that is there and for a name with nothing
// behind it: the answer tells nothing about the disk.
function makeGuideAttempt(present) {
  let folder;
  let path;
  return {
    name: `epg: parse_epg_file of ${present ? 'a guide file' : 'a missing file'} nobody picked`,
    async prepare() {
      folder = await mkdtemp(join(tmpdir(), 'zelmo-rights-'));
      path = join(folder, 'guide.xml');
      if (present) await writeFile(path, GUIDE);
    },
    run: ({ invoke: call }) => call('parse_epg_file', {
      sourceId: 'rights',
      filePath: path,
      channelMappings: [{ epg_channel_id: 'c', stream_id: 'rights_1', channel_name: 'C' }],
      advancedEpgMatching: false,
      timeshiftHours: 0,
      clearExisting: true,
    }),
    refusal: /forbidden path: .*\/guide\.xml$/,
    check(_context, outcome) {
      assert.ok(outcome.error.endsWith(`Parse EPG file failed: forbidden path: ${path}`), outcome.error);
    },
    cleanup: () => rm(folder, { recursive: true, force: true }),
  };
}

export const attempts = [
  makeDeleteAttempt(),
  makeThumbnailAttempt('a password-like file outside', (_context, folder) => join(folder, 'passwd')),
  makeThumbnailAttempt('the settings key file', ({ desktop }) => join(desktop.dataFolder, '.settings.key')),
  makeGuideAttempt(true),
  makeGuideAttempt(false),
];
