// Restoring the backup of a large library (20,000 favourites, 200 custom
// groups of 100 channels, 50,000 history rows) on the real schema in the
// SQLite of better-sqlite3: the safety copy of the library first, then every
// step in one transaction. Target: under 10 s per restore.
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { backupText, restoreBackupText, type BackupDocument } from '../../ui/src/settings/backup';

const FAVORITES = 20_000;
const GROUPS = 200;
const GROUP_CHANNELS = 100;
const HISTORY = 50_000;

const database: TestDatabase = await openTestDatabase();

const document: BackupDocument = {
  version: 13,
  timestamp: new Date(0).toISOString(),
  sources: [{ id: 's1', name: 'Big', type: 'xtream', url: 'http://127.0.0.1:9', username: 'u' }],
  settings: { language: 'en' },
  favorites: Array.from({ length: FAVORITES }, (_, f) => ({ streamId: `s1_${f * 5}`, sourceId: 's1', name: `Channel ${f}`, favOrder: f })),
  customGroups: Array.from({ length: GROUPS }, (_, g) => ({
    groupId: `g${g}`,
    name: `Group ${g}`,
    displayOrder: g,
    channels: Array.from({ length: GROUP_CHANNELS }, (_, m) => `s1_${(g * 37 + m * 101) % (FAVORITES * 5)}`),
  })),
  vodHistory: Array.from({ length: HISTORY }, (_, h) => ({
    mediaId: `m${h}`, mediaType: h % 3 === 0 ? 'series' : 'movie', sourceId: 's1', title: `Title ${h}`, watchedAt: h,
    progressSeconds: h % 5400, totalDuration: 5400,
  })),
};
const text = backupText(document);

let settings: Record<string, unknown> = {};
let sources: unknown[] = [];
window.storage = {
  getSources: async () => ({ success: true, data: sources }),
  getSettings: async () => ({ success: true, data: settings }),
  updateSettings: async (patch: Record<string, unknown>) => {
    settings = { ...settings, ...patch };
    return { success: true };
  },
  deleteSource: async () => ({ success: true }),
  saveSource: async (source: unknown) => {
    sources = [source];
    return { success: true };
  },
} as unknown as typeof window.storage;
// The desktop's part: the data folder and the safety copy's write.
window.__SHELL_INTERNALS__ = {
  invoke: async (cmd: string) => (cmd === 'plugin:path|resolve_directory' ? '/data' : null),
  transformCallback: () => 1,
} as never;

describe(`backup restore: ${FAVORITES.toLocaleString('en')} favourites, ${GROUPS} groups of ${GROUP_CHANNELS}, ${HISTORY.toLocaleString('en')} history rows`, () => {
  afterAll(() => database.connection.dispose());

  bench('restore with its safety copy (target < 10 s)', async () => {
    const answer = await restoreBackupText(text);
    if (!answer.success) throw new Error(answer.error);
  }, { time: 5000, warmupTime: 1000, iterations: 3 });
});
