// The shell's auto-sync of the playlist sources: at start and then every ten
// minutes, the stale sources' channels and guide, then the stale sources'
// movies and series (Xtream accounts and portals alike), in batches of the
// `epgSyncConcurrency` setting, with the progress in the UI store's status
// line and the failures as toasts.
import { invoke } from '../bridge';
import { addToast } from '../common/toastStore';
import { useUIStore } from '../common/uiStore';
import { persistSettings } from '../common/settings/useSettingsStore';
import { useSyncUI } from './uiSlice';
import { allSourcesEpgHooks } from './epgPasses';
import { errorMessage } from '../common/redact';
import { isEpgStale, isVodStale, type Source } from '../common/settings/source';
import { syncSourceShared } from './sharedSync';
import { syncText } from '../i18n/syncText';
import { showVodSyncResultToasts, syncVodForSource } from './vodSync';

export const AUTO_SYNC_INTERVAL_MS = 600_000;

interface AutoSyncSettings {
  epgRefreshHours?: unknown;
  vodRefreshHours?: unknown;
  epgSyncConcurrency?: unknown;
  channelSortOrder?: unknown;
  categorySortOrder?: unknown;
  epgView?: unknown;
  epgVisibleHours?: unknown;
  epgClockFormat?: unknown;
  epgShowDate?: unknown;
  includeAllChannelsToPlaylist?: unknown;
}

const DEFAULT_EPG_HOURS = 6;
const DEFAULT_VOD_HOURS = 24;

function hoursOf(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : fallback;
}

const ownInterval = (value: unknown) => typeof value === 'number' && value > 0;

/** The sources whose channels, and those whose movies and series, an auto-sync looks at. */
export function autoSyncCandidates(sources: readonly Source[]): { live: Source[]; vod: Source[] } {
  const enabled = sources.filter((source) => source.enabled !== false);
  return {
    live: enabled.filter((source) => source.vod_only !== true),
    vod: enabled.filter((source) => (source.type === 'xtream' || source.type === 'stalker') && source.live_tv_only !== true),
  };
}

let firstRunDone = false;
let busy = false;

/** For tests: a new page load. */
export function resetAutoSyncForTests(): void {
  firstRunDone = false;
  busy = false;
}

async function inBatches<R>(
  sources: readonly Source[],
  size: number,
  label: (batch: number, total: number, names: string) => string,
  run: (source: Source, position: number) => Promise<R>,
  done: (results: { source: Source; result: R }[]) => Promise<void> | void,
): Promise<void> {
  const sync = useSyncUI.getState();
  const total = Math.ceil(sources.length / size);
  for (let at = 0, batch = 1; at < sources.length; at += size, batch += 1) {
    const group = sources.slice(at, at + size);
    sync.setSyncStatusMessage(label(batch, total, group.map((source) => source.name ?? source.id).join(', ')));
    sync.setSyncProgress({ done: batch, total });
    const results = await Promise.all(group.map((source, index) => run(source, at + index + 1)));
    await done(group.map((source, index) => ({ source, result: results[index] })));
  }
}

/**
 * The first run's copy of the list and guide choices into the UI store. An
 * install that never stored a channel order gets "provider" written once.
 */
function applyStoredListChoices(settings: AutoSyncSettings): void {
  const ui = useUIStore.getState();
  if (typeof settings.channelSortOrder === 'string') {
    ui.setChannelSortOrder(settings.channelSortOrder);
  } else if (!ui.channelSortOrderMigrated) {
    ui.setChannelSortOrder('provider');
    void persistSettings({ channelSortOrder: 'provider' });
    ui.setChannelSortOrderMigrated(true);
  }
  if (typeof settings.categorySortOrder === 'string') ui.setCategorySortOrder(settings.categorySortOrder);
  if (settings.epgView === 'traditional' || settings.epgView === 'alternate') ui.setEpgView(settings.epgView);
  const hours = settings.epgVisibleHours;
  if (hours === 'auto') ui.setEpgVisibleHours('auto');
  else if (typeof hours === 'number' && Number.isFinite(hours) && hours > 0) ui.setEpgVisibleHours(hours);
  if (typeof settings.epgClockFormat === 'string') ui.setEpgClockFormat(settings.epgClockFormat);
  if (typeof settings.epgShowDate === 'boolean') ui.setEpgShowDate(settings.epgShowDate);
  if (typeof settings.includeAllChannelsToPlaylist === 'boolean') ui.setIncludeAllChannelsToPlaylist(settings.includeAllChannelsToPlaylist);
}

/**
 * One auto-sync run: `periodic` is false for the run at start (once per page
 * load) and true for the timer's runs (skipped while a run still syncs).
 */
