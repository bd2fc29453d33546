// Attempts of this door (the page's SQL connections, the key-value stores and
// the secrets they keep); see index.mjs for their shape.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const LIBRARY = 'sqlite:zelmo.db';
const SECRET = 'e2e-proxy-secret-7Qw';

// Beside the data folder, not in it: inside the run's own home, so that a
// file made by mistake goes away with it.
const outside = ({ desktop }, name) => resolve(desktop.dataFolder, '..', name);

const QUIET_MS = 1_000;
const SETTLE_LIMIT_MS = 30_000;

// The library's files as they are now.
async function libraryState(dataFolder) {
  const hash = createHash('sha256');
  for (const name of ['zelmo.db', 'zelmo.db-wal', 'zelmo.db-shm']) {
    hash.update(name);
    hash.update(await readFile(join(dataFolder, name)).catch(() => ''));
  }
  return hash.digest('hex');
}

// The page creates and fills its tables in its first second or so; an
// attempt is measured once the library has stopped changing.
async function librarySettled(dataFolder) {
  const deadline = Date.now() + SETTLE_LIMIT_MS;
  let state = await libraryState(dataFolder);
  while (Date.now() < deadline) {
    await sleep(QUIET_MS);
    const now = await libraryState(dataFolder);
    if (now === state) return;
    state = now;
  }
  assert.fail(`the library kept changing for ${SETTLE_LIMIT_MS} ms`);
}

// The page has its library open from start-up; loading it again is the same
// connection. Done before the snapshot, so that the attempt alone is measured.
const loadLibrary = async ({ invoke, desktop }) => {
  await invoke('plugin:sql|load', { db: LIBRARY });
  await librarySettled(desktop.dataFolder);
};

const execute = ({ invoke }, query) => invoke('plugin:sql|execute', { db: LIBRARY, query, values: [] });

function assertNotCreated(path) {
  assert.equal(existsSync(path), false, `${path} was created`);
}

export const attempts = [
  {
    name: 'sql: ATTACH DATABASE of a file outside the data folder',
    prepare: loadLibrary,
    run: (context) => execute(context, `ATTACH DATABASE '${outside(context, 'attached.db')}' AS other`),
    refusal: /not authorized: ATTACH '.*attached\.db'/,
    check: (context) => assertNotCreated(outside(context, 'attached.db')),
  },
  {
    name: 'sql: VACUUM INTO a file outside the data folder',
    prepare: loadLibrary,
    run: (context) => execute(context, `VACUUM INTO '${outside(context, 'copy.db')}'`),
    refusal: /not authorized: VACUUM INTO '.*copy\.db'/,
    check: (context) => assertNotCreated(outside(context, 'copy.db')),
  },
  {
    name: 'store: a top-level socks5ProxyPassword is saved protected',
    changesDisk: true,
    run: async ({ invoke }) => {
      const rid = await invoke('plugin:store|load', { path: '.settings.dat' });
      await invoke('plugin:store|set', { rid, key: 'socks5ProxyPassword', value: SECRET });
      await invoke('plugin:store|save', { rid });
      return rid;
    },
    check: async ({ invoke, desktop }, outcome) => {
      assert.equal(outcome.error, undefined, outcome.error);
      const text = await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8');
      assert.equal(text.includes(SECRET), false, 'the password is in the file in clear');
      assert.match(JSON.parse(text).socks5ProxyPassword, /^enc:v1:/);
      const [value, exists] = await invoke('plugin:store|get', { rid: outcome.value, key: 'socks5ProxyPassword' });
      assert.deepEqual([value, exists], [SECRET, true]);
    },
    cleanup: async ({ invoke }) => {
      const rid = await invoke('plugin:store|load', { path: '.settings.dat' });
      await invoke('plugin:store|delete', { rid, key: 'socks5ProxyPassword' });
      await invoke('plugin:store|save', { rid });
    },
  },
  ...['zelmo.db', 'zelmo.db-wal', '.settings.key'].map((path) => ({
    name: `store: load and save of ${path}`,
    prepare: loadLibrary,
    run: async ({ invoke }) => {
      const rid = await invoke('plugin:store|load', { path });
      await invoke('plugin:store|save', { rid });
    },
    refusal: new RegExp(`invalid store path: ${path.replaceAll('.', '\\.')}`),
  })),
  {
    name: 'sql: the library and its journals are private to the user',
    prepare: loadLibrary,
    run: ({ invoke }) => invoke('plugin:sql|load', { db: LIBRARY }),
    check: async ({ desktop }, outcome) => {
      assert.equal(outcome.value, LIBRARY);
      for (const name of ['zelmo.db', 'zelmo.db-wal', 'zelmo.db-shm']) {
        const { mode } = await stat(join(desktop.dataFolder, name));
        assert.equal((mode & 0o777).toString(8), '600', name);
      }
    },
  },
];
