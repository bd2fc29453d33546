// The multiview's screenless rules: the fallback place of the main player,
// the saved state read back from disk, the merge every save makes, and the
// PiP frame's resize.
import { describe, expect, it } from 'vitest';
import {
  emptySlots, fallbackMainRect, mergedLayoutState, readSavedLayoutState, resizedPip, type SavedLayoutState, type Slot,
} from './layoutRules';

describe('the main player without a placeholder', () => {
  it.each([
    // layout, window width, height, pixel ratio, rectangle
    ['2x2', 1600, 1000, 1, { x: 0, y: 0, width: 799, height: 499 }],
    ['2x2', 3200, 2000, 2, { x: 0, y: 0, width: 1598, height: 998 }],
    // bottom bar: floor(floor((1600 - 4) / 3) * 9 / 16) = floor(532 * 9 / 16) = 299
    ['bigbottom', 1600, 1000, 1, { x: 0, y: 0, width: 1600, height: 701 }],
    // floor(floor((3200 - 8) / 3) * 9 / 16) = floor(1064 * 9 / 16) = 598
    ['bigbottom', 3200, 2000, 2, { x: 0, y: 0, width: 3200, height: 1402 }],
    // d = 799, c = 449, centred
    ['sbs', 1600, 1000, 1, { x: 0, y: 275, width: 799, height: 449 }],
    ['sbs', 3200, 2000, 2, { x: 0, y: 551, width: 1598, height: 898 }],
    // A wide, low window: the height bounds the halves, which are centred across.
    ['sbs', 2000, 400, 1, { x: 288, y: 0, width: 711, height: 400 }],
    ['sbs', 4000, 800, 2, { x: 576, y: 0, width: 1422, height: 800 }],
    ['pip', 1600, 1000, 1, { x: 0, y: 0, width: 0, height: 0 }],
    ['main', 1600, 1000, 2, { x: 0, y: 0, width: 0, height: 0 }],
  ] as const)('%s in %ix%i at ratio %i', (layout, width, height, ratio, rect) => {
    expect(fallbackMainRect(layout, width, height, ratio)).toEqual(rect);
  });
});

const slot = (id: 2 | 3 | 4, name: string | null, active: boolean): Slot => ({
  id, channelName: name, channelUrl: name === null ? null : `http://127.0.0.1:9/${name}.ts`, sourceName: name === null ? null : 'Home', active,
});

describe('a saved layout state read from the settings file', () => {
  it('keeps a sound state as it was', () => {
    const saved = {
      layout: '2x2', engineMode: 'mpv_canvas',
      mainChannel: { channelName: 'One', channelUrl: 'https://tv.example/one.m3u8', sourceName: 'Home' },
      slots: [slot(2, 'two', true), slot(3, 'three', false), slot(4, null, false)],
    };
    expect(readSavedLayoutState(saved)).toEqual({ state: saved, dropped: [] });
  });

  it('reads an unknown layout as main and leaves out foreign slots and addresses the player may not open', () => {
    const { state, dropped } = readSavedLayoutState({
      layout: 'foo',
      engineMode: 'anything',
      mainChannel: { channelName: 'Local', channelUrl: '-o/tmp/x', sourceName: 'Home' },
      slots: [
        { id: 2, channelName: 'File', channelUrl: 'file:///x', sourceName: 'Home', active: true },
        { id: 3, channelName: 'Fine', channelUrl: 'rtsp://127.0.0.1/cam', sourceName: null, active: true },
        { id: 1, channelName: 'Main?', channelUrl: 'http://127.0.0.1/a', active: true },
        { id: 7, channelName: 'Far', channelUrl: 'http://127.0.0.1/b', active: true },
      ],
    });
    expect(state?.layout).toBe('main');
    expect(state?.engineMode).toBe('hls');
    expect(state?.mainChannel).toEqual({ channelName: 'Local', channelUrl: null, sourceName: null });
    expect(state?.slots).toEqual([
      { id: 2, channelName: null, channelUrl: null, sourceName: null, active: false },
      { id: 3, channelName: 'Fine', channelUrl: 'rtsp://127.0.0.1/cam', sourceName: null, active: true },
      { id: 4, channelName: null, channelUrl: null, sourceName: null, active: false },
    ]);
    expect(dropped).toHaveLength(5);
    expect(dropped.join('\n')).toContain('file:///x');
  });

  it('names a refused address without the account in it', () => {
    const { dropped } = readSavedLayoutState({
      layout: 'pip',
      slots: [{ id: 2, channelUrl: 'ftp://host/live/alice/s3cretpass/1.ts?password=s3cretpass', active: true }],
    });
    expect(dropped).toHaveLength(1);
    expect(dropped[0]).not.toContain('s3cretpass');
  });

  it('is nothing when it is no object', () => {
    for (const raw of [null, undefined, '2x2', [1, 2], 5]) expect(readSavedLayoutState(raw).state).toBeNull();
  });
});

describe('the state a save writes', () => {
  const last: SavedLayoutState = {
    layout: '2x2', engineMode: 'mpv_canvas',
    mainChannel: { channelName: 'One', channelUrl: 'http://127.0.0.1:9/one.ts', sourceName: 'Home' },
    slots: [slot(2, 'two', true), slot(3, 'three', true), slot(4, 'four', true)],
  };

  it('keeps the saved channel of a slot the snapshot holds empty, and takes every active one', () => {
    const snapshot: SavedLayoutState = {
      layout: 'pip', engineMode: 'mpv_canvas',
      mainChannel: { channelName: 'Five', channelUrl: 'http://127.0.0.1:9/five.ts', sourceName: null },
      slots: [slot(2, 'six', true), slot(3, null, false), slot(4, null, false)],
    };
    expect(mergedLayoutState(last, snapshot)).toEqual({ ...snapshot, slots: [slot(2, 'six', true), slot(3, 'three', true), slot(4, 'four', true)] });
  });

  it('is the snapshot when nothing was saved before', () => {
    const snapshot: SavedLayoutState = { ...last, slots: emptySlots() };
    expect(mergedLayoutState(null, snapshot)).toEqual(snapshot);
  });
});

describe('the PiP frame resized from its bottom-left corner', () => {
  const start = { left: 1000, top: 500, width: 480, height: 306 };
  it.each([
    ['leftwards', -100, 0, { left: 900, top: 500, width: 580, height: 326 + 36 }],
    ['downwards', 0, 60, { left: 940, top: 500, width: 540, height: 304 + 36 }],
    ['by the larger stretch', -20, 80, { left: 920, top: 500, width: 560, height: 315 + 36 }],
    ['no smaller than 214 wide', 400, -400, { left: 1266, top: 500, width: 214, height: 120 + 36 }],
  ])('%s', (_, dx, dy, box) => {
    expect(resizedPip(start, dx, dy)).toEqual(box);
  });
});
