// The probe manager: the user picks channels (sources, categories, or one of
// the six target scopes), runs and watches a scan, reads and re-tests the
// results, compares user agents on a row, and disables dead channels or
// re-enables alive ones in the library.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { logWarn } from '../common/logger';
import { redactSecrets } from '../common/redact';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useModalDialog } from '../common/useModalDialog';
import { updateChannelsBatch } from '../data/operations';
import type { ChannelRow } from '../live';
import { checkProbeFfmpegStatus, probeSingleStream, probeStreamUserAgents, saveProbeBadges, type ProbeResult } from '../probe';
import { SPORTS_LEAGUES, useSportsPrefsStore } from '../sports';
import { ProbeDashboard, ProbeOptionsPanel, type ScanOptions } from './ProbeDashboard';
import { ProbeFooterActions } from './ProbeFooterActions';
import { ProbePicker } from './ProbePicker';
import { ProbeResultsTable, type UaPanel } from './ProbeResultsTable';
import { computeProbeHealth, FAILED_STATUSES, type TableView } from './probeHealth';
import {
  buildProbeInputs,
  groupScope,
  loadProbeCategories,
  loadTargets,
  probeInput,
  resolvePortalInputs,
  SCOPES,
  type FailoverScope,
  type LeagueChoice,
  type ProbeCategory,
  type ProbeScope,
  type ProbeSource,
} from './probeTargets';
import { useProbeScan } from './useProbeScan';

export interface ChannelProbeManagerProps {
  isOpen: boolean;
  onClose(): void;
  initialSourceId?: string;
  initialCategoryId?: string;
  initialChannels?: readonly ChannelRow[] | null;
  onPlayChannel?(channel: ChannelRow): void;
}

const MEASURE_KEY = 'zelmo:probeMeasureBitrate';
const SCOPE_KEYS: Record<ProbeScope, string> = {
  enabled: 'probe:scopeEnabled',
  'missing-badges': 'probe:scopeMissingBadges',
  'dead-only': 'probe:scopeDeadOnly',
  'all-including-dead': 'probe:scopeAll',
  failover: 'probe:scopeFailover',
  'sports-linked': 'probe:scopeSportsLinked',
};
const LEAGUE_NAMES: ReadonlyMap<string, string> = new Map(SPORTS_LEAGUES.map((l) => [l.id, l.name]));
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const nameOf = (item: { name?: unknown; id?: unknown }) =>
  String(item.name ?? item.id ?? '');

function readMeasureChoice(): boolean {
  try {
    return localStorage.getItem(MEASURE_KEY) === 'true';
  } catch {
    return false;
  }
}

