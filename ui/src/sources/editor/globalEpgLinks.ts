// Global EPG links as the settings keep them (`globalEpgLinks`): one XMLTV
// feed shared by several playlist sources, filling the channels their own
// feeds leave without a guide. These are the rules of the list the sources
// tab edits: its order, its records, the form's checks and what a link's
// last run tells the user.

import { orderGlobalEpgLinks, type GlobalEpgLink } from '../../epg';

// The records and their order belong to the guide data, which runs the links.
export {
  GLOBAL_EPG_PREFIX,
  globalEpgSourceId,
  orderGlobalEpgLinks,
  readGlobalEpgLinks,
  type GlobalEpgLink,
  type GlobalEpgSyncResult,
} from '../../epg';

/**
 * The list with the link moved one place up (-1) or down (+1) in priority,
 * every link numbered by its new place; the list unchanged when it cannot move.
 */
export function moveGlobalEpgLink(links: readonly GlobalEpgLink[], id: string, step: -1 | 1): GlobalEpgLink[] {
  const ordered = orderGlobalEpgLinks(links);
  const from = ordered.findIndex((link) => link.id === id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= ordered.length) return [...links];
  [ordered[from], ordered[to]] = [ordered[to], ordered[from]];
  return ordered.map((link, at) => ({ ...link, display_order: at }));
}

export interface GlobalEpgLinkDraft {
  name: string;
  url: string;
  sourceIds: string[];
  saveEntireEpg: boolean;
}

export type DraftField = 'name' | 'url' | 'sourceIds';

/** The translation keys of what the draft lacks, by field; empty when it can be saved. */
export function checkGlobalEpgLinkDraft(draft: GlobalEpgLinkDraft, knownSourceIds: ReadonlySet<string>) {
  const errors: Partial<Record<DraftField, string>> = {};
  if (draft.name.trim() === '') errors.name = 'settings:sources.errNameRequired';
  if (draft.url.trim() === '') errors.url = 'settings:sources.errEpgUrlRequired';
  if (!draft.sourceIds.some((id) => knownSourceIds.has(id))) errors.sourceIds = 'settings:sources.errSelectSource';
  return errors;
}

/**
 * The list with the draft saved: a new link goes last in priority; an edited
 * one keeps its id, place and sync record, except that a changed address
 * starts its record afresh (the old counts were of another feed).
 */
export function saveGlobalEpgLinkDraft(
  links: readonly GlobalEpgLink[],
  draft: GlobalEpgLinkDraft,
  editingId: string | null,
  knownSourceIds: ReadonlySet<string>,
  newId: () => string,
): GlobalEpgLink[] {
  const fields = {
    name: draft.name.trim(),
    url: draft.url.trim(),
    sourceIds: draft.sourceIds.filter((id, at, all) => knownSourceIds.has(id) && all.indexOf(id) === at),
    saveEntireEpg: draft.saveEntireEpg,
  };
  const existing = editingId === null ? undefined : links.find((link) => link.id === editingId);
  if (existing === undefined) {
    const last = orderGlobalEpgLinks(links).reduce(
      (high, link) => (typeof link.display_order === 'number' ? Math.max(high, link.display_order) : high),
      -1,
    );
    return [...links, { id: newId(), ...fields, display_order: last + 1 }];
  }
  return links.map((link) => {
    if (link.id !== existing.id) return link;
    const next: GlobalEpgLink = { ...link, ...fields };
    if (fields.url !== link.url) {
      delete next.lastSynced;
      delete next.lastSyncResult;
    }
    return next;
  });
}

/** What the row shows of the link's last run: nothing before its first. */
export function lastRunCounts(link: GlobalEpgLink): { channels: number; programs: number } | null {
  const result = link.lastSyncResult;
  if (result === undefined || result === null || typeof result !== 'object') return null;
  const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
  return { channels: number(result.channelsMatched), programs: number(result.totalInserted) };
}
