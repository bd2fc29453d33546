// The DVR settings tab on the real schema, with a desktop whose folder
// choosers answer as each test says (the recordings chooser writes the
// library's storage_path itself, as the real one does).
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../epg/testing/fakeDesktop';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { until } from '../testing/until';
import { DvrSettingsTab } from './DvrSettingsTab';

useTestDatabase();
let desktop: FakeDesktop;
let chooser: (cmd: string) => unknown;

beforeEach(() => {
  chooser = () => null;
  desktop = installFakeDesktop((cmd) => chooser(cmd));
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
});

const stored = async (key: string) => (await db.dvrSettings.get(key))?.value;
// Waits on real timeouts until the row holds `value`.
async function storedBecomes(key: string, value: string) {
  for (let i = 0; ; i++) {
    const now = await stored(key);
    if (now === value) return;
    if (i > 100) expect(now).toBe(value);
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  }
}
const store = (rows: Record<string, string>) =>
  Promise.all(Object.entries(rows).map(([key, value]) => db.dvrSettings.put({ key, value })));

async function open() {
  const view = render(<DvrSettingsTab />);
  await until(() => expect(screen.getByRole('heading', { name: 'Storage Location' })).toBeTruthy());
  return view;
}

const slider = (name: string) => screen.getByRole('slider', { name }) as HTMLInputElement;
const field = (name: string) => screen.getByRole('textbox', { name }) as HTMLInputElement;

describe('the paddings', () => {
  it('shows a stored start padding of 0 as "None", and a missing one as 1 min', async () => {
    await store({ default_start_padding_sec: '0' });
    await open();
    expect(slider('Start Padding').value).toBe('0');
    expect(slider('Start Padding').getAttribute('aria-valuetext')).toBe('None');
    expect(slider('End Padding').getAttribute('aria-valuetext')).toBe('5 mins');
    cleanup();
    await db.dvrSettings.delete('default_start_padding_sec');
    await open();
    expect(slider('Start Padding').getAttribute('aria-valuetext')).toBe('1 min');
  });

  it('saves a custom end padding in seconds and grows the slider to it', async () => {
    await open();
    const minutes = screen.getByRole('spinbutton', { name: 'Custom End Padding (minutes)' });
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect((minutes as HTMLInputElement).value).toBe('5');

    fireEvent.change(minutes, { target: { value: '20' } });
    fireEvent.click(save);
    await storedBecomes('default_end_padding_sec', '1200');
    await until(() => expect(slider('End Padding').max).toBe('1200'));
    expect(slider('End Padding').value).toBe('1200');
    expect(slider('End Padding').getAttribute('aria-valuetext')).toBe('20 mins');

    fireEvent.change(minutes, { target: { value: '1.5' } });
    fireEvent.click(save);
    await storedBecomes('default_end_padding_sec', '90');
    expect(slider('End Padding').max).toBe('900');

    for (const text of ['-1', '']) {
      fireEvent.change(minutes, { target: { value: text } });
      expect(save.disabled).toBe(true);
    }

    // Moving the slider rewrites the custom minutes.
    fireEvent.change(slider('End Padding'), { target: { value: '150' } });
    expect((minutes as HTMLInputElement).value).toBe('2.5');
    await storedBecomes('default_end_padding_sec', '150');
  });
});

describe('the cleanup', () => {
  it('keeps "Indefinitely" as the text null and shows it again when reopened', async () => {
    await store({ auto_cleanup_enabled: 'true' });
    await open();
    fireEvent.change(screen.getByRole('combobox', { name: 'Keep Recordings For' }), { target: { value: 'null' } });
    await storedBecomes('keep_recordings_days', 'null');
    cleanup();
    await open();
    const keep = screen.getByRole('combobox', { name: 'Keep Recordings For' }) as HTMLSelectElement;
    expect(keep.selectedOptions[0].textContent).toBe('Indefinitely (Until space is needed)');
  });

  it('hides the limit and the retention while Auto-Cleanup is off, and keeps their stored values', async () => {
    await store({ auto_cleanup_enabled: 'true', max_disk_usage_percent: '90', keep_recordings_days: '14' });
    await open();
    expect(slider('Max Disk Usage Threshold').getAttribute('aria-valuetext')).toBe('90%');
    fireEvent.click(screen.getByRole('switch', { name: 'Auto-Cleanup' }));
    await storedBecomes('auto_cleanup_enabled', 'false');
    expect(screen.queryByRole('slider', { name: 'Max Disk Usage Threshold' })).toBeNull();
    expect(screen.queryByRole('combobox', { name: 'Keep Recordings For' })).toBeNull();
    expect([await stored('max_disk_usage_percent'), await stored('keep_recordings_days')]).toEqual(['90', '14']);
  });
});

