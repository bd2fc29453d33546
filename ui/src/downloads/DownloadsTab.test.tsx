// The downloads view and the title bar's mark, drawn from records put into
// the store as the desktop's events leave them.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../i18n/setup';
import { DownloadIndicator } from './DownloadIndicator';
import { DownloadsTab, SHOW_POSTERS_KEY } from './DownloadsTab';
import { StalkerDownloadQuestion } from './StalkerDownloadQuestion';
import { useDownloadsStore, type DownloadRecord } from './downloadsStore';

let nextId = 0;
const record = (fields: Partial<DownloadRecord>): DownloadRecord => ({
  id: `dl_${nextId++}`,
  title: 'A Film',
  url: 'http://127.0.0.1/a.mp4',
  savePath: '/data/dl/Movies/A Film.mp4',
  status: 'completed',
  progress: 100,
  bytesWritten: 0,
  totalBytes: null,
  speedBytes: 0,
  addedAt: 1,
  extractSubtitles: true,
  ...fields,
});
const put = (...downloads: DownloadRecord[]) => act(() => useDownloadsStore.setState({ downloads }));
const card = (title: string) => screen.getByRole('article', { name: title });

beforeEach(() => {
  localStorage.clear();
  useDownloadsStore.setState({ downloads: [], pendingStalkerDownload: null });
});
afterEach(() => cleanup());

describe('the title bar mark', () => {
  it.each([
    [0, null, null],
    [1, 'DL', '1 download in progress'],
    [3, 'DL (3)', '3 downloads in progress'],
  ])('with %i running shows %s', (running, text, tooltip) => {
    put(...Array.from({ length: running }, () => record({ status: 'downloading' })), record({ status: 'queued' }));
    const { container } = render(<DownloadIndicator />);
    if (text === null) return expect(container.innerHTML).toBe('');
    expect(screen.getByRole('status').textContent).toBe(text);
    expect(screen.getByRole('status').getAttribute('title')).toBe(tooltip);
  });
});

describe('the downloads view', () => {
  it('says when there is nothing, and when nothing matches', () => {
    render(<DownloadsTab />);
    expect(screen.getByText('No downloads')).toBeTruthy();
    expect(screen.getByText('Start a download from Movie or Series details')).toBeTruthy();
    expect(screen.getByText('0 downloads')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Clear Completed/Failed' })).toBeNull();

    put(record({ title: 'Show - S01E02 - Pilot' }), record({ title: 'Other Film' }));
    fireEvent.change(screen.getByPlaceholderText('Search downloads...'), { target: { value: 'show' } });
    expect(screen.getAllByRole('article').map((a) => a.getAttribute('aria-label'))).toEqual(['Show - S01E02 - Pilot']);
    fireEvent.change(screen.getByPlaceholderText('Search downloads...'), { target: { value: 'nothing like it' } });
    expect(screen.getByText('No matching downloads')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(screen.getAllByRole('article')).toHaveLength(2);
  });

  it('draws each state with its badge, lines and buttons', () => {
    put(
      record({ title: 'Running', status: 'downloading', progress: 42.4, bytesWritten: 1536, totalBytes: 1048576, speedBytes: 2048 }),
      record({ title: 'Remux', status: 'downloading', statusText: 'Extracting 2 subtitle streams' }),
      record({ title: 'Held', status: 'paused', progress: 10, bytesWritten: 1024, totalBytes: 10240 }),
      record({ title: 'Waiting', status: 'queued' }),
      record({ title: 'Broken', status: 'failed', error: 'HTTP 404' }),
      record({ title: 'Show - S01E02 - Pilot', watchProgressSeconds: 30, durationSecs: 120 }),
    );
    render(<DownloadsTab />);
    const running = within(card('Running'));
    expect(running.getByText('DOWNLOADING')).toBeTruthy();
    expect(running.getByText('1.5 KB / 1 MB')).toBeTruthy();
    expect(running.getByText('2.0 KB/s')).toBeTruthy();
    expect(running.getByText('42%')).toBeTruthy();
    expect(running.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('42');

    const remux = within(card('Remux'));
    expect(remux.getByText('EXTRACTING SUBTITLES')).toBeTruthy();
    expect(remux.getByText('Video finished downloading.')).toBeTruthy();
    expect(remux.getByText('Extracting 2 subtitles please wait')).toBeTruthy();
    expect((remux.getByRole('button', { name: 'Pause download' }) as HTMLButtonElement).disabled).toBe(true);
    expect(remux.getByRole('button', { name: 'Pause download' }).getAttribute('title')).toBe('Cannot pause during post-processing');

    const held = within(card('Held'));
    expect(held.getAllByText('PAUSED')).toHaveLength(2);
    expect(held.queryByText(/KB\/s/)).toBeNull();
    expect(held.getByRole('button', { name: 'Resume download' })).toBeTruthy();
    expect(held.getByRole('button', { name: 'Cancel download' })).toBeTruthy();

    expect(within(card('Waiting')).getByText('Waiting in queue...')).toBeTruthy();
    expect(within(card('Broken')).getByText('HTTP 404')).toBeTruthy();
    expect(within(card('Broken')).getByText('FAILED')).toBeTruthy();

    const done = within(card('Show - S01E02 - Pilot'));
    expect(done.getByRole('heading').textContent).toContain('Show');
    expect(done.getByText('S01E02 · Pilot')).toBeTruthy();
    expect(done.getByRole('button', { name: 'Remove from list' })).toBeTruthy();
    expect(done.queryByRole('button', { name: 'Pause download' })).toBeNull();

    // Without posters the watched share is written out; the choice is kept.
    fireEvent.click(screen.getByRole('checkbox', { name: 'Show Posters' }));
    expect(done.getByText('Watched: 25%')).toBeTruthy();
    expect(localStorage.getItem(SHOW_POSTERS_KEY)).toBe('false');

    fireEvent.click(screen.getByRole('button', { name: 'Clear Completed/Failed' }));
    expect(useDownloadsStore.getState().downloads.map((d) => d.title)).toEqual(['Running', 'Remux', 'Waiting']);
  });

  it('shows a title with markup as text', () => {
    put(record({ title: '<img src=x onerror=alert(1)>' }));
    render(<DownloadsTab />);
    expect(screen.getByRole('heading').textContent).toContain('<img src=x onerror=alert(1)>');
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });
});

describe('the portal question', () => {
  it('asks with the title and clears on cancel', () => {
    act(() => useDownloadsStore.setState({ pendingStalkerDownload: { title: 'Portal Film', url: 'stalker_vod_1' } }));
    render(<StalkerDownloadQuestion />);
    const dialog = screen.getByRole('alertdialog', { name: 'Extract Subtitles?' });
    expect(within(dialog).getByText('Portal Film')).toBeTruthy();
    expect(within(dialog).getByText('Would you like to extract subtitles for this VOD?')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: 'Download Video Only' })).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(useDownloadsStore.getState().pendingStalkerDownload).toBeNull();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
