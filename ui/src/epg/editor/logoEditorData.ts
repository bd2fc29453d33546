// The logo editor's data: one card per channel of a category with its stored
// and its edited logo background and padding, the filter tabs and their
// counts, the bulk changes, the grid's columns and what a save sends.
import { readOverrideRecords, saveLogoStyleOverrides, type LogoStyleChange } from '../overrides';
import { normalizeLogoPadding } from '../logos/logoVerdict';
import type { LogoBackground, LogoPadding } from './editorData';

export interface LogoCardChannel {
  stream_id: string;
  name?: string | null;
  stream_icon?: string | null;
  source_id?: string | null;
}

export interface LogoCard {
  streamId: string;
  name: string;
  icon: string;
  sourceId: string;
  loadedBackground: LogoBackground;
  background: LogoBackground;
  loadedPadding: LogoPadding;
  padding: LogoPadding;
}

export type LogoTab = 'all' | 'auto' | 'light' | 'dark' | 'no-padding';

export const CARD_WIDTH = 210;
export const CARD_GAP = 14;

/** The grid's columns for its width. */
export const gridColumns = (width: number) => Math.max(1, Math.floor((width + CARD_GAP) / (CARD_WIDTH + CARD_GAP)));

const backgroundOf = (value: unknown): LogoBackground => (value === 'light' || value === 'dark' ? value : 'auto');

/** The cards of the channels with their stored styles. */
export async function loadLogoCards(channels: readonly LogoCardChannel[]): Promise<LogoCard[]> {
  const stored = await readOverrideRecords(channels.map((channel) => channel.stream_id));
  return channels.map((channel) => {
    const record = stored.get(channel.stream_id);
    const background = backgroundOf(record?.logo_background);
    const padding = normalizeLogoPadding(record?.logo_padding);
    return {
      streamId: channel.stream_id,
      name: channel.name ?? '',
      icon: record?.stream_icon?.trim() || (channel.stream_icon ?? ''),
      sourceId: channel.source_id ?? '',
      loadedBackground: background,
      background,
      loadedPadding: padding,
      padding,
    };
  });
}

const inTab = (card: LogoCard, tab: LogoTab) =>
  tab === 'all' || (tab === 'no-padding' ? card.padding === 'none' : card.background === tab);

/** The cards the search (name or stream id) and the tab keep. */
export function filterCards(cards: readonly LogoCard[], search: string, tab: LogoTab): LogoCard[] {
  const needle = search.trim().toLowerCase();
  return cards.filter(
    (card) => inTab(card, tab) && (needle === '' || card.name.toLowerCase().includes(needle) || card.streamId.toLowerCase().includes(needle)),
  );
}

/** Each tab's count over all cards. */
export function tabCounts(cards: readonly LogoCard[]): Record<LogoTab, number> {
  const counts: Record<LogoTab, number> = { all: cards.length, auto: 0, light: 0, dark: 0, 'no-padding': 0 };
  for (const card of cards) {
    counts[card.background] += 1;
    if (card.padding === 'none') counts['no-padding'] += 1;
  }
  return counts;
}

export type StyleChange = { background: LogoBackground } | { padding: LogoPadding };

/** The cards with the change applied to the targets. */
export function applyStyle(cards: readonly LogoCard[], targets: ReadonlySet<string>, change: StyleChange): LogoCard[] {
  return cards.map((card) => (targets.has(card.streamId) ? { ...card, ...change } : card));
}

const changed = (card: LogoCard) => card.background !== card.loadedBackground || card.padding !== card.loadedPadding;

/** Whether any card differs from what was loaded. */
export const hasUnsavedCards = (cards: readonly LogoCard[]) => cards.some(changed);

/** What a save sends: each changed card with the fields that changed (null padding for the default). */
export function pendingChanges(cards: readonly LogoCard[]): LogoStyleChange[] {
  return cards.filter(changed).map((card) => ({
    streamId: card.streamId,
    ...(card.background !== card.loadedBackground ? { logoBackground: card.background } : {}),
    ...(card.padding !== card.loadedPadding ? { logoPadding: card.padding ?? null } : {}),
  }));
}

/** Stores the changed cards; answers the cards as now loaded and how many were written. */
export async function saveLogoCards(cards: readonly LogoCard[]): Promise<{ cards: LogoCard[]; count: number }> {
  const changes = pendingChanges(cards);
  await saveLogoStyleOverrides(changes);
  return { cards: cards.map((card) => ({ ...card, loadedBackground: card.background, loadedPadding: card.padding })), count: changes.length };
}
