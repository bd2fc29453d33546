// The automated backup over a fake file system and fake timers: when it runs,
// how a busy sync holds it back, and which files pruning deletes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const files = new Map<string, { link?: boolean }>();
const written: string[] = [];
let failWrite: string | null = null;

vi.mock('../../bridge/fs', () => ({
  mkdir: vi.fn(async () => null),
  resolveDirectory: vi.fn(async () => '/data/com.vantrel.player'),
  readDir: vi.fn(async (folder: string) =>
    [...files.entries()]
      .filter(([path]) => path.startsWith(`${folder}/`))
      .map(([path, info]) => ({ name: path.slice(folder.length + 1), isFile: !info.link, isDirectory: false, isSymlink: info.link === true })),
  ),
  remove: vi.fn(async (path: string) => {
    files.delete(path);
    return null;
  }),
}));

vi.mock('./exportBackup', () => ({
  writeBackupToPath: vi.fn(async (path: string) => {
    if (failWrite !== null) return { success: false, error: failWrite };
    files.set(path, {});
    written.push(path);
    return { success: true };
  }),
}));

const { useSettingsStore } = await import('../../common/settings/useSettingsStore');
const { useSyncUI } = await import('../../sources');
const auto = await import('./autoBackup');

const HOUR = 3_600_000;
const START = new Date(2026, 5, 1, 12, 0, 0).getTime();
const FOLDER = '/data/com.vantrel.player/backups';

function settings(patch: Record<string, unknown>) {
  useSettingsStore.setState({ autoBackupEnabled: true, autoBackupIntervalHours: 24, autoBackupMaxBackups: 5, autoBackupDirectory: '', ...patch });
}

beforeEach(() => {
  vi.useFakeTimers({ now: START });
  localStorage.clear();
  files.clear();
  written.length = 0;
  failWrite = null;
  settings({});
  useSyncUI.setState({ channelSyncing: false, vodSyncing: false, tmdbMatching: false });
});

afterEach(() => {
  auto.stopAutoBackup();
  vi.useRealTimers();
});

describe('scheduling', () => {
  it('runs an overdue backup 5 s after start, once 30 s have passed since the start', async () => {
    localStorage.setItem(auto.LAST_AUTO_BACKUP_KEY, String(START - 25 * HOUR));
    expect(auto.nextBackupDelay()).toBe(5_000);
    auto.startAutoBackup();
    await vi.advanceTimersByTimeAsync(29_000);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(written).toEqual([`${FOLDER}/zelmo-backup-2026-06-01T12-00-32.json`]);
    expect(Number(localStorage.getItem(auto.LAST_AUTO_BACKUP_KEY))).toBe(START + 32_000);
  });

  it.each([
    ['23 h ago, 24 h interval', 23 * HOUR, 24, HOUR],
    ['an interval of 0 behaves as 1', 30 * 60_000, 0, 30 * 60_000],
    ['a last time past the interval of 1', 2 * HOUR, 0, 5_000],
    ['almost due: at least 1 s', 24 * HOUR - 200, 24, 1_000],
  ])('%s', (_name, ago, interval, delay) => {
    settings({ autoBackupIntervalHours: interval });
    localStorage.setItem(auto.LAST_AUTO_BACKUP_KEY, String(START - ago));
    expect(auto.nextBackupDelay()).toBe(delay);
  });

  it('a fresh installation waits one interval from its first start; unreadable times count as absent', () => {
    localStorage.setItem(auto.LAST_AUTO_BACKUP_KEY, 'soon');
    auto.startAutoBackup();
    expect(localStorage.getItem(auto.INSTALLED_AT_KEY)).toBe(String(START));
    expect(auto.nextBackupDelay()).toBe(24 * HOUR);
  });

  it('disabled sets no timer; turning it on schedules from the stored time', async () => {
    settings({ autoBackupEnabled: false });
    localStorage.setItem(auto.LAST_AUTO_BACKUP_KEY, String(START - 23 * HOUR));
    auto.startAutoBackup();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(written).toEqual([]);
    useSettingsStore.getState().setAutoBackupSettings({ enabled: true });
    await vi.advanceTimersByTimeAsync(50 * 60_000 - 1_000);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(written).toHaveLength(1);
  });

  it('a sync running 40 minutes delays a due backup by at most 30 minutes', async () => {
    localStorage.setItem(auto.LAST_AUTO_BACKUP_KEY, String(START - 25 * HOUR));
    useSyncUI.setState({ channelSyncing: true });
    auto.startAutoBackup();
    await vi.advanceTimersByTimeAsync(5_000 + 30 * 60_000 - 3_000);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(written).toHaveLength(1);
  });

  it('a failing automated backup is kept for the tab and cleared by the next success', async () => {
    localStorage.setItem(auto.LAST_AUTO_BACKUP_KEY, String(START - 25 * HOUR));
    failWrite = 'disk full';
    auto.startAutoBackup();
    await vi.advanceTimersByTimeAsync(32_000);
    expect(auto.getLastAutoBackupError()).toBe('disk full');
    failWrite = null;
    await vi.advanceTimersByTimeAsync(6_000);
    expect(written).toHaveLength(1);
    expect(auto.getLastAutoBackupError()).toBeNull();
  });
});

describe('pruning and manual runs', () => {
  const seed = (names: string[]) => names.forEach((name) => files.set(`${FOLDER}/${name}`, {}));
  const OLD = ['zelmo-backup-2026-01-01T00-00-00.json', 'zelmo-backup-2026-02-01T00-00-00.json', 'zelmo-backup-2026-03-01T00-00-00.json',
    'zelmo-backup-2026-04-01T00-00-00.json', 'zelmo-backup-2026-05-01T00-00-00.json'];

  it('keeps the newest three of six', async () => {
    settings({ autoBackupMaxBackups: 3 });
    seed(OLD);
    const answer = await auto.runAutoBackupNow();
    expect(answer).toEqual({ success: true, filePath: `${FOLDER}/zelmo-backup-2026-06-01T12-00-00.json` });
    expect(await auto.listBackupFiles(FOLDER)).toEqual([OLD[3], OLD[4], 'zelmo-backup-2026-06-01T12-00-00.json']);
  });

  it('0 keeps every file', async () => {
    settings({ autoBackupMaxBackups: 0 });
    seed(OLD);
    await auto.runAutoBackupNow();
    expect(await auto.listBackupFiles(FOLDER)).toHaveLength(6);
  });

  it('never deletes other names or a link of a backup name', async () => {
    settings({ autoBackupMaxBackups: 1 });
    seed(['notes.json', ...OLD]);
    files.set(`${FOLDER}/zelmo-backup-x.json`, { link: true });
    await auto.runAutoBackupNow();
    expect([...files.keys()].sort()).toEqual([`${FOLDER}/notes.json`, `${FOLDER}/zelmo-backup-2026-06-01T12-00-00.json`, `${FOLDER}/zelmo-backup-x.json`]);
  });

  it('a custom folder is used trimmed', async () => {
    settings({ autoBackupDirectory: '  /home/me/safe  ' });
    expect(auto.hasCustomBackupDirectory()).toBe(true);
    expect(await auto.getAutoBackupDirectory()).toBe('/home/me/safe');
  });

  it('"Back up now" during a running backup answers that one is in progress', async () => {
    const first = auto.runAutoBackupNow();
    expect(await auto.runAutoBackupNow()).toEqual({ success: false, error: 'A backup is already in progress' });
    expect((await first).success).toBe(true);
    expect((await auto.runAutoBackupNow()).success).toBe(true);
  });
});