export async function runAutoSync(periodic: boolean): Promise<void> {
  if (window.storage === undefined) return;
  if (!periodic) {
    if (firstRunDone) return;
    firstRunDone = true;
  } else if (busy) {
    return;
  }
  // Busy from the first await on: a tick while this run still waits for the
  // health check or the stores must not start a second run beside it.
  busy = true;
  const sync = useSyncUI.getState();
  try {
    await invoke('health_check').catch(() => undefined);
    const [settingsAnswer, sourcesAnswer] = await Promise.all([window.storage.getSettings(), window.storage.getSources()]);
    const settings = (settingsAnswer?.data ?? {}) as AutoSyncSettings;
    // The list orders the Live TV page reads live in the UI store; the first run takes them from the settings.
    if (!periodic && settingsAnswer?.data !== undefined) applyStoredListChoices(settings);
    const sources = (Array.isArray(sourcesAnswer?.data) ? sourcesAnswer.data : []).filter(
      (source): source is Source => typeof source === 'object' && source !== null && typeof (source as Source).id === 'string',
    );
    if (sources.length === 0) return;
    const epgHours = hoursOf(settings.epgRefreshHours, DEFAULT_EPG_HOURS);
    const vodHours = hoursOf(settings.vodRefreshHours, DEFAULT_VOD_HOURS);
    const concurrency = typeof settings.epgSyncConcurrency === 'number' ? Math.floor(settings.epgSyncConcurrency) : 0;
    const { live, vod } = autoSyncCandidates(sources);
    const liveWanted = epgHours > 0 || live.some((source) => ownInterval(source.custom_refresh_interval));
    const vodWanted = vodHours > 0 || vod.some((source) => ownInterval(source.custom_vod_refresh_interval));
    if (periodic && !liveWanted && !vodWanted) return;
    // The tables hold "Auto-syncing {{name}}..."; the batch line wants its verb alone.
    const prefix = periodic ? syncText('autoSyncing', 'Auto-syncing {{name}}...', { name: '' }).replace(/[\s.…]+$/, '') : syncText('syncing', 'Syncing...');
    const batchSize = (stale: Source[]) => (concurrency > 0 ? concurrency : stale.length);

    if (liveWanted) {
      const stale: Source[] = [];
      for (const source of live) if (await isEpgStale(source.id, epgHours)) stale.push(source);
      if (stale.length > 0) {
        sync.setChannelSyncing(true);
        const succeeded: string[] = [];
        await inBatches(
          stale,
          batchSize(stale),
          (batch, total, names) => syncText('syncingBatchWithPrefix', '{{prefix}} batch {{batch}}/{{total}}: {{names}}', { prefix, batch, total, names }),
          (source, position) =>
            syncSourceShared(source, (message) => sync.setSyncStatusMessage(`[${position}/${stale.length}] ${source.name ?? source.id}: ${message}`)),
          (results) => {
            for (const { source, result } of results) {
              if (result.success) succeeded.push(source.id);
              else addToast(syncText('autoSyncFailed', 'Auto-sync failed: {{name}} - {{error}}', { name: source.name ?? source.id, error: result.error ?? '' }), 'error');
            }
          },
        );
        if (succeeded.length > 0 && allSourcesEpgHooks.syncAllStaleGlobalEpgLinks) {
          sync.setSyncStatusMessage(syncText('updatingGlobalEpgLinks', 'Updating global EPG links...'));
          await allSourcesEpgHooks.syncAllStaleGlobalEpgLinks((message) => sync.setSyncStatusMessage(message), succeeded);
        }
        sync.setSyncStatusMessage(null);
      }
    }

    if (vodWanted) {
      const stale: Source[] = [];
      for (const source of vod) if (await isVodStale(source.id, vodHours)) stale.push(source);
      if (stale.length > 0) {
        sync.setVodSyncing(true);
        await inBatches(
          stale,
          batchSize(stale),
          (batch, total, names) => syncText('syncingVodBatchWithPrefix', '{{prefix}} VOD batch {{batch}}/{{total}}: {{names}}', { prefix, batch, total, names }),
          (source) => syncVodForSource(source),
          (results) => {
            showVodSyncResultToasts(results.map(({ source, result }) => ({ name: source.name ?? source.id, result })));
          },
        );
        sync.setSyncStatusMessage(null);
      }
    }
  } catch (error) {
    addToast(syncText('autoSyncFailedGeneric', 'Auto-sync failed: {{error}}', { error: errorMessage(error) }), 'error');
  } finally {
    busy = false;
    sync.setChannelSyncing(false);
    sync.setVodSyncing(false);
    sync.setSyncProgress(null);
  }
}

/** Runs the auto-sync now and every ten minutes; answers the stop. */
export function startAutoSync(): () => void {
  void runAutoSync(false);
  const timer = window.setInterval(() => void runAutoSync(true), AUTO_SYNC_INTERVAL_MS);
  return () => window.clearInterval(timer);
}
