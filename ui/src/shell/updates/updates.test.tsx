// The update dialog's pieces: the notes renderer, the download's percentage,
// the dialog that cannot be closed mid-download, the quiet background check
// and the what's-new check of the first start of a version.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18nSetup } from '../../i18n';
import { NO_PROGRESS, progressAfter } from './downloadProgress';
import { ReleaseNotes } from './ReleaseNotes';
import { openUpdateDialog } from '../../common/updateDialogOpener';
import { UpdateDialog } from './UpdateDialog';
import { BACKGROUND_CHECK_DELAY_MS, resetUpdateChecksForTests, UpdateDialogs } from './UpdateDialogs';
import { checkForUpdateInBackground, type DownloadEvent, type UpdateOffer, updaterClient } from './updaterClient';
import { LAST_VERSION_KEY, whatsNewVersion } from './whatsNew';

beforeAll(() => i18nSetup());
afterEach(() => cleanup());

const OFFER: UpdateOffer = { rid: 1, currentVersion: '2.5.7', version: '2.6.0', date: null, body: '## Highlights\n- **Faster** start' };

describe('release notes', () => {
  it.each([
    ['LF', '## Title\n- first **bold** word\n- second\nplain line'],
    ['CR LF', '## Title\r\n- first **bold** word\r\n- second\r\nplain line'],
    ['underscores', '## Title\n- first __bold__ word\n* second\nplain line'],
  ])('draws a heading, one list of two items and a paragraph (%s)', (_name, notes) => {
    const { container } = render(<ReleaseNotes notes={notes} />);
    const blocks = [...container.firstElementChild!.children].map((element) => element.tagName);
    expect(blocks).toEqual(['H2', 'UL', 'P']);
    expect(container.querySelector('h2')!.textContent).toBe('Title');
    const items = container.querySelectorAll('ul > li');
    expect([...items].map((item) => item.textContent)).toEqual(['first bold word', 'second']);
    expect(items[0].querySelector('strong')!.textContent).toBe('bold');
    expect(container.querySelector('p')!.textContent).toBe('plain line');
  });

  it('closes a list at an empty line and shows markup as text', () => {
    const { container } = render(<ReleaseNotes notes={'- a\n\n- b\n<b>x</b> **y** and **z**'} />);
    expect(container.querySelectorAll('ul')).toHaveLength(2);
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('p')!.textContent).toBe('<b>x</b> y and z');
    expect(container.querySelectorAll('p strong')).toHaveLength(2);
  });
});

