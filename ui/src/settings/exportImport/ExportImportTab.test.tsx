// Settings > Export / Import inside the settings overlay over a fake desktop:
// the sections, the automated-backup controls, the import's confirmation and
// restart, and the database health line.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { DATA_DIR, installFakeDesktop, resetPage, type FakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

vi.mock('../backup/backupDocument', async (original) => ({
  ...(await original<typeof import('../backup/backupDocument')>()),
  buildBackupData: vi.fn(async () => ({ version: 13, sources: [], settings: {} })),
}));
const restore = vi.hoisted(() => vi.fn());
vi.mock('../backup/importBackup', async (original) => ({
  ...(await original<typeof import('../backup/importBackup')>()),
  restoreBackupText: restore,
}));

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage;
let desktop: FakeDesktop;
const BACKUPS = `${DATA_DIR}/backups`;

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  storage = installFakeStorage({ v3DefaultMigrated: true });
  desktop = installFakeDesktop();
  desktop.on('plugin:process|restart', () => null);
  desktop.on('plugin:fs|read_dir', ({ path }) =>
    [...desktop.files.keys()]
      .filter((file) => file.startsWith(`${path}/`))
      .map((file) => ({ name: file.slice(String(path).length + 1), isFile: true, isDirectory: false, isSymlink: false })),
  );
  restore.mockReset();
});
afterEach(() => {
  cleanup();
  storage.remove();
  resetPage();
  vi.useRealTimers();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function openTab() {
  render(<SettingsPanel onClose={vi.fn()} initialTab="export-import" />);
  await settle();
  return screen.getByRole('region', { name: 'Export / Import' });
}

describe('Settings > Export / Import', () => {
  it('shows its five sections; turning automated backups off hides only the two lists', async () => {
    const tab = await openTab();
    const titles = [...tab.querySelectorAll('h3, h4')].map((h) => h.textContent);
    expect(titles).toEqual(['System Backup & Restoration', 'Export Configuration', 'Automated Backup', 'Import Configuration', 'Database Health']);
    expect(within(tab).getAllByRole('combobox')).toHaveLength(2);
    expect(within(tab).queryByRole('button', { name: 'Use default folder' })).toBeNull();
    fireEvent.click(within(tab).getByRole('checkbox', { name: 'Enable automated backups' }));
    expect(useSettingsStore.getState().autoBackupEnabled).toBe(false);
    expect(within(tab).queryAllByRole('combobox')).toHaveLength(0);
    for (const name of ['Choose folder…', 'Back up now', 'Open folder']) expect(within(tab).getByRole('button', { name })).toBeTruthy();
    expect(tab.textContent).toContain('Last backup: Never');
    expect(tab.textContent).toContain(BACKUPS);
  });

  it('"Back up now" writes an owner-only file in the folder and counts it; the last automated failure shows until then', async () => {
    localStorage.setItem('zelmo:lastAutoBackupError', 'forbidden path: /mnt/gone');
    const tab = await openTab();
    expect(tab.textContent).toContain('forbidden path: /mnt/gone');
    fireEvent.click(within(tab).getByRole('button', { name: 'Back up now' }));
    await waitFor(() => expect(tab.textContent).toContain('1 backup(s) saved'));
    const write = desktop.calls.find((call) => call.cmd === 'plugin:fs|write_file')!;
    expect(String(write.args.path)).toMatch(new RegExp(`^${BACKUPS}/zelmo-backup-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.json$`));
    expect(write.args.mode).toBe(0o600);
    expect(tab.textContent).toContain(`Backup saved: ${write.args.path}`);
    expect(tab.textContent).not.toContain('Last backup: Never');
    expect(tab.textContent).not.toContain('forbidden path');
    expect(localStorage.getItem('zelmo:lastAutoBackupError')).toBeNull();
  });

  it('a custom folder offers "Use default folder", which the desktop clears', async () => {
    useSettingsStore.setState({ autoBackupDirectory: '/home/u/safe' });
    desktop.on('use_default_backup_folder', () => '');
    const tab = await openTab();
    expect(tab.textContent).toContain('(custom)');
    fireEvent.click(within(tab).getByRole('button', { name: 'Use default folder' }));
    await waitFor(() => expect(within(tab).queryByRole('button', { name: 'Use default folder' })).toBeNull());
    expect(tab.textContent).toContain(BACKUPS);
  });

  it('the import lists what the file would run, asks for the passphrase and restarts 100 ms after "Yes, Restart Now"', async () => {
    desktop.on('plugin:dialog|open', () => '/home/u/backup.json');
    desktop.files.set('/home/u/backup.json', JSON.stringify({ version: 13, sources: [], settings: { externalPlayerPath: '/usr/bin/vlc' } }));
    restore.mockImplementation(async (_text: string, options: { askPassphrase(): Promise<string | null> }) =>
      (await options.askPassphrase()) === 'secret' ? { success: true, droppedPins: [], safetyCopy: 'x' } : { success: false, error: 'Cancelled' },
    );
    const tab = await openTab();
    fireEvent.click(within(tab).getByRole('button', { name: 'Import from File' }));
    const confirm = await screen.findByRole('alertdialog', { name: 'Import Configuration' });
    expect(confirm.textContent).toContain('externalPlayerPath');
    fireEvent.click(within(confirm).getByRole('checkbox', { name: 'Import player programs and add-ons' }));
    fireEvent.click(within(confirm).getByRole('button', { name: 'Overwrite & Import' }));
    const prompt = await screen.findByRole('alertdialog', { name: 'Import Configuration' });
    fireEvent.change(prompt.querySelector('input[type=password]')!, { target: { value: 'secret' } });
    fireEvent.click(within(prompt).getByRole('button', { name: 'Unlock' }));
    const question = await screen.findByRole('alertdialog', { name: 'Restart Required' });
    expect(restore.mock.calls[0][1].importPrograms).toBe(true);
    vi.useFakeTimers();
    fireEvent.click(within(question).getByRole('button', { name: 'Yes, Restart Now' }));
    const restarts = () => desktop.calls.filter((call) => call.cmd === 'plugin:process|restart').length;
    await act(() => vi.advanceTimersByTimeAsync(99));
    expect(restarts()).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(restarts()).toBe(1);
  });

  it('a cancelled export shows "Cancelled" as an error', async () => {
    desktop.on('plugin:dialog|save', () => null);
    const tab = await openTab();
    fireEvent.click(within(tab).getByRole('button', { name: 'Export to File' }));
    await waitFor(() => expect(within(tab).getByRole('alert').textContent).toBe('Cancelled'));
  });

  it.each([
    [{ db_size: 1023, wal_size: 1024, opens_ok: true }, 'Database: 1023 B  ·  WAL: 1 KB  ·  Opens: yes', false],
    [{ db_size: 1_048_576, wal_size: 0, opens_ok: true }, 'Database: 1.0 MB  ·  WAL: 0 B  ·  Opens: yes', false],
    [{ db_size: 1_600_000_000, wal_size: 0, opens_ok: true }, 'Database: 1.49 GB  ·  WAL: 0 B  ·  Opens: yes', true],
    [{ db_size: 0, wal_size: 250_000_000, opens_ok: true }, 'Database: 0 B  ·  WAL: 238.4 MB  ·  Opens: yes', false],
    [{ db_size: 0, wal_size: 250_000_001, opens_ok: true }, 'Database: 0 B  ·  WAL: 238.4 MB  ·  Opens: yes', true],
    [{ db_size: 10, wal_size: 0, opens_ok: false }, 'Database: 10 B  ·  WAL: 0 B  ·  Opens: no', true],
  ])('health %j', async (health, line, warns) => {
    desktop.on('db_health', () => health);
    const tab = await openTab();
    fireEvent.click(within(tab).getByRole('button', { name: 'Check database health' }));
    const shown = await within(tab).findByTestId('db-health-line');
    expect(shown.textContent).toBe(line);
    expect(tab.textContent?.includes('A large or unopenable database was detected.')).toBe(warns);
  });
});
