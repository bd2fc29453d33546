// What the Startup tab tells about the saved multiview layout: its name, how
// many channels it holds and which.

export interface SavedLayoutSummary {
  layout: string;
  activeCount: number;
  mainName: string | null;
  slots: { id: string; name: string }[];
}

const record = (value: unknown): Record<string, unknown> | null =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
const text = (value: unknown): string => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');

/** The saved state as shown, or null when there is none to show. */
export function savedLayoutSummary(saved: unknown): SavedLayoutSummary | null {
  const state = record(saved);
  if (state === null) return null;
  const main = record(state.mainChannel);
  const mainHasUrl = main !== null && text(main.channelUrl) !== '';
  const slots = (Array.isArray(state.slots) ? state.slots : [])
    .map(record)
    .filter((slot): slot is Record<string, unknown> => slot !== null && slot.active === true)
    .map((slot) => ({ id: text(slot.id), name: text(slot.channelName) }));
  const mainName = main !== null && text(main.channelName) !== '' ? text(main.channelName) : null;
  return { layout: text(state.layout), activeCount: (mainHasUrl ? 1 : 0) + slots.length, mainName, slots };
}

/** The translation key of a layout's name; a layout without one shows as stored. */
export const LAYOUT_NAME_KEYS: Readonly<Record<string, string>> = {
  main: 'settings:startup.layouts.main',
  pip: 'settings:startup.layouts.pip',
  '2x2': 'settings:startup.layouts.grid2x2',
  bigbottom: 'settings:startup.layouts.bigbottom',
};
