// The sports preview over a recording desktop: the pane's place in device
// pixels, one geometry call per frame of resize steps, one call in flight at
// a time, the video back to the whole window when the pane goes, and the
// resizer's bounds.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { clampPreviewHeight, DEFAULT_PREVIEW_HEIGHT, PREVIEW_HEIGHT_KEY } from './previewRules';
import { READY_AFTER_MS, SportsPreviewPane } from './SportsPreviewPane';

let desktop: FakeDesktop;
// The geometry answers: resolved at once unless a test holds them.
let holdGeometry: (() => void)[] | null = null;
let paneBox = { left: 100, top: 80, width: 640, height: 360 };
let frames = new Map<number, FrameRequestCallback>();
let nextFrame = 1;
// The size observers the pane set up: a drag of the resizer reaches the geometry through them.
let observed: ResizeObserverCallback[] = [];
class RecordingResizeObserver {
  constructor(callback: ResizeObserverCallback) {
    observed.push(callback);
  }
  observe() {}
  unobserve() {}
  disconnect() {}
}

function runFrame() {
  const due = [...frames.values()];
  frames = new Map();
  for (const callback of due) callback(performance.now());
}

async function settle() {
  // The pane is placed every frame after it shows, until three frames agree.
  for (let i = 0; i < 6; i += 1) {
    act(() => runFrame());
    await act(async () => undefined);
  }
}

const geometry = () => desktop.calls.filter((call) => call.cmd === 'mpv_set_geometry').map((call) => call.args);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  holdGeometry = null;
  paneBox = { left: 100, top: 80, width: 640, height: 360 };
  desktop = installFakeDesktop((cmd) => {
    if (cmd === 'mpv_set_geometry' && holdGeometry !== null) {
      const held = holdGeometry;
      return new Promise<null>((done) => held.push(() => done(null)));
    }
    return null;
  });
  frames = new Map();
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    const id = nextFrame++;
    frames.set(id, callback);
    return id;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => void frames.delete(id));
  vi.stubGlobal('devicePixelRatio', 1.5);
  observed = [];
  vi.stubGlobal('ResizeObserver', RecordingResizeObserver);
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const box = this.classList.contains('sports-preview-pane') ? paneBox : { left: 0, top: 0, width: 0, height: 0 };
    return { ...box, x: box.left, y: box.top, right: box.left + box.width, bottom: box.top + box.height, toJSON: () => box } as DOMRect;
  });
  window.localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeDesktop();
});

async function showPane() {
  const view = render(<SportsPreviewPane visible layout="main" />);
  await act(async () => void vi.advanceTimersByTime(READY_AFTER_MS));
  await settle();
  return view;
}

describe('the preview geometry', () => {
  it('sends the pane in device pixels: 100,80 640x360 at ratio 1.5 is 150,120,960,540', async () => {
    await showPane();
    expect(geometry()[0]).toEqual({ x: 150, y: 120, width: 960, height: 540 });
    expect(geometry().every((rect) => JSON.stringify(rect) === JSON.stringify({ x: 150, y: 120, width: 960, height: 540 }))).toBe(true);
  });

  it('sends nothing before the hub has settled after showing', async () => {
    render(<SportsPreviewPane visible layout="main" />);
    await settle();
    expect(geometry()).toEqual([]);
  });

  it.each([
    ['the pane', () => observed.forEach((callback) => callback([], {} as ResizeObserver))],
    ['the window', () => window.dispatchEvent(new Event('resize'))],
  ])('merges ten resize steps of %s within one frame into one call with the last size', async (_what, resize) => {
    await showPane();
    desktop.calls.splice(0);
    for (let step = 1; step <= 10; step += 1) {
      paneBox = { ...paneBox, height: 360 + step * 10 };
      resize();
    }
    expect(geometry()).toEqual([]);
    act(() => runFrame());
    await act(async () => undefined);
    expect(geometry()).toEqual([{ x: 150, y: 120, width: 960, height: 690 }]);
  });

  it('keeps one call in flight and sends the newest place once it has ended', async () => {
    await showPane();
    desktop.calls.splice(0);
    holdGeometry = [];
    paneBox = { ...paneBox, width: 700 };
    window.dispatchEvent(new Event('resize'));
    act(() => runFrame());
    expect(geometry()).toHaveLength(1);
    // Further changes while the desktop has not answered: none is sent yet.
    paneBox = { ...paneBox, width: 720 };
    window.dispatchEvent(new Event('resize'));
    act(() => runFrame());
    paneBox = { ...paneBox, width: 800 };
    window.dispatchEvent(new Event('focus'));
    expect(geometry()).toHaveLength(1);
    const held = holdGeometry;
    holdGeometry = null;
    await act(async () => held.forEach((done) => done()));
    expect(geometry()).toEqual([
      { x: 150, y: 120, width: 1050, height: 540 },
      { x: 150, y: 120, width: 1200, height: 540 },
    ]);
  });

  it('gives the video the whole window (0,0,0,0) when the preview closes', async () => {
    const view = await showPane();
    desktop.calls.splice(0);
    view.unmount();
    await act(async () => undefined);
    expect(geometry().at(-1)).toEqual({ x: 0, y: 0, width: 0, height: 0 });
  });
});

describe('the preview resizer', () => {
  it.each([
    ['within bounds', 520, 1000, 520],
    ['far down stops at the window height less 100', 5000, 1000, 900],
    ['far up stops at 150', -400, 1000, 150],
    ['a window too small for both keeps 150', 400, 200, 150],
  ])('%s', (_name, height, windowHeight, expected) => {
    expect(clampPreviewHeight(height, windowHeight)).toBe(expected);
  });

  it('stores the dragged height on release, and 400 on a right-click', async () => {
    vi.stubGlobal('innerHeight', 1000);
    const view = await showPane();
    const resizer = view.container.querySelector('.sp-resizer')!;
    const pane = view.container.querySelector<HTMLElement>('.sports-preview-pane')!;
    fireEvent.mouseDown(resizer, { button: 0, clientY: 500 });
    fireEvent.mouseMove(window, { clientY: 5000 });
    expect(pane.style.height).toBe('900px');
    fireEvent.mouseUp(window);
    expect(window.localStorage.getItem(PREVIEW_HEIGHT_KEY)).toBe('900');
    fireEvent.contextMenu(resizer);
    expect(pane.style.height).toBe(`${DEFAULT_PREVIEW_HEIGHT}px`);
    expect(window.localStorage.getItem(PREVIEW_HEIGHT_KEY)).toBe('400');
  });
});