export function ChannelProbeManager({ isOpen, onClose, initialSourceId, initialCategoryId, initialChannels, onPlayChannel }: ChannelProbeManagerProps) {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const globalAgent = useSettingsStore((s) => s.globalLiveTvUserAgent) ?? '';
  const enabledLeagues = useSportsPrefsStore((s) => s.enabledLeagues);
  const [sources, setSources] = useState<ProbeSource[] | null>(null);
  const [categories, setCategories] = useState<ProbeCategory[]>([]);
  const [selectedSources, setSelectedSources] = useState<string[]>([]);
  const [selectedCategories, setSelectedCategories] = useState<string[]>([]);
  const [openPicker, setOpenPicker] = useState<'sources' | 'categories' | null>(null);
  const [scope, setScope] = useState<ProbeScope>('enabled');
  const [failoverScope, setFailoverScope] = useState<FailoverScope>('all');
  const [league, setLeague] = useState('all');
  const [leagues, setLeagues] = useState<LeagueChoice[]>([]);
  const [targets, setTargets] = useState<ChannelRow[]>([]);
  const [refresh, setRefresh] = useState(0);
  const [options, setOptions] = useState<ScanOptions>(() => ({ concurrency: 1, timeout: 8, retries: 3, autoSave: true, measureBitrate: readMeasureChoice() }));
  const [ffmpegAvailable, setFfmpegAvailable] = useState(false);
  const [view, setView] = useState<TableView>({ tab: 'all', search: '', sort: null, ascending: true });
  const [reprobing, setReprobing] = useState<string | null>(null);
  const [uaPanel, setUaPanel] = useState<UaPanel | null>(null);
  const uaRequest = useRef(0);
  const scan = useProbeScan();
  const { running, paused, progress, summary, results } = scan.state;

  // Opening: the media tool, the sources, and the initial choice.
  useEffect(() => {
    if (!isOpen) return;
    let gone = false;
    void checkProbeFfmpegStatus().then((status) => !gone && setFfmpegAvailable(status.available));
    void (async () => {
      const answer = await window.storage?.getSources().catch(() => null);
      const list = ((answer?.data ?? []) as ProbeSource[]).filter((s) => s.enabled !== false);
      if (gone) return;
      setSources(list);
      setSelectedSources(initialSourceId !== undefined && list.some((s) => s.id === initialSourceId) ? [initialSourceId] : []);
      setSelectedCategories(initialCategoryId !== undefined && initialCategoryId !== '' ? [initialCategoryId] : []);
    })();
    const prefs = useSportsPrefsStore.getState();
    if (!prefs.loaded) void prefs.loadSettings().catch(() => undefined);
    return () => {
      gone = true;
    };
  }, [isOpen, initialSourceId, initialCategoryId]);

  // The categories of the chosen sources (of all when none is chosen).
  useEffect(() => {
    if (!isOpen || sources === null) return;
    let gone = false;
    const ids = selectedSources.length > 0 ? selectedSources : sources.map((s) => s.id);
    void loadProbeCategories(ids)
      .then((found) => !gone && setCategories(found))
      .catch((error: unknown) => logWarn('[Probe] Reading the categories failed:', errorText(error)));
    return () => {
      gone = true;
    };
  }, [isOpen, sources, selectedSources]);

  // The targets follow every choice; a reading overtaken by a newer one is dropped.
  const targetRequest = useRef(0);
  useEffect(() => {
    if (!isOpen) return;
    const request = ++targetRequest.current;
    void loadTargets({
      scope,
      failoverScope,
      league,
      enabledLeagues,
      leagueNames: LEAGUE_NAMES,
      selectedSources,
      selectedCategories,
      initialChannels: initialChannels ?? null,
      sources,
    })
      .then((found) => {
        if (request !== targetRequest.current) return;
        setTargets(found.channels);
        setLeagues(found.leagues);
        if (found.league !== league) setLeague(found.league);
      })
      .catch((error: unknown) => logWarn('[Probe] Reading the target channels failed:', errorText(error)));
  }, [isOpen, scope, failoverScope, league, enabledLeagues, selectedSources, selectedCategories, initialChannels, sources, refresh]);

  const sourceMap = useMemo(() => new Map((sources ?? []).map((s) => [s.id, s])), [sources]);
  const targetMap = useMemo(() => new Map(targets.map((c) => [c.stream_id, c])), [targets]);
  const health = useMemo(() => computeProbeHealth(results), [results]);
  const categoryNames = useMemo(() => new Map(categories.map((c) => [c.id, c.name])), [categories]);
  const dead = results.filter((r) => r.status === 'dead');
  const alive = results.filter((r) => r.status === 'alive');

  const setMeasure = (next: ScanOptions) => {
    if (next.measureBitrate !== options.measureBitrate) {
      try {
        localStorage.setItem(MEASURE_KEY, String(next.measureBitrate));
      } catch {
        // A full or refused storage only forgets the choice.
      }
    }
    setOptions(next);
  };

  const scanOptions = () => ({
    concurrency: options.concurrency,
    timeout_secs: options.timeout,
    max_retries: options.retries,
    measure_bitrate: options.measureBitrate,
    bitrate_sample_secs: 8,
    capture_screenshots: false,
    auto_save_badges: options.autoSave,
  });

  const startProbe = () => {
    if (running || targets.length === 0) return;
    const chosen = [...targets];
    void scan.start(() => buildProbeInputs(chosen, sourceMap, globalAgent), scanOptions(), false);
  };

  const rerunDead = () => {
    if (running) return;
    const failed = new Set(results.filter((r) => FAILED_STATUSES.has(r.status)).map((r) => r.stream_id));
    const chosen = targets.filter((c) => failed.has(c.stream_id));
    if (chosen.length === 0) return;
    void scan.start(() => buildProbeInputs(chosen, sourceMap, globalAgent), scanOptions(), true);
  };

  /** The link and user agent a row is tried with again: its channel's as for a scan, else the probed link. */
  const rowInput = async (row: ProbeResult) => {
    const channel = targetMap.get(row.stream_id);
    const base = channel === undefined ? { ...row, user_agent: null } : probeInput(channel, sourceMap.get(String(channel.source_id ?? '')), globalAgent);
    const [input] = await resolvePortalInputs([{ ...base, url: base.url || row.url }], sourceMap);
    return input;
  };

  const reprobe = async (row: ProbeResult) => {
    setReprobing(row.stream_id);
    try {
      const input = await rowInput(row);
      const answer = await probeSingleStream(input.url, input.user_agent ?? null, options.timeout, options.measureBitrate);
      const next: ProbeResult = {
        ...row,
        ...answer,
        stream_id: row.stream_id,
        source_id: row.source_id,
        name: row.name,
        url: input.url,
        category_id: row.category_id,
        category_name: row.category_name,
      };
      scan.replaceResult(next);
      if (options.autoSave && next.status === 'alive') await saveProbeBadges([next]);
    } catch (error) {
      logWarn('[Probe] Probing the channel again failed:', redactSecrets(errorText(error)));
    } finally {
      setReprobing(null);
    }
  };

  const compare = async (row: ProbeResult) => {
    const request = ++uaRequest.current;
    if (uaPanel?.streamId === row.stream_id) {
      setUaPanel(null);
      return;
    }
    setUaPanel({ streamId: row.stream_id, loading: true, answers: [], error: null });
    try {
      const input = await rowInput(row);
      const answers = await probeStreamUserAgents(input.url, input.user_agent ?? null, options.timeout);
      if (request === uaRequest.current) setUaPanel({ streamId: row.stream_id, loading: false, answers, error: null });
    } catch (error) {
      if (request === uaRequest.current) setUaPanel({ streamId: row.stream_id, loading: false, answers: [], error: errorText(error) });
    }
  };

  const play = (row: ProbeResult) => {
    const channel = targetMap.get(row.stream_id);
    if (channel === undefined || onPlayChannel === undefined) return;
    onPlayChannel(channel);
    onClose();
  };

  const setEnabled = async (rows: readonly ProbeResult[], enabled: boolean) => {
    // One transaction: the change lands whole or not at all.
    await updateChannelsBatch(rows.map((r) => ({ streamId: r.stream_id, enabled })));
    setRefresh((n) => n + 1);
  };

  const askDisableDead = () => {
    if (dead.length === 0) {
      modal.showInfo(t('probe:noDeadChannels'), t('probe:noDeadChannelsMsg'), t('probe:ok'));
      return;
    }
    const chosen = [...dead];
    modal.showModal({
      type: 'confirm',
      dangerous: true,
      title: t('probe:disableDeadTitle'),
      message: t('probe:disableDeadMsg', { count: chosen.length }),
      confirmText: t('probe:disableCount', { count: chosen.length }),
      cancelText: t('probe:cancel'),
      onConfirm: () =>
        setEnabled(chosen, false).then(
          () => modal.showSuccess(t('probe:channelsDisabled'), t('probe:channelsDisabledMsg', { count: chosen.length }), t('probe:ok')),
          (error: unknown) => logWarn('[Probe] Disabling the dead channels failed:', errorText(error)),
        ),
    });
  };

  const askReEnableAlive = () => {
    if (alive.length === 0) {
      modal.showInfo(t('probe:noAliveChannels'), t('probe:noAliveChannelsMsg'), t('probe:ok'));
      return;
    }
    const chosen = [...alive];
    modal.showConfirm(t('probe:reEnableTitle'), t('probe:reEnableMsg', { count: chosen.length }), () =>
      setEnabled(chosen, true).then(
        () => modal.showSuccess(t('probe:channelsReEnabled'), t('probe:channelsReEnabledMsg', { count: chosen.length }), t('probe:ok')),
        (error: unknown) => logWarn('[Probe] Re-enabling the alive channels failed:', errorText(error)),
      ),
      undefined, t('probe:enableCount', { count: chosen.length }), t('probe:cancel'));
  };

  const requestClose = useCallback(() => {
    if (!running) {
      onClose();
      return;
    }
    modal.showConfirmThree(
      t('probe:probeInProgressTitle'),
      t('probe:probeInProgressMsg'),
      () => void scan.stop().then(onClose),
      // The scan and its badge saving go on with the screen closed.
      onClose,
      undefined,
      t('probe:cancelProbeAndClose'),
      t('probe:runInBackground'),
      t('probe:keepScanning'),
    );
  }, [running, onClose, modal, scan, t]);

  if (!isOpen) return null;
  const inGroups = groupScope(scope);
  const pickersOff = running || inGroups;
  const sourceCount = sources?.length ?? 0;
  const sourcesText =
    selectedSources.length === 0
      ? t('probe:allPlaylists', { count: sourceCount })
      : selectedSources.length === 1
        ? (nameOf(sourceMap.get(selectedSources[0]) ?? {}) || t('probe:onePlaylist'))
        : t('probe:manyPlaylists', { count: selectedSources.length });
  const categoriesText =
    selectedCategories.length === 0
      ? t('probe:allCategories', { count: categories.length })
      : selectedCategories.length === 1
        ? (categories.find((c) => c.id === selectedCategories[0])?.name || t('probe:oneCategory'))
        : t('probe:manyCategories', { count: selectedCategories.length });
  const showReEnable = (scope === 'dead-only' || scope === 'all-including-dead') && alive.length > 0;

  return (
    <>
      <Dialog
        title={t('probe:title')}
        onClose={requestClose}
        className="cpm-dialog"
        backdrop
        headerContent={
          <>
            {ffmpegAvailable && <span className="cpm-ffmpeg-badge">{t('probe:ffmpegActive')}</span>}
            <span className="cpm-subtitle">{t('probe:subtitle')}</span>
          </>
        }
        icon={<span className="cpm-icon" aria-hidden="true">📡</span>}
      >
        <div className="cpm-body">
          <section className="cpm-selectors">
            <ProbePicker
              label={t('probe:sourcePlaylists')}
              buttonText={sourcesText}
              searchPlaceholder={t('probe:searchPlaylists')}
              items={(sources ?? []).map((s) => ({ id: s.id, name: nameOf(s) }))}
              selected={selectedSources}
              onChange={(ids) => {
                setSelectedSources(ids);
                setSelectedCategories([]);
              }}
              open={openPicker === 'sources'}
              onOpenChange={(open) => setOpenPicker(open ? 'sources' : null)}
              disabled={pickersOff}
            />
            <ProbePicker
              label={t('probe:categories')}
              buttonText={categoriesText}
              searchPlaceholder={t('probe:searchCategories')}
              items={categories}
              selected={selectedCategories}
              onChange={setSelectedCategories}
              open={openPicker === 'categories'}
              onOpenChange={(open) => setOpenPicker(open ? 'categories' : null)}
              disabled={pickersOff}
            />
            <label className="cpm-field">
              <span className="cpm-label">{t('probe:targetChannels')}</span>
              <select className="cpm-select" value={scope} disabled={running} onChange={(e) => setScope(e.target.value as ProbeScope)}>
                {SCOPES.map((s) => (
                  <option key={s} value={s}>{t(SCOPE_KEYS[s])}</option>
                ))}
              </select>
            </label>
            {scope === 'sports-linked' && (
              <label className="cpm-field">
                <span className="cpm-label">{t('probe:sportsLeagueFilter')}</span>
                <select className="cpm-select" value={league} disabled={running} onChange={(e) => setLeague(e.target.value)}>
                  <option value="all">{t('probe:allLeagues')}</option>
                  {leagues.map((l) => (
                    <option key={l.id} value={l.id}>{l.name}</option>
                  ))}
                </select>
              </label>
            )}
            {scope === 'failover' && (
              <label className="cpm-field">
                <span className="cpm-label">{t('probe:failoverScopeFilter')}</span>
                <select className="cpm-select" value={failoverScope} disabled={running} onChange={(e) => setFailoverScope(e.target.value as FailoverScope)}>
                  <option value="all">{t('probe:failoverAll')}</option>
                  <option value="missing-badges">{t('probe:failoverMissingBadges')}</option>
                </select>
              </label>
            )}
            <div className="cpm-run">
              <span className="cpm-count-badge">{t('probe:channelsCount', { count: targets.length })}</span>
              {running ? (
                <>
                  <button type="button" className="cpm-btn" onClick={() => void scan.togglePause()}>
                    {paused ? t('probe:resume') : t('probe:pause')}
                  </button>
                  <button type="button" className="cpm-btn cpm-btn-danger" onClick={() => void scan.stop()}>
                    {t('probe:stop')}
                  </button>
                </>
              ) : (
                <>
                  <button type="button" className="cpm-btn cpm-btn-primary" disabled={targets.length === 0} onClick={startProbe}>
                    {t('probe:startProbe')}
                  </button>
                  {results.length > 0 && dead.length > 0 && (
                    <button type="button" className="cpm-btn" title={t('probe:rerunDeadTitle')} onClick={rerunDead}>
                      {t('probe:rerunDead', { count: dead.length })}
                    </button>
                  )}
                </>
              )}
            </div>
          </section>
          <ProbeOptionsPanel options={options} onChange={setMeasure} running={running} ffmpegAvailable={ffmpegAvailable} />
          <ProbeDashboard
            running={running}
            paused={paused}
            progress={progress}
            summary={summary}
            results={results}
            targetCount={targets.length}
            health={health}
          />
          <ProbeResultsTable
            results={results}
            view={view}
            onView={setView}
            reprobing={reprobing}
            uaPanel={uaPanel}
            canPlay={(row) => onPlayChannel !== undefined && targetMap.has(row.stream_id)}
            onPlay={play}
            onReprobe={(row) => void reprobe(row)}
            onCompare={(row) => void compare(row)}
          />
        </div>
        <footer className="cpm-footer">
          <span className="cpm-footer-text">
            {results.length === 0
              ? t('probe:footerReady', { count: targets.length })
              : t('probe:footerAliveDead', {
                  alive: alive.length,
                  percent: Math.round((alive.length / Math.max(1, results.length)) * 100),
                  dead: dead.length,
                })}
          </span>
          {showReEnable && (
            <button type="button" className="cpm-btn" disabled={running} onClick={askReEnableAlive}>
              {t('probe:reEnableAlive', { count: alive.length })}
            </button>
          )}
          {results.length > 0 && dead.length > 0 && (
            <button type="button" className="cpm-btn" disabled={running} title={t('probe:rerunDeadTitle')} onClick={rerunDead}>
              {t('probe:rerunDead', { count: dead.length })}
            </button>
          )}
          {results.length > 0 && (
            <button type="button" className="cpm-btn cpm-btn-danger" disabled={running} onClick={askDisableDead}>
              {t('probe:disableDead', { count: dead.length })}
            </button>
          )}
          <ProbeFooterActions
            results={results}
            summary={summary}
            health={health}
            scope={scope}
            league={league}
            selectedSources={selectedSources.flatMap((id) => sourceMap.get(id) ?? [])}
            sources={sourceMap}
            categoryNames={categoryNames}
            modal={modal}
          />
          <button type="button" className="cpm-btn cpm-btn-primary" onClick={requestClose}>
            {t('probe:done')}
          </button>
        </footer>
      </Dialog>
      <modal.ModalComponent />
    </>
  );
}
