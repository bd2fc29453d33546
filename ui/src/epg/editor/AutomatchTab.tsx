// The EPG editor's Automatch Missing tab: the scope and the engine rules of a
// run, its progress, the line of every channel with Unmatch and "Undo all
// matches", and the worklist of ambiguous names the user decides.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { VirtualList } from '../../common/VirtualList';
import type { CandidateMode } from '../channelMatching';
import {
  lineMatchesFilter, lineText, loadSourceCategories, markUndone, parseStripTags, runAutomatch, storeChosenMatch, thresholdLabelKey,
  undoMatches, unmatchChannel, type AmbiguousEntry, type AutomatchLine, type LineType,
} from './automatchData';
import type { GlobalEpgLinkRef } from './editorData';
import { EditorPill } from './EditorStates';
import './epgMatching.css';

export interface AutomatchTabProps {
  sources: readonly { id: string; name: string }[];
  sourceId: string | null;
  links: readonly GlobalEpgLinkRef[];
  names: ReadonlyMap<string, string>;
  /** A channel's override changed (matched, unmatched or chosen): the open channel follows. */
  onChannelChanged(streamId: string): void;
  /** The number of open ambiguous entries, for the tab's badge. */
  onWorklistCount?(count: number): void;
}

const FILTERS: ['all' | LineType, string][] = [
  ['all', 'common:all'], ['success', 'epg:matched'], ['warning', 'epg:ambiguous'], ['error', 'epg:errors'], ['skipped', 'epg:skipped'],
];

