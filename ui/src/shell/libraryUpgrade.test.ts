import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { initSchema } from '../data/schema';
import { openTestConnection, type TestConnection } from '../data/testing/sqliteConnection';
import { reportSchemaFailures } from './libraryUpgrade';
import { resetPageLogger, startPageLogger } from '../common/logger';
import { useToastStore } from '../common/toastStore';

let invoke: ReturnType<typeof vi.fn>;
let connection: TestConnection;

beforeEach(() => {
  invoke = vi.fn(() => Promise.resolve(null));
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 };
  resetPageLogger();
  startPageLogger();
  connection = openTestConnection();
});
afterEach(() => {
  for (const toast of useToastStore.getState().toasts) useToastStore.getState().removeToast(toast.id);
  delete window.__SHELL_INTERNALS__;
  resetPageLogger();
  connection.dispose();
});

// Two tables of an old release whose rows cannot fit the new layouts.
async function startOnBrokenLibrary() {
  connection.raw.exec(`
    CREATE TABLE failover_group_members (id INTEGER PRIMARY KEY, group_id TEXT, stream_id TEXT, priority INTEGER);
    INSERT INTO failover_group_members VALUES (1, NULL, 's1_1', 0);
    CREATE TABLE custom_group_channels (id INTEGER PRIMARY KEY, group_id TEXT, stream_id TEXT, display_order INTEGER, added_at INTEGER);
    INSERT INTO custom_group_channels VALUES (1, 'g', NULL, 0, 0);
    PRAGMA user_version = 16;`);
  return initSchema(connection);
}

it('logs every step that could not be done with its error, and shows one error toast', async () => {
  reportSchemaFailures(await startOnBrokenLibrary());
  const logged = invoke.mock.calls.filter(([command]) => command === 'plugin:log|log').map(([, args]) => args.message);
  expect(logged).toEqual([
    expect.stringMatching(/^\[db\] upgrade step 17 could not rebuild custom_group_channels: NOT NULL constraint failed/),
    expect.stringMatching(/^\[db\] upgrade step 17 could not rebuild failover_group_members: NOT NULL constraint failed/),
  ]);
  expect(useToastStore.getState().toasts).toEqual([
    expect.objectContaining({
      type: 'error',
      count: 1,
      message:
        'Part of the library could not be upgraded (custom_group_channels, failover_group_members). Everything else works; the upgrade is tried again at the next start.',
    }),
  ]);
});

it('says nothing when every step was done', async () => {
  reportSchemaFailures(await initSchema(connection));
  expect(invoke).not.toHaveBeenCalled();
  expect(useToastStore.getState().toasts).toEqual([]);
});
