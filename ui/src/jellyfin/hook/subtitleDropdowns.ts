// The web client's subtitle dropdowns: a user's pick is remembered, and the
// remembered pick is put back whenever the client fills a dropdown again
// (it fills them with its server's default). Once the user touches a
// dropdown, the hook leaves it alone.
import { diag } from './diagnostics';
import { rememberItemDto } from './metadata';
import {
  cleanSubLabel,
  contextSeriesId,
  getRememberedSubPref,
  makePrefKey,
  rememberSubPrefDetailed,
  resolveContextItemId,
} from './subtitlePrefs';
import { accessToken, currentUserId, noDashes, serverBase } from './webClient';

type SubtitleSelect = HTMLSelectElement & {
  __zelmoOptionCount?: number;
  __zelmoAppliedKey?: string;
  __zelmoRestorePending?: boolean;
  __zelmoUserInteracted?: boolean;
  __zelmoProgrammatic?: boolean;
};

const CHECK_INTERVAL_MS = 400;
const OFF_WORDS = /off|none|desactivad|desligad|aus/i;

/** The dropdown pick per item during this page's life (the first rank of the hand-off's choice). */
export const activeSubChoiceByItem: Record<string, number> = {};

const DROPDOWNS = 'select.selectSubtitles, select#selectSubtitles, select[data-track="subtitle"], .selectSubtitles select';

export function subtitleDropdowns(): SubtitleSelect[] {
  return Array.from(document.querySelectorAll(DROPDOWNS)) as SubtitleSelect[];
}

function isSubtitleDropdown(target: EventTarget | null): target is SubtitleSelect {
  if (!(target instanceof HTMLSelectElement)) return false;
  return (
    target.classList.contains('selectSubtitles') ||
    target.id === 'selectSubtitles' ||
    target.name === 'selectSubtitles' ||
    target.getAttribute('data-track') === 'subtitle' ||
    target.parentElement?.closest('.selectSubtitles') !== null
  );
}

const lowerTrim = (text: string) => text.toLowerCase().trim();
const overlaps = (a: string, b: string) => a !== '' && b !== '' && (a === b || a.includes(b) || b.includes(a));

export function restoreSubSelect(select: SubtitleSelect): void {
  const count = select.options.length;
  if (count !== select.__zelmoOptionCount) {
    select.__zelmoOptionCount = count;
    select.__zelmoAppliedKey = undefined;
  }
  if (count === 0) {
    select.__zelmoRestorePending = true;
    return;
  }
  select.__zelmoRestorePending = false;
  if (select.__zelmoUserInteracted) return;
  const itemId = resolveContextItemId(select);
  const seriesId = contextSeriesId(select, itemId);
  const pref = getRememberedSubPref(itemId, seriesId);
  if (!pref) return;
  const key = makePrefKey(itemId, pref);
  if (key === select.__zelmoAppliedKey) return;
  const options = Array.from(select.options);
  let chosen: HTMLOptionElement | undefined;
  if (pref.isOff) {
    chosen = options.find((option) => option.value === '-1' || OFF_WORDS.test(option.text));
  } else {
    const sameItem = itemId !== null && noDashes(pref.exactItemId).toLowerCase() === itemId;
    if (pref.streamIndex >= 0 && sameItem) chosen = options.find((option) => option.value === String(pref.streamIndex));
    if (!chosen) {
      const clean = pref.cleanLabel || cleanSubLabel(pref.label);
      const full = lowerTrim(pref.label);
      chosen = options.find(
        (option) => overlaps(cleanSubLabel(option.text), clean) || overlaps(lowerTrim(option.text), full),
      );
    }
  }
  if (!chosen) return;
  select.__zelmoAppliedKey = key;
  if (chosen.selected) return;
  select.__zelmoProgrammatic = true;
  chosen.selected = true;
  select.__zelmoProgrammatic = false;
  const value = Number(chosen.value);
  if (itemId && Number.isFinite(value)) activeSubChoiceByItem[itemId] = value;
}

export function checkAndRestoreAllSubSelects(): void {
  for (const select of subtitleDropdowns()) {
    try {
      restoreSubSelect(select);
    } catch {
      // one odd dropdown does not stop the others
    }
  }
}

function fetchSeriesId(itemId: string): Promise<string | null> {
  const user = currentUserId();
  if (!user) return Promise.resolve(null);
  const token = accessToken();
  const url =
    `${serverBase()}/Users/${encodeURIComponent(user)}/Items/${encodeURIComponent(itemId)}` +
    (token ? `?api_key=${encodeURIComponent(token)}` : '');
  return fetch(url)
    .then((response) => (response.ok ? response.json() : null))
    .then((body) => {
      rememberItemDto(body);
      return body && typeof body.SeriesId === 'string' && body.SeriesId ? noDashes(body.SeriesId) : null;
    })
    .catch(() => null);
}

function onPick(select: SubtitleSelect): void {
  select.__zelmoUserInteracted = true;
  const value = Number(select.value);
  if (select.value.trim() === '' || !Number.isFinite(value)) return;
  const label = select.selectedOptions[0]?.text ?? '';
  const itemId = resolveContextItemId(select);
  const seriesId = contextSeriesId(select, itemId);
  if (itemId) {
    activeSubChoiceByItem[itemId] = value;
    rememberSubPrefDetailed(itemId, seriesId, value, label);
    if (!seriesId) {
      fetchSeriesId(itemId).then((found) => {
        const stored = getRememberedSubPref(itemId, null);
        if (found && stored && stored.exactItemId === itemId && stored.streamIndex === value) {
          rememberSubPrefDetailed(itemId, found, value, label);
        }
      });
    }
  } else {
    rememberSubPrefDetailed(null, seriesId, value, label);
  }
  select.__zelmoAppliedKey = makePrefKey(itemId, getRememberedSubPref(itemId, seriesId));
  diag('in-page-sub-select-change', { itemId, seriesId, value, text: label });
}

function holdsDropdown(node: Node): boolean {
  if (!(node instanceof Element)) return false;
  return node instanceof HTMLSelectElement || node.querySelector(DROPDOWNS) !== null;
}

export function installSubtitleWatchers(): void {
  for (const kind of ['pointerdown', 'mousedown', 'keydown']) {
    document.addEventListener(
      kind,
      (event) => {
        if (isSubtitleDropdown(event.target)) event.target.__zelmoUserInteracted = true;
      },
      true,
    );
  }
  document.addEventListener(
    'change',
    (event) => {
      try {
        if (isSubtitleDropdown(event.target) && !event.target.__zelmoProgrammatic) onPick(event.target);
      } catch {
        // the page's own change handling goes on
      }
    },
    true,
  );
  const observer = new MutationObserver((records) => {
    if (records.some((record) => Array.from(record.addedNodes).some(holdsDropdown))) checkAndRestoreAllSubSelects();
  });
  const observe = () => observer.observe(document.documentElement, { childList: true, subtree: true });
  // At document start the document may have no root element yet.
  if (document.documentElement) observe();
  else document.addEventListener('DOMContentLoaded', observe, { once: true });
  window.addEventListener('hashchange', () => {
    setTimeout(checkAndRestoreAllSubSelects, 150);
    setTimeout(checkAndRestoreAllSubSelects, 500);
  });
  document.addEventListener('viewshow', () => {
    setTimeout(checkAndRestoreAllSubSelects, 100);
    setTimeout(checkAndRestoreAllSubSelects, 400);
  });
  setInterval(checkAndRestoreAllSubSelects, CHECK_INTERVAL_MS);
}