export function AutomatchTab({ sources, sourceId: editorSource, links, names, onChannelChanged, onWorklistCount }: AutomatchTabProps) {
  const { t } = useTranslation();
  const settings = useSettingsStore();
  const [sourceId, setSourceId] = useState<string | null>(null);
  const [channelScope, setChannelScope] = useState<'source' | 'all'>('source');
  const [epgScope, setEpgScope] = useState<'source' | 'all'>('all');
  const [categories, setCategories] = useState<{ id: string; name: string }[]>([]);
  const [allCategories, setAllCategories] = useState(true);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [mode, setMode] = useState<CandidateMode>('epg');
  const [threshold, setThreshold] = useState(90);
  const [stripText, setStripText] = useState(() => (settings.epgAutomatchStripTags ?? []).join(', '));
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [lines, setLines] = useState<AutomatchLine[] | null>(null);
  const [hidden, setHidden] = useState(0);
  const [worklist, setWorklist] = useState<AmbiguousEntry[]>([]);
  const [filter, setFilter] = useState<'all' | LineType>('all');
  const [busy, setBusy] = useState(false);
  const [confirmUndo, setConfirmUndo] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const closed = useRef(false);
  useEffect(() => () => void (closed.current = true), []);
  useEffect(() => onWorklistCount?.(worklist.length), [worklist.length, onWorklistCount]);

  useEffect(() => {
    if (sourceId === null && sources.length > 0) setSourceId(sources.some((source) => source.id === editorSource) ? editorSource : sources[0].id);
  }, [sources, editorSource, sourceId]);
  useEffect(() => {
    setTicked(new Set());
    if (sourceId === null) return;
    void loadSourceCategories(sourceId).then((list) => !closed.current && setCategories(list));
  }, [sourceId]);

  const clean = settings.epgAutomatchCleanNames === true;
  const enabledOnly = settings.epgAutomatchEnabledOnly !== false;
  const single = channelScope === 'source' && !allCategories;
  const blocked = running || ((channelScope === 'source' || epgScope === 'source') && sourceId === null) || (single && ticked.size === 0);

  const run = () => {
    setRunning(true);
    setLines([]);
    setWorklist([]);
    setMessage(null);
    setConfirmUndo(false);
    setProgress(null);
    void runAutomatch(
      {
        sourceId, channelScope, epgScope, categoryIds: single ? [...ticked] : null, enabledOnly, mode, threshold, clean,
        stripTags: clean ? settings.epgAutomatchStripTags ?? [] : [], links,
      },
      {
        stopped: () => closed.current,
        onProgress: (done, total) => setProgress({ done, total }),
        onLine: (line) => {
          setLines((now) => [...(now ?? []), line]);
          if (line.match) onChannelChanged(line.match.streamId);
        },
      },
    ).then(
      (result) => {
        if (closed.current) return;
        setHidden(result.hiddenSkipped);
        setWorklist(result.ambiguous);
        setProgress({ done: result.lines.length, total: result.total });
      },
      () => setMessage(t('epg:automatchUndoAllFailed')),
    ).finally(() => !closed.current && setRunning(false));
  };

  const shown = useMemo(
    () => (lines ?? []).map((line) => ({ line, text: lineText(line, t) })).filter((entry) => lineMatchesFilter(entry.line, entry.text, filter)),
    [lines, filter, t],
  );
  const live = (lines ?? []).flatMap((line) => (line.match && !line.match.unmatched && line.outcome !== 'modified' ? [line.match] : []));
  const counts = (type: LineType) => (lines ?? []).filter((line) => line.type === type).length;
  const matched = (lines ?? []).filter((line) => line.match && !line.match.unmatched).length;

  const unmatch = (line: AutomatchLine) => {
    if (busy || !line.match) return;
    setBusy(true);
    const match = line.match;
    void unmatchChannel(match)
      .then(
        (outcome) => {
          setLines((now) => markUndone(now ?? [], outcome === 'unmatched' ? [match.streamId] : [], outcome === 'modified' ? [match.streamId] : []));
          setMessage(outcome === 'modified' ? t('epg:automatchUnmatchStale') : null);
          onChannelChanged(match.streamId);
        },
        () => setMessage(t('epg:automatchUnmatchFailed')),
      )
      .finally(() => setBusy(false));
  };

  const undoAll = () => {
    setConfirmUndo(false);
    setBusy(true);
    void undoMatches(live)
      .then(
        ({ undoneStreamIds, modifiedStreamIds }) => {
          setLines((now) => markUndone(now ?? [], undoneStreamIds, modifiedStreamIds));
          setMessage(modifiedStreamIds.length > 0 ? t('epg:automatchUnmatchStale') : null);
          for (const id of [...undoneStreamIds, ...modifiedStreamIds]) onChannelChanged(id);
        },
        () => setMessage(t('epg:automatchUndoAllFailed')),
      )
      .finally(() => setBusy(false));
  };

  const choose = (entry: AmbiguousEntry, index: number) => {
    void storeChosenMatch({ streamId: entry.streamId, sourceId: entry.sourceId, channelIcon: entry.channelIcon }, entry.choices[index], links).then(() => {
      setWorklist((now) => now.filter((other) => other !== entry));
      onChannelChanged(entry.streamId);
    }, () => undefined);
  };

  const pill = (pressed: boolean, label: string, onClick: () => void) => <EditorPill pressed={pressed} label={label} disabled={running} onClick={onClick} />;

  return (
    <div className="epg-editor-automatch">
      <section className="epg-editor-section">
        <h3>{t('epg:targetScopeTitle')}</h3>
        <p className="epg-editor-hint">{t('epg:targetScopeDesc')}</p>
        <label className="epg-editor-field">
          <span>{t('epg:sourceLabel')}</span>
          <select value={sourceId ?? ''} disabled={running} onChange={(e) => setSourceId(e.target.value)}>
            {sources.map((source) => <option key={source.id} value={source.id}>{source.name}</option>)}
          </select>
        </label>
        <div className="epg-editor-row">
          <div className="epg-editor-pills" role="group" aria-label={t('epg:channelsToMatch')}>
            <span className="logo-style-label" aria-hidden="true">{t('epg:channelsToMatch')}</span>
            {pill(channelScope === 'source', t('epg:thisSource'), () => setChannelScope('source'))}
            {pill(channelScope === 'all', t('epg:allSources'), () => setChannelScope('all'))}
          </div>
          <div className="epg-editor-pills" role="group" aria-label={t('epg:epgSourcesToSearch')}>
            <span className="logo-style-label" aria-hidden="true">{t('epg:epgSourcesToSearch')}</span>
            {pill(epgScope === 'source', t('epg:thisSourceEpg'), () => setEpgScope('source'))}
            {pill(epgScope === 'all', t('epg:allEpgSources'), () => setEpgScope('all'))}
          </div>
        </div>
        {channelScope === 'source' && (
          <div className="epg-editor-field">
            <label className="epg-editor-check">
              <input type="checkbox" checked={allCategories} disabled={running} onChange={(e) => setAllCategories(e.target.checked)} />
              {t('epg:allCategoriesInSource')}
            </label>
            {!allCategories && (
              <div className="epg-editor-category-list" role="group" aria-label={t('epg:categories')}>
                {categories.map((category) => (
                  <label key={category.id} className="epg-editor-check">
                    <input
                      type="checkbox"
                      checked={ticked.has(category.id)}
                      disabled={running}
                      onChange={(e) => setTicked((now) => {
                        const next = new Set(now);
                        if (e.target.checked) next.add(category.id);
                        else next.delete(category.id);
                        return next;
                      })}
                    />
                    {category.name}
                  </label>
                ))}
              </div>
            )}
          </div>
        )}
        <label className="epg-editor-check" title={t('epg:enabledOnlyHint')}>
          <input type="checkbox" checked={enabledOnly} disabled={running} onChange={(e) => settings.setEpgAutomatchEnabledOnly(e.target.checked)} />
          {t('epg:enabledOnlyLabel')}
        </label>
      </section>

      <section className="epg-editor-section">
        <h3>{t('epg:engineRulesTitle')}</h3>
        <p className="epg-editor-hint">{t('epg:engineRulesDesc')}</p>
        <div className="epg-editor-pills" role="group" aria-label={t('epg:matchAgainst')}>
          <span className="logo-style-label" aria-hidden="true">{t('epg:matchAgainst')}</span>
          {pill(mode === 'm3u', t('epg:m3uNames'), () => setMode('m3u'))}
          {pill(mode === 'epg', t('epg:epgNames'), () => setMode('epg'))}
        </div>
        <label className="epg-editor-field">
          <span>{t('epg:minMatchThreshold')} {threshold}% · {t(thresholdLabelKey(threshold))}</span>
          <input type="range" min={10} max={100} step={5} value={threshold} disabled={running} onChange={(e) => setThreshold(Number(e.target.value))} />
        </label>
        <p className="epg-editor-hint">{t('epg:thresholdHint')}</p>
        <label className="epg-editor-check" title={t('epg:cleanNamesHint')}>
          <input type="checkbox" checked={clean} disabled={running} onChange={(e) => settings.setEpgAutomatchCleanNames(e.target.checked)} />
          {t('epg:cleanNamesLabel')}
        </label>
        {clean && (
          <label className="epg-editor-field">
            <span>{t('epg:stripTagsLabel')}</span>
            <input
              value={stripText}
              placeholder={t('epg:stripTagsPlaceholder')}
              disabled={running}
              onChange={(e) => setStripText(e.target.value)}
              onBlur={() => settings.setEpgAutomatchStripTags(parseStripTags(stripText))}
            />
            <span className="epg-editor-hint">{t('epg:stripTagsHint')}</span>
          </label>
        )}
      </section>

      <section className="epg-editor-section">
        <h3>{t('epg:executionDeckTitle')}</h3>
        <p className="epg-editor-hint">{t('epg:executionDeckDesc')}</p>
        <div className="epg-editor-actions">
          <button type="button" className="epg-editor-button primary" disabled={blocked} onClick={run}>
            {t('epg:automatchMissingBtn')}
          </button>
          {live.length > 0 && !running && (confirmUndo ? (
            <>
              <span>{t('epg:automatchUndoAllConfirm', { count: live.length })}</span>
              <button type="button" className="epg-editor-button" disabled={busy} onClick={undoAll}>{t('epg:undo')}</button>
              <button type="button" className="epg-editor-button" onClick={() => setConfirmUndo(false)}>{t('common:cancel')}</button>
            </>
          ) : (
            <button type="button" className="epg-editor-button" title={t('epg:automatchUndoAllHint')} disabled={busy} onClick={() => setConfirmUndo(true)}>
              {t('epg:automatchUndoAll')}
            </button>
          ))}
        </div>
        {progress !== null && (running || progress.total > 0) && (
          <div className="epg-editor-progress" role="status">
            <span>{running ? t('epg:matchingProgress', { matched: progress.done, total: progress.total }) : t('epg:channelsProcessed', { matched: progress.done, total: progress.total })}</span>
            <progress max={Math.max(progress.total, 1)} value={progress.done} />
          </div>
        )}
        {message !== null && <p className="epg-editor-error" role="alert">{message}</p>}
        {lines !== null && !running && progress?.total === 0 && (
          <div className="epg-editor-empty" role="status">
            <p className="epg-editor-empty-title">{t('epg:noChannelsMissing')}</p>
            {hidden > 0 && <p>{t('epg:enabledOnlySkipped', { count: hidden })}</p>}
          </div>
        )}
        {lines !== null && lines.length > 0 && (
          <>
            <div className="epg-editor-chips">
              <span className="epg-editor-badge">{t('epg:matched')}: {matched}</span>
              <span className="epg-editor-badge">{t('epg:ambiguous')}: {counts('warning')}</span>
              <span className="epg-editor-badge">{t('epg:skipped')}: {counts('skipped')}</span>
              <span className="epg-editor-badge">{t('epg:errors')}: {counts('error')}</span>
            </div>
            <div className="epg-editor-pills" role="group" aria-label={t('epg:filter')}>
              {FILTERS.map(([value, label]) => (
                <button key={value} type="button" className="epg-editor-pill" aria-pressed={filter === value} onClick={() => setFilter(value)}>
                  {t(label)}
                </button>
              ))}
            </div>
            <div className="epg-editor-lines">
              <VirtualList
                items={shown}
                estimateItemHeight={26}
                overscan={10}
                getKey={(entry, index) => `${entry.line.match?.streamId ?? entry.line.channelName}|${index}`}
                renderItem={({ line, text }) => (
                  <div className={`epg-editor-line ${line.type}`}>
                    <span className="epg-editor-line-text">{text}</span>
                    {line.outcome === 'unmatched' && <span className="epg-editor-badge">{t('epg:automatchUnmatched')}</span>}
                    {line.outcome === 'modified' && <span className="epg-editor-badge">{t('epg:modified')}</span>}
                    {line.match && !line.match.unmatched && line.outcome !== 'modified' && (
                      <button type="button" className="epg-editor-button small" title={t('epg:automatchUnmatchHint')} disabled={busy || running} onClick={() => unmatch(line)}>
                        {t('epg:automatchUnmatch')}
                      </button>
                    )}
                  </div>
                )}
              />
            </div>
          </>
        )}
      </section>

      {worklist.length > 0 && (
        <section className="epg-editor-section" aria-label={t('epg:ambiguousWorklistTitle', { count: worklist.length })}>
          <div className="epg-editor-row">
            <h3>{t('epg:ambiguousWorklistTitle', { count: worklist.length })}</h3>
            <button type="button" className="epg-editor-button" onClick={() => setWorklist([])}>{t('epg:ambiguousDismissAll')}</button>
          </div>
          <p className="epg-editor-hint">{t('epg:ambiguousWorklistHint')}</p>
          {worklist.map((entry) => (
            <div key={entry.streamId} className="epg-editor-worklist-entry">
              <div className="epg-editor-row">
                <strong>{entry.channelName}</strong>
                <span className="epg-editor-hint">
                  {t('epg:ambiguousCleanedAs', { name: entry.cleanedName })}
                  {entry.total > entry.choices.length && ` +${entry.total - entry.choices.length}`}
                </span>
                <button type="button" className="epg-editor-button small" onClick={() => setWorklist((now) => now.filter((other) => other !== entry))}>
                  {t('epg:ambiguousDismiss')}
                </button>
              </div>
              <div className="epg-editor-chips">
                {entry.choices.map((choice, index) => (
                  <button key={`${choice.source_id}|${choice.id}`} type="button" className="epg-editor-pill" onClick={() => choose(entry, index)}>
                    {choice.display_name} · {names.get(choice.source_id) ?? choice.source_id}
                  </button>
                ))}
              </div>
            </div>
          ))}
        </section>
      )}
    </div>
  );
}
