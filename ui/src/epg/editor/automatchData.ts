// The EPG editor's matching runs: the channels of a scope that have no EPG
// id, one automatch run over them (a channel at a time, the interface kept
// responsive), what each channel's line says, the undo of the run's matches,
// and the one-channel stores of a search result or a worklist choice.
import type { SqlValue } from '../../bridge/sql';
import { db } from '../../data/database';
import {
  bestFuzzyMatch, buildCandidateIndex, matchChannelToEpg, prepareFuzzyCandidates, type CandidateMode, type EpgCandidate, type FuzzyCandidates,
} from '../channelMatching';
import { listEpgCandidates } from '../epgCandidates';
import { applyEpgMappingPrograms, undoEpgMapping, undoEpgMappings, type UndoOutcome } from '../epgMatches';
import { matchNameForChannel } from '../feedPins';
import { getEpgOverride, readOverrideFields, saveEpgOverride, type OverrideFields } from '../overrides';
import { resolveFeedPin, type GlobalEpgLinkRef } from './editorData';

export type Visibility = 'visible' | 'hidden' | 'all';

export interface MissingScope {
  /** Only this source's channels; all sources when null. */
  sourceId: string | null;
  /** Only channels in one of these categories (of the source); every category when null. */
  categoryIds?: readonly string[] | null;
  visibility: Visibility;
}

const ENABLED = (column: string) => `(${column} IS NULL OR ${column} NOT IN (0, '0', 'false'))`;

// A channel the user sees: enabled, and a favourite or in at least one enabled category.
const VISIBLE = `(${ENABLED('c.enabled')} AND (c.is_favorite IN (1, 'true') OR EXISTS (
  SELECT 1 FROM channel_categories cc JOIN categories cat ON cat.category_id = cc.category_id AND cat.source_id = cc.source_id
  WHERE cc.stream_id = c.stream_id AND ${ENABLED('cat.enabled')})))`;

/** The conditions shared by the list and its count, with their bound values. */
function missingConditions(scope: MissingScope): { where: string; params: SqlValue[] } {
  const params: SqlValue[] = [];
  const conditions = ["COALESCE(NULLIF(TRIM(o.epg_channel_id), ''), NULLIF(TRIM(c.epg_channel_id), '')) IS NULL"];
  if (scope.sourceId !== null) {
    params.push(scope.sourceId);
    conditions.push(`c.source_id = $${params.length}`);
    if (scope.categoryIds) {
      // Ids such as "s1_1" are compared whole, element by element, never as a pattern.
      params.push(JSON.stringify(scope.categoryIds.map(String)));
      conditions.push(`json_valid(c.category_ids) AND EXISTS (
  SELECT 1 FROM json_each(c.category_ids) AS e WHERE CAST(e.value AS TEXT) IN (SELECT value FROM json_each($${params.length})))`);
    }
  }
  if (scope.visibility === 'visible') conditions.push(VISIBLE);
  if (scope.visibility === 'hidden') conditions.push(`NOT ${VISIBLE}`);
  return { where: conditions.join('\n  AND '), params };
}

/** Every channel of the scope without an effective EPG id, with its override's fields, by name. */
export function buildMissingEpgQuery(scope: MissingScope): { sql: string; params: SqlValue[] } {
  const { where, params } = missingConditions(scope);
  return {
    sql: `SELECT c.*, COALESCE(o.match_by_alias, 0) AS match_by_alias, o.stream_icon AS override_stream_icon,
  o.timeshift_hours AS override_timeshift_hours, o.logo_background AS override_logo_background,
  o.logo_padding AS override_logo_padding, o.epg_source_id AS override_epg_source_id,
  COALESCE(o.logo_locked, 0) AS override_logo_locked
FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id
WHERE ${where}
ORDER BY c.name COLLATE NOCASE`,
    params,
  };
}

/** How many channels `buildMissingEpgQuery` would list. */
export function countMissingEpgQuery(scope: MissingScope): { sql: string; params: SqlValue[] } {
  const { where, params } = missingConditions(scope);
  return { sql: `SELECT COUNT(*) AS n FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id\nWHERE ${where}`, params };
}

export interface MatchRecord {
  streamId: string;
  sourceId: string;
  channelName: string;
  epgChannelId: string;
  prior: OverrideFields;
  unmatched: boolean;
}

