// Movies and episodes in the main player: a start (torrent links through the
// desktop's engine), the watch history and the stored resume position, the
// loading banner until the picture moves, and the progress saved while it plays.
import { useCallback, useEffect, useRef } from 'react';
import i18next from 'i18next';
import { invoke, isDesktopShell } from '../bridge';
import { logWarn } from '../common/logger';
import type { Source } from '../common/settings/source';
import { Bridge } from './Bridge';
import { getIsCasting, setCastMetadata } from './casting';
import { loadWithFallback } from './loadWithFallback';
import type { VodRequest } from './playbackItems';
import { mediaIdOf, splitEpisodeMediaId } from './playbackRules';
import { resolvePlayUrl } from '../sources';
import { isLocalNetworkUrl, isYouTubeUrl, parseTorrentRef } from './predicates';
import { applySubtitleStyle } from './subtitleStyle';
import { ignore, mappedError, STATUS_SUPPRESSION_MS, type PlaybackCore } from './usePlaybackCore';
import { keepsNoProgress, storedResume, writeProgress } from './vodProgress';
import { recordVodWatch } from './watchProgress';

export const PROGRESS_SAVE_MS = 30_000;

async function sourceType(sourceId: string | undefined): Promise<string | undefined> {
  if (!sourceId || window.storage === undefined) return undefined;
  return ((await window.storage.getSource(sourceId)).data as Source | undefined)?.type as string | undefined;
}

/** The picture an item shows while it loads: its logo, else its poster. */
function itemPicture(item: VodRequest): string | null {
  if (typeof item.logo === 'string' && item.logo !== '') return item.logo;
  return typeof item.posterUrl === 'string' && item.posterUrl !== '' ? item.posterUrl : null;
}

export function useVodPlayback(core: PlaybackCore) {
  const {
    mpv, mpvRef, setCurrentChannel, vodInfo, setVodInfo, vodLoadingInfo, setVodLoadingInfo, setCatchupInfo,
    userPausedRef, player, ahead, claim, pendingSeek, latest, ask, clearPendingSeeks,
  } = core;

  const handlePlayVod = useCallback(
    async (request: VodRequest, onLoaded?: () => void): Promise<boolean> => {
      const m = mpvRef.current;
      ahead.current = null;
      const wanted = claim();
      m.setError(null);
      setCatchupInfo(null);
      clearPendingSeeks();
      setVodLoadingInfo(request);
      ask({ name: request.title ?? '', logo: itemPicture(request) }, () => handlePlayVod(request, onLoaded));
      m.setPosition(0);
      m.setDuration(0);
      userPausedRef.current = false;
      let type: string | undefined;
      let resolved;
      try {
        if (request.source_id !== 'stremio' && request.source_id !== 'trailer') type = await sourceType(request.source_id);
        resolved = await resolvePlayUrl(request.source_id, request.url);
      } catch (error) {
        logWarn('Failed to resolve Source info:', String(error));
        m.setError(i18next.t('common:contextMenu.failedResolveStreamUrl'));
        setVodLoadingInfo(null);
        return false;
      }
      let url = resolved.url;
      const torrent = parseTorrentRef(url);
      if (torrent !== null) {
        if (!isDesktopShell()) {
          m.setError(i18next.t('player:torrentRequiresTorrServer'));
          setVodLoadingInfo(null);
          return false;
        }
        try {
          const prepared = await invoke<{ url: string }>('torrent_engine_prepare', {
            infoHash: torrent.infoHash,
            fileIndex: torrent.fileIndex ?? null,
          });
          url = prepared.url;
        } catch (error) {
          m.setError(`Vantrel engine: ${error instanceof Error ? error.message : String(error)}`);
          setVodLoadingInfo(null);
          return false;
        }
      }
      m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
      m.setIgnoreHttpErrors(
        type === 'stalker' || isLocalNetworkUrl(url) || request.source_id === 'trailer' || isYouTubeUrl(url),
      );
      if (getIsCasting()) setCastMetadata(request.title ?? '', request.type ?? 'VOD');
      const result = await loadWithFallback(player.current, url, false, resolved.userAgent, { wanted });
      if (result.superseded === true) {
        setVodLoadingInfo(null);
        return false;
      }
      if (!result.success) {
        m.setIgnoreHttpErrors(false);
        m.setError(mappedError(result.error, 'player:failedToLoadStream'));
        setVodLoadingInfo(null);
        return false;
      }
      const resume = await storedResume(request).catch(() => 0);
      const mediaId = mediaIdOf(request);
      if (mediaId !== null && request.type !== 'recording' && request.source_id !== 'jellyfin') {
        const episode = request.type === 'series' ? splitEpisodeMediaId(mediaId) : null;
        void recordVodWatch(
          episode?.seriesId ?? mediaId,
          request.type === 'series' ? 'series' : 'movie',
          request.source_id ?? 'unknown',
          request.title ?? 'Unknown',
          request.posterUrl,
          request.seasonNum,
          request.episodeNum,
          request.episodeInfo,
        ).catch(ignore);
      }
      setCurrentChannel({
        stream_id: 'vod',
        name: request.title ?? '',
        stream_icon: '',
        epg_channel_id: '',
        category_ids: null,
        direct_url: result.url,
        source_id: 'vod',
      });
      setVodInfo({ ...request, url: result.url });
      m.setPlaying(true);
      void applySubtitleStyle();
      if (!getIsCasting()) Bridge.play().catch(ignore);
      if (resume > 0) {
        m.setPosition(resume);
        pendingSeek.current = { label: 'database resume', at: resume };
      }
      onLoaded?.();
      return true;
    },
    [ask, claim, clearPendingSeeks],
  );

  // The loading banner of an item goes once its position first moves.
  const loadingBaseline = useRef<number | null>(null);
  useEffect(() => {
    if (vodLoadingInfo === null) {
      loadingBaseline.current = null;
      return;
    }
    if (loadingBaseline.current === null) loadingBaseline.current = mpv.position;
    else if (mpv.position !== loadingBaseline.current) setVodLoadingInfo(null);
  }, [vodLoadingInfo, mpv.position]);
  useEffect(() => {
    if (mpv.error !== null && mpv.error !== '') setVodLoadingInfo(null);
  }, [mpv.error]);

  // Progress of an on-demand item: every 30 s, at once, when the page goes and when the window closes.
  const saving = vodInfo !== null && mpv.playing && mpv.duration > 0 && !keepsNoProgress(vodInfo);
  useEffect(() => {
    if (!saving) return;
    const save = () => {
      const { vodInfo: item, position, duration } = latest.current;
      if (item === null || pendingSeek.current !== null) return Promise.resolve();
      return writeProgress(item, position, duration).catch((e: unknown) => logWarn('[Playback] Saving progress failed:', String(e)));
    };
    void save();
    const timer = setInterval(() => void save(), PROGRESS_SAVE_MS);
    const onUnload = () => void save();
    window.addEventListener('beforeunload', onUnload);
    Bridge.registerOnAppClose(save);
    return () => {
      clearInterval(timer);
      window.removeEventListener('beforeunload', onUnload);
      Bridge.unregisterOnAppClose();
    };
  }, [saving]);

  return { handlePlayVod };
}
