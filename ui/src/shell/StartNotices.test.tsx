// The start's notices drawn from the desktop's answers: the texts the user
// reads, and the commands each button sends.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18nSetup } from '../i18n';
import { resetStartNoticesForTests, StartNotices } from './StartNotices';

type Answers = Record<string, unknown>;
let answers: Answers;
const sent = vi.fn();

beforeAll(() => i18nSetup());
beforeEach(() => {
  resetStartNoticesForTests();
  sent.mockReset();
  answers = { settings_file_notice: null, library_notice: null };
  window.__SHELL_INTERNALS__ = {
    invoke: vi.fn((cmd: string, args: unknown) => {
      sent(cmd, args);
      if (!(cmd in answers)) return Promise.resolve(null);
      const answer = answers[cmd];
      return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer);
    }),
    transformCallback: () => 1,
  } as never;
});
afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
});

describe('the settings file notice', () => {
  it('names the kept file and shows it in its folder', async () => {
    answers.settings_file_notice = { why: 'unreadable', keptAs: '.settings.dat.unreadable-20261228T030000Z', folder: '/data' };
    render(<StartNotices />);
    const dialog = await screen.findByRole('alertdialog', { name: 'Settings file' });
    expect(dialog.querySelector('.modal-message')?.textContent).toBe(
      'Your settings file could not be read; it was kept as .settings.dat.unreadable-20261228T030000Z. Vantrel started with default settings.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Open folder' }));
    await waitFor(() =>
      expect(sent).toHaveBeenCalledWith('open_file_location', { filePath: '/data/.settings.dat.unreadable-20261228T030000Z' }),
    );
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each([
    ['unopened', /^Some saved passwords and keys in your settings could not be opened with this computer's key\. The settings file was kept as \.settings\.dat\.unopened-1 /],
    ['locked', /^Your keyring is locked or unavailable, .* They are kept as they are in \.settings\.dat\.unopened-1 /],
  ])('tells of saved secrets that do not open (%s)', async (why, text) => {
    answers.settings_file_notice = { why, keptAs: '.settings.dat.unopened-1', folder: '/data' };
    render(<StartNotices />);
    const dialog = await screen.findByRole('alertdialog', { name: 'Settings file' });
    expect(dialog.querySelector('.modal-message')?.textContent).toMatch(text);
  });

  it('shows nothing when the desktop has nothing to tell or cannot be asked', async () => {
    answers.settings_file_notice = new Error('unknown command');
    render(<StartNotices />);
    await waitFor(() => expect(sent).toHaveBeenCalledWith('library_notice', expect.anything()));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

describe('the library notice', () => {
  const damaged = { file: 'zelmo.db', folder: '/data', reason: 'file is not a database' };

  it('moves the damaged library aside and restarts for a new one', async () => {
    answers.library_notice = damaged;
    answers.start_new_library = { keptAs: 'zelmo.db.unreadable-20261228T030000Z' };
    render(<StartNotices />);
    const dialog = await screen.findByRole('alertdialog', { name: 'Library' });
    expect(dialog.querySelector('.modal-message')?.textContent).toMatch(
      /^Your library \(zelmo\.db\) could not be opened: file is not a database\. The file was kept as it is\./,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Start with a new library' }));
    await waitFor(() => expect(sent).toHaveBeenCalledWith('plugin:process|restart', {}));
    const order = sent.mock.calls.map(([cmd]) => cmd);
    expect(order.indexOf('start_new_library')).toBeLessThan(order.indexOf('plugin:process|restart'));
  });

  it('quits, and comes back with the reason when the file could not be moved', async () => {
    answers.library_notice = damaged;
    answers.start_new_library = new Error('could not move zelmo.db aside: Permission denied');
    render(<StartNotices />);
    fireEvent.click(await screen.findByRole('button', { name: 'Start with a new library' }));
    const again = await screen.findByRole('alertdialog', { name: 'Library' });
    await waitFor(() => expect(again.querySelector('.modal-message')?.textContent).toContain('Permission denied'));
    expect(sent).not.toHaveBeenCalledWith('plugin:process|restart', expect.anything());
    fireEvent.click(screen.getByRole('button', { name: 'Quit' }));
    await waitFor(() => expect(sent).toHaveBeenCalledWith('plugin:process|exit', { code: 0 }));
  });
});