/** What happened to one channel; the interface words it with `lineText`. */
export type LineDetail =
  | { kind: 'matched'; epgName: string; score: number; cleaned: boolean }
  | { kind: 'ambiguous'; cleanedName: string; count: number }
  | { kind: 'cleanedNone'; cleanedName: string; threshold: number }
  | { kind: 'below'; score: number; threshold: number }
  | { kind: 'error' };

export type LineType = 'success' | 'warning' | 'error' | 'skipped';

export interface AutomatchLine {
  type: LineType;
  channelName: string;
  detail: LineDetail;
  match?: MatchRecord;
  /** Set by unmatch or undo: "modified" when the channel was matched by hand since. */
  outcome?: 'unmatched' | 'modified';
}

export interface AmbiguousEntry {
  streamId: string;
  sourceId: string;
  channelName: string;
  channelIcon: string;
  cleanedName: string;
  total: number;
  choices: EpgCandidate[];
}

export interface AutomatchOptions {
  /** The chosen source; null with both scopes on all sources. */
  sourceId: string | null;
  channelScope: 'source' | 'all';
  epgScope: 'source' | 'all';
  /** Single categories of the source; null for all of them. */
  categoryIds: readonly string[] | null;
  enabledOnly: boolean;
  mode: CandidateMode;
  /** 10 to 100. */
  threshold: number;
  clean: boolean;
  stripTags: readonly string[];
  links: readonly GlobalEpgLinkRef[];
}

export interface AutomatchHooks {
  onProgress?(done: number, total: number): void;
  onLine?(line: AutomatchLine): void;
  /** Asked before each channel; true ends the run there. */
  stopped?(): boolean;
  /** Gives the interface its turn; a 1 ms timer by default. */
  pause?(): Promise<void>;
}

export interface AutomatchResult {
  lines: AutomatchLine[];
  ambiguous: AmbiguousEntry[];
  total: number;
  hiddenSkipped: number;
}

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));
const isTrue = (value: unknown) => value === true || value === 1 || value === '1' || value === 'true';
const sleep = () => new Promise<void>((resolve) => setTimeout(resolve, 1));

/**
 * The logo a new match stores: a locked logo stays (the typed or stored one,
 * else the channel's); an unlocked one becomes the match's icon, else the
 * stored one, else the channel's.
 */
export function chooseMatchLogo(locked: boolean, keptIcon: string, matchIcon: string, channelIcon: string): string {
  if (locked) return keptIcon || channelIcon;
  return matchIcon || keptIcon || channelIcon;
}

export interface MatchTarget {
  streamId: string;
  sourceId: string;
  channelIcon: string;
}

/**
 * Stores an EPG id chosen for one channel by the user (a search result or a
 * worklist choice) over its stored override: the logo by the lock rule, the
 * stored offset, alias mode and lock, and the pin the channel may hold to
 * the choice's feed; then brings the guide in (a failure there is left for
 * the next sync). Answers the stored id, pin and logo.
 */
export async function storeChosenMatch(
  target: MatchTarget,
  choice: EpgCandidate,
  links: readonly GlobalEpgLinkRef[],
  typedLogo?: string,
): Promise<{ tvgId: string; pin: string | null; logo: string }> {
  const stored = await getEpgOverride(target.streamId);
  const locked = stored?.logo_locked === true;
  const kept = locked && typedLogo !== undefined && typedLogo.trim() !== '' ? typedLogo.trim() : text(stored?.stream_icon);
  const logo = chooseMatchLogo(locked, kept, text(choice.icon_url), target.channelIcon);
  const pin = resolveFeedPin(choice.source_id, target.sourceId, links);
  await saveEpgOverride({
    stream_id: target.streamId,
    epg_channel_id: choice.id,
    stream_icon: logo === '' ? null : logo,
    timeshift_hours: stored?.timeshift_hours ?? 0,
    epg_source_id: pin,
    match_by_alias: stored?.match_by_alias ?? null,
    logo_locked: locked,
  });
  await applyEpgMappingPrograms(target.streamId, choice.id, pin).catch(() => undefined);
  return { tvgId: choice.id, pin, logo };
}

/** A score as the percent shown: scores run to 1.2 with the containment bonus, shown at most as 100. */
export const scorePercent = (score: number) => Math.round(Math.min(score, 1) * 100);

