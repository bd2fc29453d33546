// The downloads list against a desktop that records its commands and answers
// or refuses them, with the progress events sent as the desktop sends them.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useToastStore } from '../common/toastStore';
import { i18nSetup } from '../i18n';
import {
  DOWNLOADS_STORAGE_KEY,
  loadDownloads,
  resetDownloadsForTests,
  useDownloadsStore,
  type DownloadProgress,
  type DownloadRecord,
} from './downloadsStore';

let desktop: FakeDesktop;
// A refusal text per command; every other command succeeds.
let refusals: Record<string, string>;

const store = () => useDownloadsStore.getState();
const flush = () => vi.advanceTimersByTimeAsync(0);
const mediaCalls = () =>
  desktop.calls.filter((c) => c.cmd === 'download_media').map((c) => c.args.request as Record<string, unknown>);
const byTitle = (title: string) => store().downloads.find((d) => d.title === title)!;

function event(title: string, status: DownloadProgress['status'], progress = 100): void {
  desktop.emit('download:event', {
    id: byTitle(title).id,
    status,
    progress,
    bytes_written: progress * 10,
    total_bytes: 1000,
    speed_bytes: 0,
    error: '',
    status_text: '',
  });
}

async function start(title: string, url = `http://127.0.0.1/${title}.mp4`): Promise<void> {
  await store().startDownload({ title, url, category: 'Movie' });
  await flush();
}

beforeAll(() => i18nSetup());
beforeEach(async () => {
  vi.useFakeTimers();
  localStorage.clear();
  refusals = {};
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ downloadsPath: '/data/dl', separateDownloadFolders: true });
  desktop = installFakeDesktop((cmd, args) => {
    if (refusals[cmd] !== undefined) return Promise.reject(refusals[cmd]);
    if (cmd === 'download_media') return (args.request as { save_path: string }).save_path;
    return null;
  });
  resetDownloadsForTests();
  await loadDownloads();
});
afterEach(() => {
  resetDownloadsForTests();
  removeFakeDesktop();
  vi.useRealTimers();
});

describe('the queue', () => {
  it.each(['completed', 'paused', 'failed', 'canceled'] as const)(
    'runs one at a time: the second starts after the first ends %s',
    async (ending) => {
      await start('First');
      await start('Second');
      expect(byTitle('First').status).toBe('downloading');
      expect(byTitle('Second').status).toBe('queued');
      expect(mediaCalls().map((r) => r.title)).toEqual(['First']);

      event('First', ending, 40);
      await flush();
      expect(byTitle('First').status).toBe(ending);
      expect(byTitle('Second').status).toBe('downloading');
      expect(mediaCalls().map((r) => [r.title, r.resume])).toEqual([
        ['First', false],
        ['Second', false],
      ]);
    },
  );

  it('sends the whole request and keeps the file the desktop answers', async () => {
    desktop = installFakeDesktop((cmd) => (cmd === 'download_media' ? '/data/dl/Movies/Film (2).mp4' : null));
    await store().startDownload({ title: 'Film', url: 'http://127.0.0.1/f.mp4', userAgent: 'UA', durationSecs: 60, category: 'Movie' });
    expect(mediaCalls()).toEqual([
      {
        id: expect.stringMatching(/^dl_\d+_[0-9a-z]{7}$/),
        title: 'Film',
        url: 'http://127.0.0.1/f.mp4',
        save_path: '/data/dl/Movies/Film.mp4',
        user_agent: 'UA',
        duration_secs: 60,
        resume: false,
        extract_subtitles: true,
      },
    ]);
    expect(byTitle('Film').savePath).toBe('/data/dl/Movies/Film (2).mp4');
  });

  it('pausing and resuming restarts the download with resume once it had progress', async () => {
    await start('Film');
    await store().pauseDownload(byTitle('Film').id);
    expect(desktop.calls.filter((c) => c.cmd === 'pause_download')).toEqual([
      { cmd: 'pause_download', args: { id: byTitle('Film').id } },
    ]);
    event('Film', 'paused', 40);
    await flush();
    expect(byTitle('Film')).toMatchObject({ status: 'paused', progress: 40, bytesWritten: 400 });

    store().resumeDownload(byTitle('Film').id);
    expect(byTitle('Film').status).toBe('queued');
    await vi.advanceTimersByTimeAsync(50);
    expect(byTitle('Film').status).toBe('downloading');
    expect(mediaCalls().map((r) => r.resume)).toEqual([false, true]);
  });

  it('a refused start marks the download failed, says so, and the queue moves on', async () => {
    refusals.download_media = 'Refused to save a download outside the download folder: /x.mp4';
    await start('Refused');
    expect(byTitle('Refused')).toMatchObject({ status: 'failed', error: refusals.download_media });
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([
      `Failed to start download: ${refusals.download_media}`,
    ]);

    delete refusals.download_media;
    await start('Running');
    await start('Broken');
    await start('Last');
    refusals.download_media = 'Download folder unavailable: gone';
    event('Running', 'completed');
    await flush();
    expect(byTitle('Broken')).toMatchObject({ status: 'failed', error: 'Download folder unavailable: gone' });
    delete refusals.download_media;
    await vi.advanceTimersByTimeAsync(100);
    expect(byTitle('Last').status).toBe('downloading');
  });

  it('a pause or cancel the desktop no longer knows is taken as done', async () => {
    refusals.pause_download = 'Download not found or already finished';
    refusals.cancel_download = 'Download not found or already finished';
    await start('Paused');
    await start('Next');
    await store().pauseDownload(byTitle('Paused').id);
    await flush();
    expect(byTitle('Paused').status).toBe('paused');
    expect(byTitle('Next').status).toBe('downloading');
    await store().cancelDownload(byTitle('Next').id);
    expect(byTitle('Next').status).toBe('canceled');
  });

  it('cancelling a paused download deletes its part; queued ones are only marked', async () => {
    await start('Running');
    await start('Waiting');
    await store().cancelDownload(byTitle('Waiting').id);
    expect(byTitle('Waiting').status).toBe('canceled');
    event('Running', 'paused', 10);
    await flush();
    await store().cancelDownload(byTitle('Running').id);
    expect(byTitle('Running').status).toBe('canceled');
    expect(desktop.calls.filter((c) => c.cmd === 'delete_download_file').map((c) => c.args)).toEqual([
      { path: '/data/dl/Movies/Running.mp4' },
    ]);

    store().clearCompleted();
    expect(store().downloads).toEqual([]);
  });
});

