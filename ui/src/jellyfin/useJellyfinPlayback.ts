// Jellyfin items in our player: a play request of the embedded client
// becomes a player item, other items of the same server play straight from
// its stream, and the end of playback brings the user back to the Jellyfin
// view (the embed learns where the player stopped).
import { useCallback, useEffect, useRef } from 'react';
import i18next from 'i18next';
import { listenAll } from '../bridge';
import { logWarn } from '../common/logger';
import { redactSecrets } from '../common/redact';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { addToast } from '../common/toastStore';
import { confirmJellyfinPlayback, notifyJellyfinPlaybackEnded } from './bridge';
import {
  chooseAudio,
  chooseSubtitle,
  currentIds,
  currentSeriesId,
  type ExternalIds,
  hasIds,
  idMembers,
  type JellyfinPlayItem,
  type JellyfinTarget,
  jellyfinMediaId,
  noDashes,
  payloadItem,
  posterUrl,
  providerIds,
  queuePosition,
  sameSeries,
  serverTracks,
  streamUrl,
  targetIsEpisode,
  episodeLine,
  trimmedText,
  wholeNumber,
} from './items';
import { serverBase } from './login';
import { cachedIds, fetchExternalIds, fetchMediaSource } from './serverRequests';

/** After the desktop says playback ended, the view returns this much later unless another item starts. */
export const LEAVE_AFTER_END_MS = 1500;

/** What of the player the hand-off uses (the main player's playback). */
export interface JellyfinPlayer {
  vodInfo: JellyfinPlayItem | null;
  position: number;
  handlePlayVod(item: JellyfinPlayItem, onStarted?: () => void): Promise<boolean>;
  patchVodInfo(patch: Record<string, unknown>, accept?: (info: JellyfinPlayItem) => boolean): void;
  handleStop(): Promise<void> | void;
}

/** Views a closing player may return to when asked for them by name. */
const RETURNABLE_VIEWS = new Set(['movies', 'series', 'dvr', 'stremio', 'nuvio']);

/**
 * The view a closing Jellyfin player shows: the requested one when it may be
 * shown, else Jellyfin while it is on, else the view the player came from.
 */
export function viewAfterJellyfin(requested: string | undefined, returnView: string | null, jellyfinEnabled: boolean, wasJellyfinItem: boolean): string | null {
  if (requested !== undefined && (RETURNABLE_VIEWS.has(requested) || (requested === 'jellyfin' && jellyfinEnabled))) return requested;
  if (jellyfinEnabled && (wasJellyfinItem || returnView === 'jellyfin')) return 'jellyfin';
  return returnView !== null && returnView !== 'jellyfin' ? returnView : null;
}

/** Whether an address is http(s) on the origin of the saved Jellyfin server. */
export function onServerOrigin(url: unknown, savedServer: unknown): boolean {
  if (typeof url !== 'string' || typeof savedServer !== 'string' || savedServer.trim() === '') return false;
  try {
    const target = new URL(url);
    const server = new URL(savedServer.trim());
    return (target.protocol === 'http:' || target.protocol === 'https:') && target.origin === server.origin;
  } catch {
    return false;
  }
}

export async function savedServerUrl(): Promise<unknown> {
  const answer = await window.storage?.getSettings().catch(() => undefined);
  return (answer?.data as Record<string, unknown> | undefined)?.jellyfinServerUrl;
}

function refuse(url: unknown): void {
  logWarn('[Jellyfin] Refused a play request outside the saved server:', redactSecrets(String(url)));
  addToast(i18next.t('settings:jellyfin.refusedUrl'), 'error');
}

const focusWindow = () => {
  try {
    window.focus();
  } catch {
    // A page without a window to focus plays all the same.
  }
};

export interface JellyfinShell {
  /** Shows a view of the shell ("none" is the live TV view the player shows in). */
  showView(view: string): void;
}