/** Words one line: the channel name, then what happened, through the interface's texts. */
export function lineText(line: AutomatchLine, t: (key: string, values?: Record<string, unknown>) => string): string {
  const { detail } = line;
  const percent = scorePercent;
  switch (detail.kind) {
    case 'matched':
      return `${line.channelName} → ${detail.epgName} (${percent(detail.score)}%)${detail.cleaned ? ` · ${t('epg:automatchViaCleaned')}` : ''}`;
    case 'ambiguous':
      return `${line.channelName} — ${t('epg:automatchAmbiguous', { name: detail.cleanedName, count: detail.count })}`;
    case 'cleanedNone':
      return `${line.channelName} — ${t('epg:automatchCleanNoMatch', { name: detail.cleanedName, threshold: detail.threshold })}`;
    case 'below':
      return `${line.channelName} — ${t('epg:automatchBelowThreshold', { score: percent(detail.score), threshold: detail.threshold })}`;
    default:
      return `${line.channelName} — ${t('epg:automatchFailed')}`;
  }
}

async function matchOne(
  row: Record<string, unknown>,
  options: AutomatchOptions,
  route: { index: ReturnType<typeof buildCandidateIndex> | null; fuzzy: FuzzyCandidates | null },
  ambiguous: AmbiguousEntry[],
): Promise<AutomatchLine> {
  const streamId = text(row.stream_id);
  const sourceId = text(row.source_id);
  const channelName = text(row.name);
  const channelIcon = text(row.stream_icon);
  const name = matchNameForChannel(channelName, text(row.alias), isTrue(row.match_by_alias));
  let found: (EpgCandidate & { score: number }) | null;
  const t = options.threshold / 100;
  if (route.index !== null) {
    const result = matchChannelToEpg(name, route.index, t, options.stripTags, streamId);
    if (result.ambiguous) {
      ambiguous.push({ streamId, sourceId, channelName, channelIcon, cleanedName: result.cleanedName, total: result.totalChoices, choices: result.choices });
      return { type: 'warning', channelName, detail: { kind: 'ambiguous', cleanedName: result.cleanedName, count: result.totalChoices } };
    }
    if (result.match === null) return { type: 'skipped', channelName, detail: { kind: 'cleanedNone', cleanedName: result.cleanedName, threshold: options.threshold } };
    found = result.match;
  } else {
    const best = route.fuzzy === null ? null : bestFuzzyMatch(name, route.fuzzy, streamId);
    if (best === null || best.score < t) return { type: 'skipped', channelName, detail: { kind: 'below', score: best?.score ?? 0, threshold: options.threshold } };
    found = best;
  }
  const prior = readOverrideFields(row);
  const locked = prior.logoLocked === true;
  const logo = chooseMatchLogo(locked, locked ? text(prior.streamIcon) : '', text(found.icon_url), channelIcon);
  const pin = found.source_id !== sourceId ? resolveFeedPin(found.source_id, sourceId, options.links) : null;
  await saveEpgOverride({
    stream_id: streamId,
    epg_channel_id: found.id,
    stream_icon: logo === '' ? null : logo,
    timeshift_hours: 0,
    epg_source_id: pin,
    match_by_alias: prior.matchByAlias,
    logo_locked: locked,
  });
  await applyEpgMappingPrograms(streamId, found.id, pin).catch(() => undefined);
  return {
    type: 'success',
    channelName,
    detail: { kind: 'matched', epgName: found.display_name, score: found.score, cleaned: route.index !== null },
    match: { streamId, sourceId, channelName, epgChannelId: found.id, prior, unmatched: false },
  };
}

/**
 * Maps every channel of the scope that has no EPG id, one at a time, giving
 * the interface a turn after every third. Ambiguous cleaned names are left
 * for the user; a failure on one channel becomes its error line and the run
 * goes on. Stopping keeps what was done.
 */
