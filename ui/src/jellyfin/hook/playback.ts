// The hand-off: when the web client starts one of its server's streams in a
// media element, the element is stopped and blanked, and the stream goes to
// our player as a play payload announced through the document title (the
// desktop then pulls the payload out piece by piece). The desktop gives
// control back through __zelmoJfReenable (the hand-off failed) and
// __zelmoOnPlaybackEnded (our player finished).
import { clearCapture, firstMediaSource, playbackInfoFor } from './capture';
import { diag, diagTail, warnOnce } from './diagnostics';
import { cachedItem, chaptersFor, clearMetadataCaches, gatherMetadata, readPlayQueue, type ItemInfo } from './metadata';
import { buildPlayableUrl, isJellyfinStreamUrl } from './playableUrl';
import { readAllSubPrefs } from './subtitlePrefs';
import { playbackInfoMeta, subtitleStreamInfo } from './tracks';
import { type Dto, hookWindow } from './types';
import { accessToken, currentUserId, itemTitle, serverBase } from './webClient';

const SIGNAL = 'zelmo-jf:play:';
const PENDING_KEY = 'zelmo_jf_pending';
const SIGNAL_DEDUP_MS = 800;
const GUARD_EVERY_MS = 200;
const GUARD_FOR_MS = 600_000;

type MediaElement = HTMLMediaElement & {
  __zelmoHandled?: boolean;
  __zelmoLastSrc?: string | null;
  __zelmoSignaled?: boolean;
  __zelmoGuardTimer?: ReturnType<typeof setInterval> | null;
};

let lastSignalKey = '';
let lastSignalAt = 0;

function releaseMedia(media: MediaElement): void {
  media.__zelmoHandled = false;
  media.__zelmoLastSrc = null;
  media.__zelmoSignaled = false;
  if (media.__zelmoGuardTimer) clearInterval(media.__zelmoGuardTimer);
  media.__zelmoGuardTimer = null;
}

function releaseAll(): void {
  for (const media of Array.from(document.querySelectorAll('video, audio')) as MediaElement[]) releaseMedia(media);
}

function blankMedia(media: MediaElement, pause: () => void): void {
  pause();
  media.removeAttribute('src');
  media.load();
  if (media.__zelmoGuardTimer) return;
  const started = Date.now();
  // The web client may give the element a source again; it stays paused.
  media.__zelmoGuardTimer = setInterval(() => {
    if (!media.isConnected || Date.now() - started > GUARD_FOR_MS) {
      if (media.__zelmoGuardTimer) clearInterval(media.__zelmoGuardTimer);
      media.__zelmoGuardTimer = null;
      return;
    }
    pause();
  }, GUARD_EVERY_MS);
}

export function dismissPlaybackOverlay(): void {
  try {
    const loaders = hookWindow as unknown as { loading?: Dto; Loading?: Dto };
    for (const loader of [loaders.loading, loaders.Loading]) if (typeof loader?.hide === 'function') loader.hide();
    document.querySelectorAll('.videoPlayerContainer, .docspinner').forEach((element) => element.remove());
    document
      .querySelectorAll<HTMLElement>('.loading-spinner, .itemLoading, .mdl-spinner')
      .forEach((element) => (element.style.display = 'none'));
    document.body?.classList.remove('hide-scroll');
  } catch {
    // the page's own overlay stays: cosmetic only
  }
}

function signal(payload: Dto): void {
  console.log('[Zelmo Jellyfin bridge] candidate stream', payload);
  let text: string;
  try {
    text = JSON.stringify(payload);
  } catch {
    return;
  }
  try {
    localStorage.setItem(PENDING_KEY, text);
  } catch {
    // the window keeps it for the desktop's reader
  }
  (hookWindow as unknown as { __zelmoPendingPayload: string }).__zelmoPendingPayload = text;
  hookWindow.__zelmoPlaybackActive = true;
  document.title = SIGNAL;
}

