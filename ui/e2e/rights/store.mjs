// Attempts of this door (the page's SQL connections, the key-value stores and
// the secrets they keep); see index.mjs for their shape.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { join, resolve } from 'node:path';

const LIBRARY = 'sqlite:zelmo.db';
const SECRET = 'e2e-proxy-secret-7Qw';

// Beside the data folder, not in it: inside the run's own home, so that a
// file made by mistake goes away with it.
const outside = ({ desktop }, name) => resolve(desktop.dataFolder, '..', name);

// The page has its library open from start-up; loading it again is the same
// connection. Done before the snapshot, so that the attempt alone is measured.
const loadLibrary = ({ invoke }) => invoke('plugin:sql|load', { db: LIBRARY });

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
