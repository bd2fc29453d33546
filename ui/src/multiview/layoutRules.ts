// The multiview's rules that need no screen: the five layouts and the viewer
// slots each shows, the viewer engine as stored, the saved layout state as
// read back from disk and merged on every save, and the fallback rectangle of
// the main player when no placeholder on the page says where it goes.
import { redactSecrets } from '../common/redact';
import { playableUrl } from '../sources';

export type Layout = 'main' | 'pip' | 'sbs' | 'bigbottom' | '2x2';
export type SlotId = 2 | 3 | 4;
/** The native canvas engine and the in-page HLS one. */
export type EngineMode = 'mpv_canvas' | 'hls';

/** In the picker's order. */
export const LAYOUTS: readonly Layout[] = ['main', 'pip', 'sbs', 'bigbottom', '2x2'];
export const SLOT_IDS: readonly SlotId[] = [2, 3, 4];
export const ENGINE_MODES: readonly EngineMode[] = ['mpv_canvas', 'hls'];
export const ENGINE_MODE_KEY = 'multiviewEngineMode';

export interface Slot {
  id: SlotId;
  channelName: string | null;
  channelUrl: string | null;
  sourceName: string | null;
  active: boolean;
}

export interface MainChannel {
  channelName: string | null;
  channelUrl: string | null;
  sourceName: string | null;
}

export interface SavedLayoutState {
  layout: Layout;
  engineMode: EngineMode;
  mainChannel: MainChannel;
  slots: Slot[];
}

export const NO_MAIN_CHANNEL: MainChannel = { channelName: null, channelUrl: null, sourceName: null };

export const emptySlot = (id: SlotId): Slot => ({ id, channelName: null, channelUrl: null, sourceName: null, active: false });
export const emptySlots = (): Slot[] => SLOT_IDS.map(emptySlot);

export function isLayout(value: unknown): value is Layout {
  return typeof value === 'string' && (LAYOUTS as readonly string[]).includes(value);
}

export function visibleSlots(layout: Layout): SlotId[] {
  if (layout === 'main') return [];
  return layout === 'pip' || layout === 'sbs' ? [2] : [2, 3, 4];
}