function resumeTicks(itemId: string | null, item: ItemInfo | null): number {
  if (item && item.positionTicks > 0) return item.positionTicks;
  const info = playbackInfoFor(itemId);
  const ticks = info?.PlaybackPositionTicks ?? firstMediaSource(info)?.PlaybackPositionTicks;
  return typeof ticks === 'number' && ticks > 0 ? ticks : 0;
}

interface Captured {
  media: MediaElement;
  source: string;
  url: string;
  start: number | null;
  tracks: ReturnType<typeof subtitleStreamInfo>;
  meta: ReturnType<typeof playbackInfoMeta>;
}

function sendPayload(taken: Captured, chapters: unknown[] | null, item: ItemInfo | null, episodes: Dto[] | null): void {
  const { media, source, tracks, meta } = taken;
  if (media.__zelmoLastSrc !== source || !media.isConnected) return;
  const itemId = tracks.itemId;
  item = item ?? cachedItem(itemId);
  let url = taken.url;
  let start = taken.start;
  if (!start) {
    const resume = resumeTicks(itemId, item);
    if (resume > 0) {
      start = resume;
      const parsed = new URL(url);
      const given = parsed.searchParams.get('startTimeTicks');
      if (given === null || given === '0') {
        parsed.searchParams.set('startTimeTicks', String(resume));
        url = parsed.href;
      }
    }
  }
  const series = item?.seriesId ? (cachedItem(item.seriesId) ?? null) : null;
  const payload = {
    url,
    position_ticks: start && start > 0 ? start : null,
    title: item?.name || itemTitle(),
    item_id: itemId,
    media_source_id: tracks.mediaSourceId,
    subtitle_stream_id: meta.subtitleStreamId ?? null,
    audio_stream_id: meta.audioStreamId ?? null,
    subtitle_url: meta.subtitleUrl ?? tracks.subtitleUrl,
    subtitle_tracks: meta.subtitleTracks.length > 0 ? meta.subtitleTracks : tracks.subtitleTracks,
    poster_url: meta.posterUrl ?? null,
    audio_tracks: meta.audioTracks,
    chapters: chapters ?? [],
    server_url: serverBase(),
    user_id: currentUserId(),
    api_key: accessToken(),
    series_id: item?.seriesId ?? null,
    series_name: item?.seriesName ?? null,
    series_provider_ids: series?.providerIds ?? null,
    series_production_year: series?.productionYear ?? null,
    item_provider_ids: item && !item.seriesId ? item.providerIds : null,
    item_production_year: item && !item.seriesId ? item.productionYear : null,
    episode_index: item?.indexNumber ?? null,
    episode_parent_index: item?.parentIndexNumber ?? null,
    episode_name: item ? item.name : null,
    episodes: episodes ?? null,
    play_queue: readPlayQueue(itemId),
    subtitle_prefs: readAllSubPrefs(),
    diags: diagTail(),
  };
  signal(payload);
}

/** Whether the hook took the element's stream (the page then believes it plays). */
function captureMedia(media: MediaElement, pause: () => void): boolean {
  const source = media.currentSrc || media.src || '';
  if (!isJellyfinStreamUrl(source)) {
    if (media.__zelmoHandled) releaseMedia(media);
    return false;
  }
  if (media.__zelmoHandled && media.__zelmoLastSrc === source && media.__zelmoSignaled && hookWindow.__zelmoPlaybackActive) {
    return true;
  }
  if (media.__zelmoHandled) releaseMedia(media);
  media.__zelmoHandled = true;
  media.__zelmoLastSrc = source;
  media.__zelmoSignaled = false;
  const playable = buildPlayableUrl(source, media);
  if (!playable) {
    releaseMedia(media);
    return false;
  }
  // Read before blanking: blanking removes the source and its tracks' state.
  const tracks = subtitleStreamInfo(media, source);
  const meta = playbackInfoMeta(media, source);
  blankMedia(media, pause);
  const key = `${playable.url}|${playable.position_ticks ?? 0}`;
  const now = Date.now();
  if (hookWindow.__zelmoPlaybackActive && key === lastSignalKey && now - lastSignalAt < SIGNAL_DEDUP_MS) {
    media.__zelmoSignaled = true;
    return true;
  }
  lastSignalKey = key;
  lastSignalAt = now;
  media.__zelmoSignaled = true;
  const itemId = tracks.itemId;
  diag('metadata', {
    itemId,
    hasUser: Boolean(currentUserId()),
    hasToken: Boolean(accessToken()),
    cachedItem: Boolean(cachedItem(itemId)),
    cachedChapters: Boolean(chaptersFor(itemId)),
  });
  const taken: Captured = { media, source, url: playable.url, start: playable.position_ticks, tracks, meta };
  gatherMetadata(itemId, (chapters, item, episodes) => {
    try {
      sendPayload(taken, chapters, item, episodes);
    } catch (error) {
      diag('payload-error', String(error));
    }
  });
  return true;
}