describe('the stream options', () => {
  it('saves the reconnect strategy and a passing argument text, trimmed, when the field is left', async () => {
    await store({ reconnect_strategy: 'ALWAYS' });
    await open();
    const strategy = screen.getByRole('combobox', { name: 'Reconnect Strategy' }) as HTMLSelectElement;
    expect(strategy.value).toBe('aggressive');
    fireEvent.change(strategy, { target: { value: 'off' } });
    await storedBecomes('reconnect_strategy', 'off');

    fireEvent.change(field('Input arguments'), { target: { value: '  -probesize 10M ' } });
    expect(await stored('extra_input_args')).toBeUndefined();
    fireEvent.blur(field('Input arguments'));
    await storedBecomes('extra_input_args', '-probesize 10M');
  });

  it.each([
    ['-metadata "title=x', 'Check the arguments: an unfinished quote, a line break, or too many characters.'],
    ['-i x', '"-i" is set by the app and cannot be changed here.'],
    ['-a C:\\x', '"C:\\x" looks like a file or URL. Put it in quotes as the value of a flag.'],
  ])('keeps %j in its field with its problem and saves nothing', async (text, problem) => {
    await store({ extra_input_args: '-probesize 10M' });
    await open();
    const input = field('Input arguments');
    fireEvent.change(input, { target: { value: text } });
    expect(within(input.parentElement!).getByRole('alert').textContent).toBe(problem);
    expect(input.getAttribute('aria-invalid')).toBe('true');
    fireEvent.blur(input);
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(input.value).toBe(text);
    expect(await stored('extra_input_args')).toBe('-probesize 10M');
  });
});

describe('the folders', () => {
  it('shows the folder the desktop chose, keeps it on a cancel, and says when the chooser fails', async () => {
    await open();
    const storage = field('Storage Location');
    expect(storage.placeholder).toBe('Default location');
    expect(screen.getByText('Storage path is required for recordings to work')).toBeTruthy();
    const browse = () => screen.getAllByRole('button', { name: 'Browse' });

    chooser = (cmd) => {
      if (cmd !== 'choose_recordings_folder') return null;
      return db.dvrSettings.put({ key: 'storage_path', value: '/media/recordings' }).then(() => '/media/recordings');
    };
    fireEvent.click(browse()[0]);
    await until(() => expect(storage.value).toBe('/media/recordings'));
    expect(screen.queryByText('Storage path is required for recordings to work')).toBeNull();

    // A cancel answers the folder in use and writes nothing.
    chooser = (cmd) => (cmd === 'choose_recordings_folder' ? '/home/user/Videos/IPTV-Recordings' : null);
    fireEvent.click(browse()[0]);
    await until(() => expect(desktop.calls.filter((c) => c.cmd === 'choose_recordings_folder')).toHaveLength(2));
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(storage.value).toBe('/media/recordings');

    chooser = () => {
      throw 'no dialog to ask with';
    };
    fireEvent.click(browse()[0]);
    await until(() => expect(screen.getByText('Failed to select directory')).toBeTruthy());
  });

  it('stores the downloads folder through the desktop and mirrors the subfolder switch', async () => {
    await store({ separate_download_folders: 'false' });
    await open();
    expect(useSettingsStore.getState().separateDownloadFolders).toBe(false);
    expect(field('Downloads Location').placeholder).toBe('Ask every time');

    chooser = (cmd) => (cmd === 'choose_downloads_folder' ? '/media/downloads' : null);
    fireEvent.click(screen.getAllByRole('button', { name: 'Browse' })[1]);
    await until(() => expect(field('Downloads Location').value).toBe('/media/downloads'));
    expect(useSettingsStore.getState().downloadsPath).toBe('/media/downloads');

    fireEvent.click(screen.getByRole('switch', { name: 'Organize Downloads into Subfolders' }));
    await storedBecomes('separate_download_folders', 'true');
    expect(useSettingsStore.getState().separateDownloadFolders).toBe(true);

    chooser = () => {
      throw 'no dialog to ask with';
    };
    fireEvent.click(screen.getAllByRole('button', { name: 'Browse' })[1]);
    await until(() => expect(screen.getByText('Failed to select downloads directory')).toBeTruthy());
    expect(useSettingsStore.getState().downloadsPath).toBe('/media/downloads');
  });
});
