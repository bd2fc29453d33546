// The in-page viewer over a fake hls.js and fake timers: the playlist it
// loads, the retries of fatal errors and the message that ends them, the
// player destroyed with the cell, and the cell where nothing can play HLS.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { HlsCell, setHlsViewerPaused, type HlsModule } from './HlsCell';
import type { Slot } from './layoutRules';

type Handler = (event: string, data: Record<string, unknown>) => void;

class FakeHls {
  static supported = true;
  static made: FakeHls[] = [];
  static Events = { MANIFEST_PARSED: 'hlsManifestParsed', ERROR: 'hlsError' };
  static ErrorTypes = { NETWORK_ERROR: 'networkError', MEDIA_ERROR: 'mediaError', OTHER_ERROR: 'otherError' };
  static isSupported() {
    return FakeHls.supported;
  }
  handlers = new Map<string, Handler>();
  loaded: string[] = [];
  restarts = 0;
  recoveries = 0;
  destroyed = false;
  constructor(readonly config: Record<string, unknown>) {
    FakeHls.made.push(this);
  }
  on(event: string, handler: Handler) {
    this.handlers.set(event, handler);
  }
  loadSource(url: string) {
    this.loaded.push(url);
  }
  attachMedia() {}
  startLoad() {
    this.restarts += 1;
  }
  recoverMediaError() {
    this.recoveries += 1;
  }
  destroy() {
    this.destroyed = true;
  }
  fail(type: string, details: string) {
    act(() => this.handlers.get(FakeHls.Events.ERROR)?.('hlsError', { fatal: true, type, details }));
  }
}

const loadHls = () => Promise.resolve({ default: FakeHls } as unknown as HlsModule);
const slot = (url: string | null): Slot => ({ id: 2, channelName: 'News', channelUrl: url, sourceName: 'Home', active: url !== null });
const ignore = () => undefined;

async function show(url: string | null, onUseNative = ignore) {
  const view = render(
    <HlsCell slot={slot(url)} withSource={false} onSwap={ignore} onContextMenu={ignore} onReload={ignore} onStop={ignore} onUseNative={onUseNative} loadHls={loadHls} />,
  );
  await act(async () => undefined);
  return view;
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeHls.made = [];
  FakeHls.supported = true;
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(ignore);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('an in-page viewer', () => {
  it('loads the playlist of a .ts link with the buffer settings and its own loader', async () => {
    await show('http://127.0.0.1:9/live/u/p/5.ts');
    const [player] = FakeHls.made;
    expect(player.loaded).toEqual(['http://127.0.0.1:9/live/u/p/5.m3u8']);
    expect(player.config).toMatchObject({ enableWorker: true, lowLatencyMode: false, backBufferLength: 90, maxBufferLength: 30, maxMaxBufferLength: 60, maxBufferSize: 60_000_000, liveSyncDurationCount: 3 });
    expect(typeof player.config.loader).toBe('function');
  });

  it('retries three fatal network errors within 30 s and stops at the fourth with its details', async () => {
    await show('http://127.0.0.1:9/a.m3u8');
    const [player] = FakeHls.made;
    for (const wait of [1000, 2000, 3000]) {
      player.fail('networkError', 'fragLoadError');
      act(() => void vi.advanceTimersByTime(wait));
    }
    expect(player.restarts).toBe(3);
    expect(screen.queryByRole('alert')).toBeNull();
    player.fail('networkError', 'fragLoadError');
    expect(screen.getByRole('alert').textContent).toContain('Fatal stream error: fragLoadError');
    expect(player.destroyed).toBe(true);
  });

  it('begins the count again for an error more than 30 s after the previous one', async () => {
    await show('http://127.0.0.1:9/a.m3u8');
    const [player] = FakeHls.made;
    for (let i = 0; i < 3; i += 1) player.fail('mediaError', 'bufferAppendError');
    act(() => void vi.advanceTimersByTime(31_000));
    // A newer error replaces the pending retry: the third one's recovery ran.
    expect(player.recoveries).toBe(1);
    player.fail('mediaError', 'bufferAppendError');
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(player.recoveries).toBe(2);
  });

  it('destroys its player when the cell goes or the slot empties', async () => {
    const view = await show('http://127.0.0.1:9/a.m3u8');
    view.rerender(<HlsCell slot={slot(null)} withSource={false} onSwap={ignore} onContextMenu={ignore} onReload={ignore} onStop={ignore} onUseNative={ignore} loadHls={loadHls} />);
    expect(FakeHls.made[0].destroyed).toBe(true);
    expect(screen.getByText('Right-click a channel → Send to Viewer')).toBeTruthy();
  });

  it('says HLS cannot play here and offers the native engine', async () => {
    FakeHls.supported = false;
    vi.spyOn(HTMLMediaElement.prototype, 'canPlayType').mockReturnValue('');
    const useNative = vi.fn();
    await show('http://127.0.0.1:9/a.m3u8', useNative);
    expect(screen.getByRole('alert').textContent).toContain('HLS is not supported in this environment.');
    fireEvent.click(screen.getByRole('button', { name: 'MPV' }));
    expect(useNative).toHaveBeenCalled();
  });
});

describe('the context menu of an in-page viewer', () => {
  it('pauses its video, and the cell button follows', async () => {
    await show('http://127.0.0.1:9/a.m3u8');
    const video = document.querySelector('video')!;
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => video.dispatchEvent(new Event('pause')));
    Object.defineProperty(video, 'paused', { configurable: true, get: () => pause.mock.calls.length > 0 });
    act(() => setHlsViewerPaused(2, true));
    expect(pause).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Play' })).toBeTruthy();
  });
});