function describeMedia(media: HTMLMediaElement): Dto {
  return {
    event: 'play-called',
    tag: media.tagName.toLowerCase(),
    src: media.src,
    currentSrc: media.currentSrc,
    srcAttribute: media.getAttribute('src'),
    readyState: media.readyState,
    networkState: media.networkState,
    currentTime: media.currentTime,
  };
}

type Play = ((this: HTMLMediaElement) => Promise<void>) & { __zelmoPatched?: boolean };

export function patchPlay(): void {
  const proto = HTMLMediaElement.prototype as unknown as { play: Play; pause: () => void };
  const original = proto.play;
  if (original.__zelmoPatched) return;
  const pause = proto.pause;
  const replacement: Play = function (this: HTMLMediaElement) {
    try {
      diag('play-intercept', describeMedia(this));
      if (captureMedia(this as MediaElement, () => pause.call(this))) {
        setTimeout(dismissPlaybackOverlay, 80);
        setTimeout(dismissPlaybackOverlay, 350);
        return Promise.resolve();
      }
    } catch (error) {
      diag('play-intercept-error', String(error));
      releaseMedia(this as MediaElement);
    }
    return original.call(this);
  };
  replacement.__zelmoPatched = true;
  proto.play = replacement;
}

function resetHandOff(): void {
  hookWindow.__zelmoPlaybackActive = false;
  lastSignalKey = '';
  lastSignalAt = 0;
  clearCapture();
}

const reload = () => location.reload();

function onPlaybackEnded(target?: unknown): void {
  try {
    resetHandOff();
    clearMetadataCaches();
    dismissPlaybackOverlay();
    const manager = (hookWindow as unknown as { playbackManager?: Dto }).playbackManager;
    if (typeof manager?.resetPlayer === 'function') manager.resetPlayer();
    releaseAll();
    const router = (hookWindow as unknown as { AppRouter?: Dto }).AppRouter;
    const id = typeof target === 'string' && target ? target.replace(/-/g, '') : '';
    if (id) {
      if (typeof router?.showItem === 'function') router.showItem(id);
      else location.hash = `#/details?id=${id}`;
      const started = Date.now();
      let reloading = false;
      const check = setInterval(() => {
        const where = (location.pathname + location.hash).toLowerCase();
        if (reloading) return;
        if (where.includes('details') || where.includes(id.toLowerCase()) || Date.now() - started >= 3000) {
          reloading = true;
          clearInterval(check);
          setTimeout(reload, 60);
        }
      }, 150);
      return;
    }
    if (/videoosd/i.test(location.hash)) {
      if (typeof router?.back === 'function') router.back();
      else history.back();
      setTimeout(reload, 60);
      return;
    }
    reload();
  } catch {
    reload();
  }
}

export function installPlaybackFunctions(): void {
  const target = hookWindow as unknown as Record<string, unknown>;
  target.__zelmoJfReenable = () => {
    resetHandOff();
    releaseAll();
    warnOnce('re-enabled Jellyfin web player after failed mpv handoff');
  };
  target.__zelmoOnPlaybackEnded = onPlaybackEnded;
}