export async function runAutomatch(options: AutomatchOptions, hooks: AutomatchHooks = {}): Promise<AutomatchResult> {
  const sourceId = options.channelScope === 'source' ? options.sourceId : null;
  const scope = { sourceId, categoryIds: sourceId === null ? null : options.categoryIds };
  const missing = buildMissingEpgQuery({ ...scope, visibility: options.enabledOnly ? 'visible' : 'all' });
  const rows = await db.query<Record<string, unknown>>(missing.sql, missing.params);
  let hiddenSkipped = 0;
  if (options.enabledOnly) {
    const hidden = countMissingEpgQuery({ ...scope, visibility: 'hidden' });
    const [row] = await db.query<{ n: number }>(hidden.sql, hidden.params);
    hiddenSkipped = Number(row?.n) || 0;
  }
  const result: AutomatchResult = { lines: [], ambiguous: [], total: rows.length, hiddenSkipped };
  if (rows.length === 0) return result;
  const pause = hooks.pause ?? sleep;
  const candidates = await listEpgCandidates(options.epgScope === 'source' ? options.sourceId : null, options.mode);
  // Reading tens of thousands of candidates and indexing them are the run's two longest steps: a turn between them.
  await pause();
  const route = options.clean
    ? { index: buildCandidateIndex(candidates, options.stripTags), fuzzy: null }
    : { index: null, fuzzy: prepareFuzzyCandidates(candidates) };
  await pause();
  for (let position = 0; position < rows.length; position++) {
    if (hooks.stopped?.()) break;
    let line: AutomatchLine;
    try {
      line = await matchOne(rows[position], options, route, result.ambiguous);
    } catch {
      line = { type: 'error', channelName: text(rows[position].name), detail: { kind: 'error' } };
    }
    result.lines.push(line);
    hooks.onLine?.(line);
    hooks.onProgress?.(position + 1, rows.length);
    if (position % 3 === 0) await pause();
  }
  return result;
}

/** Undoes one match of a run; "modified" leaves a channel matched by hand since untouched. */
export function unmatchChannel(match: MatchRecord): Promise<UndoOutcome> {
  return undoEpgMapping(match.streamId, match.epgChannelId, match.prior);
}

/** Undoes every live match of a run in one write. */
export function undoMatches(matches: readonly MatchRecord[]): Promise<{ undoneStreamIds: string[]; modifiedStreamIds: string[] }> {
  return undoEpgMappings(matches.filter((match) => !match.unmatched).map((match) => ({ streamId: match.streamId, epgChannelId: match.epgChannelId, prior: match.prior })));
}

/** Marks the lines of the undone and the modified channels. */
export function markUndone(lines: readonly AutomatchLine[], undone: readonly string[], modified: readonly string[]): AutomatchLine[] {
  const gone = new Set(undone);
  const kept = new Set(modified);
  return lines.map((line) => {
    const id = line.match?.streamId;
    if (id === undefined || line.match?.unmatched) return line;
    if (gone.has(id)) return { ...line, outcome: 'unmatched', match: { ...line.match!, unmatched: true } };
    if (kept.has(id)) return { ...line, outcome: 'modified' };
    return line;
  });
}

/** Whether a line passes the filter pill: by its type, or by a leading mark. */
export function lineMatchesFilter(line: AutomatchLine, shown: string, filter: 'all' | LineType): boolean {
  if (filter === 'all') return true;
  const marks: Record<LineType, string> = { success: '✓', warning: '⚠', error: '✗', skipped: '' };
  return line.type === filter || (marks[filter] !== '' && shown.startsWith(marks[filter]));
}

/** The label of a threshold: "Strict" from 85, "Balanced" from 70, else "Permissive". */
export function thresholdLabelKey(threshold: number): string {
  if (threshold >= 85) return 'epg:thresholdStrict';
  if (threshold >= 70) return 'epg:thresholdBalanced';
  return 'epg:thresholdPermissive';
}

/** The words typed into the extra strip field, as stored. */
export { parseTagList as parseStripTags } from '../channelMatching';

/** The categories of a source (alias, else name), by name; none when they cannot be read. */
export async function loadSourceCategories(sourceId: string): Promise<{ id: string; name: string }[]> {
  try {
    const rows = await db.query<{ category_id: unknown; label: unknown }>(
      `SELECT category_id, COALESCE(NULLIF(TRIM(alias), ''), category_name) AS label FROM categories WHERE source_id = $1
ORDER BY label COLLATE NOCASE`,
      [sourceId],
    );
    return rows.map((row) => ({ id: text(row.category_id), name: text(row.label) || text(row.category_id) }));
  } catch {
    return [];
  }
}