/** The stored engine: anything but the native one reads as the in-page engine, the default. */
export function readEngineMode(stored: unknown): EngineMode {
  return stored === 'mpv_canvas' ? 'mpv_canvas' : 'hls';
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

function isStreamUrl(url: string): boolean {
  try {
    playableUrl(url);
    return true;
  } catch {
    return false;
  }
}

export interface ReadSavedState {
  state: SavedLayoutState | null;
  /** What was left out, as log lines (addresses redacted). */
  dropped: string[];
}

/**
 * A saved layout state from the settings file: an unknown layout reads as
 * `main`; slots other than 2 to 4 and addresses the player may not open (a
 * file path, an option) are left out, so that nothing read from disk reaches
 * a player it was not meant for.
 */
export function readSavedLayoutState(raw: unknown): ReadSavedState {
  const dropped: string[] = [];
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return { state: null, dropped };
  const record = raw as Record<string, unknown>;
  let layout: Layout = 'main';
  if (isLayout(record.layout)) layout = record.layout;
  else if (record.layout !== undefined) dropped.push(`unknown layout ${redactSecrets(String(record.layout)).slice(0, 40)} read as main`);
  const checkedUrl = (value: unknown, what: string): string | null => {
    const url = text(value);
    if (url === null) return null;
    if (isStreamUrl(url)) return url;
    dropped.push(`${what}: refused address ${redactSecrets(url).slice(0, 200)}`);
    return null;
  };
  const main = (record.mainChannel ?? {}) as Record<string, unknown>;
  const mainUrl = checkedUrl(main.channelUrl, 'main channel');
  const mainChannel: MainChannel = mainUrl === null
    ? { ...NO_MAIN_CHANNEL, channelName: text(main.channelName) }
    : { channelName: text(main.channelName), channelUrl: mainUrl, sourceName: text(main.sourceName) };
  const slots = emptySlots();
  for (const entry of Array.isArray(record.slots) ? record.slots : []) {
    if (entry === null || typeof entry !== 'object') continue;
    const fields = entry as Record<string, unknown>;
    const id = fields.id;
    if (id !== 2 && id !== 3 && id !== 4) {
      dropped.push(`slot ${redactSecrets(String(id)).slice(0, 20)} left out`);
      continue;
    }
    const url = checkedUrl(fields.channelUrl, `slot ${id}`);
    slots[id - 2] = url === null
      ? emptySlot(id)
      : { id, channelName: text(fields.channelName), channelUrl: url, sourceName: text(fields.sourceName), active: fields.active === true };
  }
  return { state: { layout, engineMode: readEngineMode(record.engineMode), mainChannel, slots }, dropped };
}

/**
 * What a save writes: the snapshot, except that a slot the snapshot holds
 * inactive keeps what was saved for it, so the channels of slots a layout
 * change cleared are still there when the layout comes back.
 */
export function mergedLayoutState(last: SavedLayoutState | null, snapshot: SavedLayoutState): SavedLayoutState {
  const slots = snapshot.slots.map((slot) => (slot.active ? slot : last?.slots.find((kept) => kept.id === slot.id) ?? slot));
  return { ...snapshot, slots: slots.map((slot) => ({ ...slot })) };
}

export interface DeviceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const WHOLE_WINDOW: DeviceRect = { x: 0, y: 0, width: 0, height: 0 };

/**
 * Where the main player goes without a placeholder on the page, from the
 * window's size in device pixels: the top-left cell of the grid, the space
 * above the bottom bar, the left of two centred 16:9 halves; nothing (the
 * whole window) for `main` and `pip`.
 */
export function fallbackMainRect(layout: Layout, width: number, height: number, pixelRatio: number): DeviceRect {
  const gap = Math.round(2 * pixelRatio);
  if (layout === '2x2') return { x: 0, y: 0, width: Math.floor((width - gap) / 2), height: Math.floor((height - gap) / 2) };
  if (layout === 'bigbottom') {
    const bottom = Math.floor((Math.floor((width - 2 * gap) / 3) * 9) / 16);
    return { x: 0, y: 0, width, height: height - bottom };
  }
  if (layout === 'sbs') {
    let cellWidth = Math.floor((width - gap) / 2);
    let cellHeight = Math.floor((cellWidth * 9) / 16);
    if (cellHeight > height) {
      cellHeight = height;
      cellWidth = Math.floor((cellHeight * 16) / 9);
    }
    return { x: Math.floor((width - (2 * cellWidth + gap)) / 2), y: Math.floor((height - cellHeight) / 2), width: cellWidth, height: cellHeight };
  }
  return { ...WHOLE_WINDOW };
}

/** The picture properties of the main player in a layout: cells of the grid are filled, the others keep the aspect. */
export function mainPictureProperties(layout: Layout): Record<string, number | boolean> {
  return { 'video-zoom': 0, 'video-align-x': 0, 'video-align-y': 0, keepaspect: layout !== '2x2' };
}

export interface PipBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const PIP_BAR_HEIGHT = 36;
const PIP_MIN_WIDTH = 214;
const PIP_MIN_VIDEO_HEIGHT = 120;

/** The PiP frame at first: 480 x 306, 12 px from the right and 124 px from the bottom of the window. */
export function initialPipBox(windowWidth: number, windowHeight: number): PipBox {
  const width = 480;
  const height = 306;
  return { left: windowWidth - 12 - width, top: windowHeight - 124 - height, width, height };
}

/**
 * The PiP frame resized from its bottom-left handle by a pointer move of
 * (dx, dy) CSS pixels: the larger stretch wins, the right edge and the top
 * stay, the video keeps 16:9 under the frame's bar.
 */
export function resizedPip(start: PipBox, dx: number, dy: number): PipBox {
  const stretch = Math.max(-dx, dy);
  const width = Math.max(PIP_MIN_WIDTH, start.width + stretch);
  const video = Math.max(PIP_MIN_VIDEO_HEIGHT, Math.round((width * 9) / 16));
  return { left: start.left + start.width - width, top: start.top, width, height: video + PIP_BAR_HEIGHT };
}

/** The height of the bottom bar of `bigbottom` for a window width, in CSS pixels. */
export const bottomBarHeight = (windowWidth: number) => Math.floor((Math.floor((windowWidth - 4) / 3) * 9) / 16);