describe('the stored list', () => {
  const stored = (overrides: Partial<DownloadRecord>): DownloadRecord => ({
    id: `dl_${overrides.title}`,
    title: 'x',
    url: 'http://127.0.0.1/x.mp4',
    savePath: '/data/dl/Movies/x.mp4',
    status: 'queued',
    progress: 0,
    bytesWritten: 0,
    totalBytes: null,
    speedBytes: 0,
    addedAt: 1,
    extractSubtitles: true,
    ...overrides,
  });

  it('a download that ran at the last exit loads failed; queued ones wait', async () => {
    resetDownloadsForTests();
    localStorage.setItem(
      DOWNLOADS_STORAGE_KEY,
      JSON.stringify({
        state: {
          downloads: [
            stored({ title: 'Plain', status: 'downloading' }),
            stored({ title: 'Remux', status: 'downloading', statusText: 'Extracting 2 subtitles' }),
            stored({ title: 'Waiting', status: 'queued' }),
            stored({ title: 'Held', status: 'paused', progress: 30 }),
          ],
        },
        version: 0,
      }),
    );
    await loadDownloads();
    await flush();
    expect(store().downloads.map((d) => [d.title, d.status, d.error, d.statusText])).toEqual([
      ['Plain', 'failed', 'Interrupted by app restart', undefined],
      ['Remux', 'failed', 'Interrupted: Extracting 2 subtitles', undefined],
      ['Waiting', 'queued', undefined, undefined],
      ['Held', 'paused', undefined, undefined],
    ]);
    // Left over from the last run: nothing starts until something runs the queue.
    expect(mediaCalls()).toEqual([]);

    // The resumed one is the oldest queued now: it goes first, with what it had.
    store().resumeDownload(byTitle('Held').id);
    await vi.advanceTimersByTimeAsync(50);
    expect(byTitle('Held').status).toBe('downloading');
    expect(byTitle('Waiting').status).toBe('queued');
    expect(mediaCalls().map((r) => [r.title, r.resume])).toEqual([['Held', true]]);
  });

  it('a download started before the list was read adds to the stored list', async () => {
    resetDownloadsForTests();
    localStorage.setItem(
      DOWNLOADS_STORAGE_KEY,
      JSON.stringify({ state: { downloads: [stored({ title: 'Kept', status: 'completed' })] }, version: 0 }),
    );
    await start('Early');
    expect(store().downloads.map((d) => d.title)).toEqual(['Early', 'Kept']);
    const saved = JSON.parse(localStorage.getItem(DOWNLOADS_STORAGE_KEY)!);
    expect(saved.state.downloads.map((d: DownloadRecord) => d.title)).toEqual(['Early', 'Kept']);
  });

  it('keeps the list in storage and the watch position of a played file', async () => {
    await start('Film');
    store().saveDownloadProgress('file:///DATA/dl/Movies/Film.mp4', 120, 3600);
    store().saveDownloadProgress('/elsewhere.mp4', 5, 10);
    store().saveDownloadProgress('\\data\\dl\\movies\\film.mp4', 130, 0);
    expect(byTitle('Film')).toMatchObject({ watchProgressSeconds: 130, durationSecs: 3600 });
    const saved = JSON.parse(localStorage.getItem(DOWNLOADS_STORAGE_KEY)!);
    expect(Object.keys(saved.state)).toEqual(['downloads']);
    expect(saved.state.downloads[0]).toMatchObject({ title: 'Film', watchProgressSeconds: 130 });
  });
});

describe('portal downloads', () => {
  it.each([
    ['Extract Subtitles', true],
    ['Download Video Only', false],
  ])('ask first; "%s" sends its choice', async (_answer, choice) => {
    await store().startDownload({ title: 'Portal', url: 'stalker_vod_12', category: 'Movie' });
    expect(store().pendingStalkerDownload).toMatchObject({ title: 'Portal', url: 'stalker_vod_12' });
    expect(mediaCalls()).toEqual([]);
    await store().confirmStalkerDownload(choice);
    expect(store().pendingStalkerDownload).toBeNull();
    expect(mediaCalls().map((r) => r.extract_subtitles)).toEqual([choice]);
  });

  it('cancelling the question adds nothing', async () => {
    await store().startDownload({ title: 'Portal', url: 'http://h/x', directUrl: 'stalker_ch_1' });
    store().cancelStalkerDownload();
    expect(store().pendingStalkerDownload).toBeNull();
    expect(store().downloads).toEqual([]);
  });
});
