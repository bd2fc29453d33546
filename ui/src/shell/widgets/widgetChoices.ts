// Which widgets the user pinned over the video and in what order, each kept
// under its own page-storage key (absent = off). Earlier versions stored the
// recent widget as "true" or "5"; both read as today's ten entries.
import { useCallback, useEffect, useState } from 'react';

export const RECENT_WIDGET_KEY = 'recentOverlayWidget';
export const FAVORITES_WIDGET_KEY = 'favoritesOverlayWidget';
export const WHATS_NEXT_WIDGET_KEY = 'whatsNextOverlayWidget';
export const CUSTOM_GROUP_WIDGETS_KEY = 'customGroupWidgetIds';
export const WIDGET_ORDER_KEY = 'widgetOrder';
export const RECENT_WIDGET_COUNT = 10;
const CUSTOM_PREFIX = 'custom-';
const UNKNOWN_POSITION = 999;
const CHANGED_EVENT = 'zelmo:widget-choices-changed';

export type FixedWidget = 'recent' | 'favorites' | 'whats-next';

export interface WidgetChoices {
  recent: boolean;
  favorites: boolean;
  whatsNext: boolean;
  /** Pinned custom groups, in pinning order. */
  customGroupIds: string[];
  order: string[];
}

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // A blocked storage keeps the widgets of this run only.
  }
  window.dispatchEvent(new CustomEvent(CHANGED_EVENT));
}

function readList(key: string): string[] {
  try {
    const parsed: unknown = JSON.parse(read(key) ?? '[]');
    return Array.isArray(parsed) ? parsed.map(String) : [];
  } catch {
    return [];
  }
}

export function readWidgetChoices(): WidgetChoices {
  const recent = read(RECENT_WIDGET_KEY);
  return {
    recent: recent === String(RECENT_WIDGET_COUNT) || recent === 'true' || recent === '5',
    favorites: read(FAVORITES_WIDGET_KEY) === 'true',
    whatsNext: read(WHATS_NEXT_WIDGET_KEY) === 'true',
    customGroupIds: readList(CUSTOM_GROUP_WIDGETS_KEY),
    order: readList(WIDGET_ORDER_KEY),
  };
}

export const customWidgetKey = (groupId: string) => CUSTOM_PREFIX + groupId;
export const customGroupOf = (key: string) => (key.startsWith(CUSTOM_PREFIX) ? key.slice(CUSTOM_PREFIX.length) : null);

/** The active widgets' keys: the fixed order, then sorted by the stored order (unknown keys last, ties kept). */
export function orderedWidgetKeys(choices: WidgetChoices): string[] {
  const active: string[] = [];
  if (choices.recent) active.push('recent');
  if (choices.favorites) active.push('favorites');
  if (choices.whatsNext) active.push('whats-next');
  for (const id of choices.customGroupIds) active.push(customWidgetKey(id));
  const position = (key: string) => {
    const index = choices.order.indexOf(key);
    return index === -1 ? UNKNOWN_POSITION : index;
  };
  // Array sort is stable: equal positions keep the fixed order.
  return active.sort((a, b) => position(a) - position(b));
}

/** Swaps the widget with its neighbour and stores the whole list as the new order. */
export function moveWidget(keys: readonly string[], key: string, direction: -1 | 1): void {
  const index = keys.indexOf(key);
  const other = index + direction;
  if (index === -1 || other < 0 || other >= keys.length) return;
  const next = [...keys];
  [next[index], next[other]] = [next[other], next[index]];
  write(WIDGET_ORDER_KEY, JSON.stringify(next));
}

const FIXED_KEYS: Record<FixedWidget, [string, string]> = {
  recent: [RECENT_WIDGET_KEY, String(RECENT_WIDGET_COUNT)],
  favorites: [FAVORITES_WIDGET_KEY, 'true'],
  'whats-next': [WHATS_NEXT_WIDGET_KEY, 'true'],
};

export function setFixedWidget(widget: FixedWidget, on: boolean): void {
  const [key, value] = FIXED_KEYS[widget];
  write(key, on ? value : null);
}

export function pinCustomGroup(groupId: string): void {
  const ids = readList(CUSTOM_GROUP_WIDGETS_KEY);
  if (!ids.includes(groupId)) write(CUSTOM_GROUP_WIDGETS_KEY, JSON.stringify([...ids, groupId]));
}

/** Unpins the group; with the last one gone the key goes too. */
export function unpinCustomGroup(groupId: string): void {
  const ids = readList(CUSTOM_GROUP_WIDGETS_KEY).filter((id) => id !== groupId);
  write(CUSTOM_GROUP_WIDGETS_KEY, ids.length === 0 ? null : JSON.stringify(ids));
}

/** The choices, re-read after every change made here and in other windows' storage. */
export function useWidgetChoices(): WidgetChoices {
  const [choices, setChoices] = useState(readWidgetChoices);
  useEffect(() => {
    const reread = () => setChoices(readWidgetChoices());
    window.addEventListener(CHANGED_EVENT, reread);
    window.addEventListener('storage', reread);
    return () => {
      window.removeEventListener(CHANGED_EVENT, reread);
      window.removeEventListener('storage', reread);
    };
  }, []);
  return choices;
}

/** The active widgets in order with their moves. */
export function useOrderedWidgets(): { keys: string[]; move: (key: string, direction: -1 | 1) => void; choices: WidgetChoices } {
  const choices = useWidgetChoices();
  const keys = orderedWidgetKeys(choices);
  const joined = keys.join('\n');
  const move = useCallback((key: string, direction: -1 | 1) => moveWidget(joined.split('\n'), key, direction), [joined]);
  return { keys, move, choices };
}