describe('download progress', () => {
  const run = (events: DownloadEvent[]) => {
    const seen: number[] = [];
    events.reduce((state, event) => {
      const next = progressAfter(state, event);
      seen.push(next.percent);
      return next;
    }, NO_PROGRESS);
    return seen;
  };

  it('rounds the received share to whole percent', () => {
    expect(
      run([
        { event: 'Started', data: { contentLength: 300 } },
        { event: 'Progress', data: { chunkLength: 1 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Progress', data: { chunkLength: 199 } },
        { event: 'Finished' },
      ]),
    ).toEqual([0, 0, 34, 100, 100]);
  });

  it('stays at 0 % without a length until Finished', () => {
    expect(
      run([{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 5000 } }, { event: 'Finished' }]),
    ).toEqual([0, 0, 100]);
  });
});

function fakeClient(overrides: Partial<typeof updaterClient> = {}): typeof updaterClient {
  return {
    check: vi.fn(async () => OFFER),
    download: vi.fn(async () => undefined),
    install: vi.fn(async () => ({ installed: true })),
    appVersion: vi.fn(async () => '2.5.7'),
    relaunch: vi.fn(async () => null),
    ...overrides,
  };
}

describe('update dialog', () => {
  it('keeps open on a backdrop click or Escape while downloading, then restarts', async () => {
    let emit: (event: DownloadEvent) => void = () => undefined;
    let finish: () => void = () => undefined;
    const client = fakeClient({
      download: vi.fn(
        (_offer: UpdateOffer, onEvent: (event: DownloadEvent) => void) =>
          new Promise<void>((resolve) => {
            emit = onEvent;
            finish = resolve;
          }),
      ),
    });
    const onClose = vi.fn();
    const { container } = render(<UpdateDialog client={client} onClose={onClose} />);
    const dialog = await screen.findByRole('dialog', { name: 'Update Available' });
    expect(within(dialog).getByText('v2.6.0')).toBeTruthy();
    expect(within(dialog).getByRole('heading', { name: 'Highlights' })).toBeTruthy();

    fireEvent.click(within(dialog).getByRole('button', { name: 'Update Now' }));
    await screen.findByRole('dialog', { name: 'Downloading Update' });
    act(() => {
      emit({ event: 'Started', data: { contentLength: 200 } });
      emit({ event: 'Progress', data: { chunkLength: 101 } });
    });
    expect(screen.getByText('51% downloaded')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    const backdrop = container.ownerDocument.querySelector('.update-dialog-overlay')!;
    fireEvent.pointerDown(backdrop);
    fireEvent.click(backdrop);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => finish());
    await waitFor(() => expect(client.relaunch).toHaveBeenCalled());
  });

  it('says the update is installed when only the restart fails', async () => {
    const client = fakeClient({ relaunch: vi.fn(async () => Promise.reject(new Error('exec failed'))) });
    render(<UpdateDialog client={client} onClose={() => undefined} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Update Now' }));
    const dialog = await screen.findByRole('dialog', { name: 'Update Installed' });
    expect(within(dialog).getByText('The update is installed. Restart Vantrel to start using it.')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: 'Restart Now' })).toBeTruthy();
  });

  it('shows where the verified package was kept when it cannot be installed in place', async () => {
    const client = fakeClient({ install: vi.fn(async () => ({ installed: false, savedTo: '/c/Vantrel.AppImage' })) });
    render(<UpdateDialog client={client} onClose={() => undefined} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Update Now' }));
    await screen.findByText('Automatic install is not available for this installation; the verified package was saved to /c/Vantrel.AppImage');
    expect(client.relaunch).not.toHaveBeenCalled();
  });

  it('tells a failed check and tries again', async () => {
    const check = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce(null);
    render(<UpdateDialog client={fakeClient({ check })} onClose={() => undefined} />);
    await screen.findByText('Failed to check for updates. Please try again later.');
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    await screen.findByRole('dialog', { name: 'Up to Date' });
    expect(screen.getByText('Current version: v2.5.7')).toBeTruthy();
  });
});

describe('background check', () => {
  it.each([
    ['an offer opens the dialog', async () => OFFER, 1],
    ['no offer shows nothing', async () => null, 0],
    ['a failure shows nothing', async () => Promise.reject(new Error('offline')), 0],
  ])('%s', async (_name, check, opened) => {
    const open = vi.fn();
    await checkForUpdateInBackground(open, check as () => Promise<UpdateOffer | null>);
    expect(open).toHaveBeenCalledTimes(opened);
  });
});

describe("what's-new check", () => {
  beforeEach(() => localStorage.clear());

  it('opens once on the first start of a version and stores it at once', async () => {
    expect(await whatsNewVersion(async () => '2.5.7')).toBe('2.5.7');
    expect(localStorage.getItem(LAST_VERSION_KEY)).toBe('2.5.7');
    expect(await whatsNewVersion(async () => '2.5.7')).toBeNull();
    expect(await whatsNewVersion(async () => '2.5.6')).toBe('2.5.6');
  });

  it.each([
    ['a failed version read', async () => Promise.reject(new Error('no bridge'))],
    ['an empty answer', async () => ''],
    ['no answer', async () => null],
  ])('opens nothing and stores nothing on %s', async (_name, read) => {
    expect(await whatsNewVersion(read)).toBeNull();
    expect(localStorage.getItem(LAST_VERSION_KEY)).toBeNull();
  });
});

describe('the shell host', () => {
  beforeEach(() => {
    localStorage.clear();
    resetUpdateChecksForTests();
  });

  it("shows what's new on the first start and checks quietly five seconds after mounting", async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    try {
      const client = fakeClient();
      render(<UpdateDialogs client={client} />);
      await screen.findByRole('dialog', { name: "What's New:" });
      expect(localStorage.getItem(LAST_VERSION_KEY)).toBe('2.5.7');
      expect(client.check).not.toHaveBeenCalled();
      await act(async () => vi.advanceTimersByTime(BACKGROUND_CHECK_DELAY_MS - 100));
      expect(client.check).not.toHaveBeenCalled();
      await act(async () => vi.advanceTimersByTime(100));
      // The quiet check's offer opens the dialog, which checks again for itself.
      await screen.findByRole('dialog', { name: 'Update Available' });
      expect(client.check).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('opens the update dialog through the registered opener, and nothing once unmounted', async () => {
    localStorage.setItem(LAST_VERSION_KEY, '2.5.7');
    const client = fakeClient({ check: vi.fn(async () => null) });
    const { unmount } = render(<UpdateDialogs client={client} />);
    act(() => openUpdateDialog());
    await screen.findByRole('dialog', { name: 'Up to Date' });
    expect(screen.queryByRole('dialog', { name: "What's New:" })).toBeNull();
    unmount();
    act(() => openUpdateDialog());
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