export function useJellyfinPlayback(player: JellyfinPlayer, shell: JellyfinShell) {
  const latest = useRef(player);
  latest.current = player;
  const shellRef = useRef(shell);
  shellRef.current = shell;
  const returnView = useRef<string | null>(null);
  const detailsTarget = useRef<string | null>(null);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelLeave = useCallback(() => {
    if (leaveTimer.current !== null) clearTimeout(leaveTimer.current);
    leaveTimer.current = null;
  }, []);

  // Ids found later are written into the item only while that item still plays.
  const patchIdsLater = useCallback((server: string | undefined, token: string | undefined, id: string, forSeries: boolean) => {
    void fetchExternalIds(server, token, id).then((ids) => {
      if (ids.imdbId === undefined && ids.tmdbId === undefined && ids.year === undefined) return;
      latest.current.patchVodInfo(idMembers(ids), (info) => {
        if (info.source_id !== 'jellyfin') return false;
        const playing = forSeries ? info.jellyfinSeriesId : info.jellyfinItemId;
        return typeof playing === 'string' && noDashes(playing) === noDashes(id);
      });
    });
  }, []);

  /** Cached ids of an item, else none now and a fetch that patches them in later. */
  const idsFromServer = useCallback(
    (server: string | undefined, token: string | undefined, id: string, forSeries: boolean): ExternalIds | null => {
      if (server === undefined) return null;
      const cached = cachedIds(server, id);
      if (cached !== undefined) return cached;
      patchIdsLater(server, token, id, forSeries);
      return null;
    },
    [patchIdsLater],
  );

  const payloadIds = useCallback(
    (payload: Record<string, unknown>): ExternalIds => {
      const server = trimmedText(payload.serverUrl);
      const token = trimmedText(payload.apiKey);
      const seriesId = trimmedText(payload.seriesId);
      const itemId = trimmedText(payload.itemId);
      let ids = providerIds(payload.seriesProviderIds, payload.seriesProductionYear);
      if (!hasIds(ids) && seriesId !== undefined) ids = idsFromServer(server, token, seriesId, true) ?? ids;
      if (!hasIds(ids)) {
        const own = providerIds(payload.itemProviderIds, payload.itemProductionYear);
        if (hasIds(own) || own.year !== undefined) ids = own;
      }
      if (!hasIds(ids) && seriesId === undefined && itemId !== undefined) ids = idsFromServer(server, token, itemId, false) ?? ids;
      return ids;
    },
    [idsFromServer],
  );

  const playJellyfinPayload = useCallback(
    async (payload: Record<string, unknown>): Promise<boolean> => {
      try {
        if (!onServerOrigin(payload.url, await savedServerUrl())) {
          refuse(payload.url);
          return false;
        }
        const item = payloadItem(payload, payloadIds(payload));
        const started = await latest.current.handlePlayVod(item, () => {
          returnView.current = 'jellyfin';
          shellRef.current.showView('none');
          focusWindow();
        });
        if (started) focusWindow();
        return started;
      } catch (error) {
        logWarn('[Jellyfin] The play request failed:', redactSecrets(String(error)));
        return false;
      }
    },
    [payloadIds],
  );

  const playJellyfinItem = useCallback(
    async (current: JellyfinPlayItem, target: JellyfinTarget): Promise<boolean> => {
      const rawServer = trimmedText(current.jellyfinServerUrl);
      const token = trimmedText(current.jellyfinApiKey);
      if (rawServer === undefined || token === undefined || typeof target.id !== 'string' || target.id === '') return false;
      const server = serverBase(rawServer);
      if (!onServerOrigin(server, await savedServerUrl())) {
        refuse(server);
        return false;
      }
      const episode = targetIsEpisode(target);
      const series = sameSeries(current, target);
      const position = queuePosition(current, target);
      let mediaSource = target.id;
      let url = streamUrl(server, target.id, mediaSource, token, target.positionTicks);
      const source = await fetchMediaSource(server, target.id, token);
      let subtitles: ReturnType<typeof serverTracks>['subtitles'] | undefined;
      let audio: ReturnType<typeof serverTracks>['audio'] | undefined;
      let subtitleId: number | undefined;
      let audioId: number | undefined;
      if (source !== null) {
        const id = trimmedText(source.Id);
        if (id !== undefined) {
          mediaSource = id;
          url = streamUrl(server, target.id, mediaSource, token, target.positionTicks);
        }
        const tracks = serverTracks(source.MediaStreams, server, token);
        subtitleId = chooseSubtitle(current, target.id, tracks.subtitles, source.DefaultSubtitleStreamIndex);
        audioId = chooseAudio(current, tracks.audio, source.DefaultAudioStreamIndex);
        subtitles = tracks.subtitles.map((track) => (track.index === subtitleId ? { ...track, selected: true, default: true } : track));
        audio = tracks.audio;
      }
      const targetSeriesId = trimmedText(target.seriesId);
      const seriesId = episode ? (targetSeriesId ?? trimmedText(current.seriesId) ?? trimmedText(current.jellyfinSeriesId)) : undefined;
      let ids: ExternalIds = series ? currentIds(current) : {};
      if (!hasIds(ids)) {
        const lookup = episode ? (targetSeriesId ?? (series ? currentSeriesId(current) : undefined) ?? target.id) : target.id;
        ids = idsFromServer(server, token, lookup, episode && lookup !== target.id) ?? ids;
      }
      const name = trimmedText(target.name);
      const currentTitle = trimmedText(current.title);
      const season = wholeNumber(target.parentIndexNumber);
      const number = wholeNumber(target.indexNumber);
      const item: JellyfinPlayItem = {
        url,
        title: episode
          ? (trimmedText(target.seriesName) ?? trimmedText(current.jellyfinSeriesName) ?? currentTitle ?? name ?? 'Jellyfin')
          : (name ?? currentTitle ?? 'Jellyfin'),
        type: episode ? 'series' : 'movie',
        episodeInfo: episode ? episodeLine(season, number, name) : undefined,
        seriesId,
        seasonNum: season,
        episodeNum: number,
        source_id: 'jellyfin',
        mediaId: jellyfinMediaId(url),
        ...idMembers(ids),
        posterUrl: series ? current.posterUrl : posterUrl(server, target.id, token),
        jellyfinItemId: target.id,
        jellyfinMediaSourceId: mediaSource,
        jellyfinServerUrl: current.jellyfinServerUrl,
        jellyfinApiKey: current.jellyfinApiKey,
        jellyfinUserId: current.jellyfinUserId,
        jellyfinSubtitlePrefs: current.jellyfinSubtitlePrefs,
        jellyfinSeriesId: episode ? (targetSeriesId ?? current.jellyfinSeriesId) : undefined,
        jellyfinSeriesName: episode ? (trimmedText(target.seriesName) ?? current.jellyfinSeriesName) : undefined,
        jellyfinEpisodeIndexNumber: number,
        jellyfinEpisodeParentIndexNumber: season,
        jellyfinEpisodes: episode && series ? current.jellyfinEpisodes : undefined,
        jellyfinQueue: current.jellyfinQueue,
        jellyfinQueueName: current.jellyfinQueueName,
        jellyfinQueueIndex: position >= 0 ? position : undefined,
        jellyfinSubtitleStreamId: subtitleId,
        jellyfinSubtitleTracks: subtitles,
        jellyfinAudioStreamId: audioId,
        jellyfinAudioTracks: audio,
      };
      const started = await latest.current.handlePlayVod(item);
      if (started) {
        cancelLeave();
        void confirmJellyfinPlayback(url).catch(() => undefined);
      }
      return started;
    },
    [cancelLeave, idsFromServer],
  );

  /** The way out of the player: for a Jellyfin item the embed learns where it stopped first. */
  const closePlayerToView = useCallback(async (requested?: string): Promise<void> => {
    cancelLeave();
    const player = latest.current;
    const item = player.vodInfo;
    const wasJellyfin = item?.source_id === 'jellyfin';
    if (wasJellyfin) {
      const ticks = player.position > 0 ? Math.round(player.position * 10_000_000) : null;
      const target = detailsTarget.current;
      detailsTarget.current = null;
      await notifyJellyfinPlaybackEnded(ticks, target);
    }
    await player.handleStop();
    const view = viewAfterJellyfin(requested, returnView.current, useSettingsStore.getState().jellyfinEnabled === true, wasJellyfin);
    returnView.current = null;
    if (view !== null) shellRef.current.showView(view);
  }, [cancelLeave]);

  /** The details of the playing Jellyfin item: the embed opens its series page once the player closes. */
  const showJellyfinDetails = useCallback(async (): Promise<void> => {
    const item = latest.current.vodInfo;
    if (item?.source_id !== 'jellyfin') return;
    detailsTarget.current = trimmedText(item.jellyfinSeriesId) ?? (item.type === 'series' ? (trimmedText(item.seriesId) ?? null) : null);
    await closePlayerToView();
  }, [closePlayerToView]);

  const closeRef = useRef(closePlayerToView);
  closeRef.current = closePlayerToView;
  useEffect(() => {
    const listeners = listenAll([
      [
        'jellyfin:playback-state',
        (payload) => {
          if ((payload as { playing?: unknown } | null)?.playing !== false) return;
          if (latest.current.vodInfo?.source_id !== 'jellyfin' && returnView.current !== 'jellyfin') return;
          cancelLeave();
          leaveTimer.current = setTimeout(() => {
            leaveTimer.current = null;
            void closeRef.current('jellyfin');
          }, LEAVE_AFTER_END_MS);
        },
      ],
    ]);
    return () => {
      listeners.stop();
      cancelLeave();
    };
  }, [cancelLeave]);

  return { playJellyfinPayload, playJellyfinItem, closePlayerToView, showJellyfinDetails };
}

export type JellyfinPlayback = ReturnType<typeof useJellyfinPlayback>;
