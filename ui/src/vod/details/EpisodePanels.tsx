// The episode browser of the details dialog, one layout for three sources:
// the library's own series episodes, an addon item's videos, and a Jellyfin
// server's episode list. Season pills when there is more than one season,
// then the season's episodes in order; the playing one is marked.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { VodRequest } from '../../player';
import { useSeriesEpisodes } from '../useVodDetail';
import type { VodItem } from '../browse';
import {
  fetchJellyfinEpisodes,
  libraryEpisodeRequest,
  NO_EPISODES_FOUND,
  startingJellyfinEpisodes,
  type AddonMeta,
  type AddonVideo,
  type JellyfinEpisode,
} from './titleDetails';

export interface EpisodeCardData {
  key: string;
  season: number;
  number: number;
  name: string;
  image: string;
  /** Shown once when the image fails to load. */
  fallbackImage?: string;
  date: string;
  rating: number | null;
  plot: string;
  active: boolean;
  onChoose?(): void;
}

const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

function EpisodeCard({ card }: { card: EpisodeCardData }) {
  const { t } = useTranslation();
  const [image, setImage] = useState(card.image);
  const [fellBack, setFellBack] = useState(false);
  useEffect(() => {
    setImage(card.image);
    setFellBack(false);
  }, [card.image]);
  const failed = () => {
    if (!fellBack && card.fallbackImage) {
      setFellBack(true);
      setImage(card.fallbackImage);
    } else setImage('');
  };
  const body = (
    <>
      <span className="title-details-episode-thumb">
        {image !== '' ? <img src={image} alt="" loading="lazy" onError={failed} /> : <span className="title-details-episode-placeholder">{t('player:episodeLetter', { number: card.number })}</span>}
        {card.onChoose !== undefined && <span className="title-details-episode-play" aria-hidden="true">▶</span>}
      </span>
      <span className="title-details-episode-text">
        <span className="title-details-episode-name">
          <span className="title-details-episode-number">{card.number}</span> {card.name}
        </span>
        {(card.date !== '' || (card.rating !== null && card.rating > 0)) && (
          <span className="title-details-episode-meta">
            {card.date}
            {card.rating !== null && card.rating > 0 && <span>★ {card.rating.toFixed(1)}</span>}
          </span>
        )}
        {card.plot !== '' && <span className="title-details-episode-plot">{card.plot}</span>}
      </span>
    </>
  );
  const className = `title-details-episode${card.active ? ' active' : ''}`;
  return (
    <li className={className} data-season={card.season} data-episode={card.number}>
      {card.onChoose !== undefined ? (
        <button type="button" className="title-details-episode-button" aria-current={card.active ? 'true' : undefined} title={t('player:episode', { number: card.number })} onClick={card.onChoose}>
          {body}
        </button>
      ) : (
        <div className="title-details-episode-button">{body}</div>
      )}
    </li>
  );
}

export interface EpisodeBrowserProps {
  cards: EpisodeCardData[];
  /** The season that plays, chosen first when it has episodes. */
  playingSeason: number | null;
  loading: boolean;
  error: string | null;
  onRetry?(): void;
}

export function EpisodeBrowser({ cards, playingSeason, loading, error, onRetry }: EpisodeBrowserProps) {
  const { t } = useTranslation();
  const seasons = useMemo(() => [...new Set(cards.map((c) => c.season))].sort((a, b) => a - b), [cards]);
  const [chosen, setChosen] = useState<number | null>(null);
  const season =
    chosen !== null && seasons.includes(chosen) ? chosen : playingSeason !== null && seasons.includes(playingSeason) ? playingSeason : seasons[0] ?? playingSeason ?? 1;
  const shown = cards.filter((c) => c.season === season).sort((a, b) => a.number - b.number);

  if (cards.length === 0) {
    if (loading) {
      return (
        <p className="title-details-state" role="status">
          <span className="guide-spinner" aria-hidden="true" />
          {t('player:loadingEpisodes')}
        </p>
      );
    }
    if (error !== null) {
      return (
        <div className="title-details-state" role="alert">
          <p>{error === NO_EPISODES_FOUND ? t('player:noEpisodesFound') : error}</p>
          {onRetry !== undefined && (
            <button type="button" className="title-details-button" onClick={onRetry}>
              {t('player:tryAgain')}
            </button>
          )}
        </div>
      );
    }
  }
  return (
    <div className="title-details-episodes">
      {seasons.length > 1 && (
        <div className="title-details-seasons" role="group">
          {seasons.map((s) => (
            <button key={s} type="button" className={`title-details-season${s === season ? ' active' : ''}`} aria-pressed={s === season} onClick={() => setChosen(s)}>
              {t('player:season', { number: s })}
            </button>
          ))}
        </div>
      )}
      {shown.length === 0 ? (
        <p className="title-details-state">{t('player:noEpisodesSeason', { season })}.</p>
      ) : (
        <ul className="title-details-episode-grid">
          {shown.map((card) => (
            <EpisodeCard key={card.key} card={card} />
          ))}
        </ul>
      )}
    </div>
  );
}

export interface LibraryEpisodesPanelProps {
  seriesId: string;
  seasonNum?: number;
  episodeNum?: number;
  vodInfo: VodRequest;
  onPlayVodInfo?(request: VodRequest): void;
  onClose(): void;
}

export function LibraryEpisodesPanel({ seriesId, seasonNum, episodeNum, vodInfo, onPlayVodInfo, onClose }: LibraryEpisodesPanelProps) {
  const { t } = useTranslation();
  const series = useMemo(() => ({ series_id: seriesId, source_id: vodInfo.source_id }) as VodItem, [seriesId, vodInfo.source_id]);
  const { episodes, loading, error, refetch } = useSeriesEpisodes(series);
  const fallback = text(vodInfo.backdropUrl) || text(vodInfo.backdrop) || text(vodInfo.posterUrl);
  const cards = episodes.map((episode): EpisodeCardData => {
    const info = (typeof episode.info === 'string' ? safeJson(episode.info) : episode.info ?? {}) as Record<string, unknown>;
    const season = Number(episode.season_num) || 0;
    const number = Number(episode.episode_num) || 0;
    const rating = Number(text(info.rating));
    return {
      key: episode.id,
      season,
      number,
      name: text(episode.title).trim() || t('player:episode', { number }),
      image: text(info.movie_image) || text(info.cover_big) || fallback,
      date: text(info.release_date) || text(info.releasedate),
      rating: Number.isFinite(rating) && text(info.rating) !== '' ? rating : null,
      plot: text(episode.plot) || text(info.plot),
      active: season === seasonNum && number === episodeNum,
      onChoose:
        onPlayVodInfo === undefined
          ? undefined
          : () => {
              onClose();
              onPlayVodInfo(libraryEpisodeRequest(vodInfo, seriesId, episode));
            },
    };
  });
  return <EpisodeBrowser cards={cards} playingSeason={seasonNum ?? null} loading={loading} error={error} onRetry={refetch} />;
}

function safeJson(value: string): unknown {
  try {
    return JSON.parse(value);
  } catch {
    return {};
  }
}

export interface AddonEpisodesPanelProps {
  videos: AddonVideo[];
  currentEpisode?: { id?: string; season?: number } | null;
  stremioMeta: AddonMeta | null;
  onPlayEpisode?(video: AddonVideo): void;
  onClose(): void;
}

export function AddonEpisodesPanel({ videos, currentEpisode, stremioMeta, onPlayEpisode, onClose }: AddonEpisodesPanelProps) {
  const { t } = useTranslation();
  const cards = videos.map((video): EpisodeCardData => {
    const number = Number(video.episode) || 0;
    return {
      key: video.id,
      season: Number(video.season) || 1,
      number,
      name: text(video.title) || t('player:episode', { number }),
      image: text(video.thumbnail) || text(stremioMeta?.background) || text(stremioMeta?.poster),
      date: text(video.released).slice(0, 10),
      rating: null,
      plot: text(video.overview) || text(video.description),
      active: currentEpisode?.id !== undefined && video.id === currentEpisode.id,
      onChoose:
        onPlayEpisode === undefined
          ? undefined
          : () => {
              onClose();
              onPlayEpisode(video);
            },
    };
  });
  const playing = videos.find((v) => v.id === currentEpisode?.id);
  return <EpisodeBrowser cards={cards} playingSeason={playing === undefined ? null : Number(playing.season) || 1} loading={false} error={null} />;
}

export interface JellyfinEpisodeChoice {
  id: string;
  indexNumber: number;
  parentIndexNumber: number;
  name: string;
  positionTicks: number;
}

export interface JellyfinEpisodesPanelProps {
  vodInfo: VodRequest;
  onPlayEpisode?(episode: JellyfinEpisodeChoice): void;
  onClose(): void;
}

export function JellyfinEpisodesPanel({ vodInfo, onPlayEpisode, onClose }: JellyfinEpisodesPanelProps) {
  const { t } = useTranslation();
  const starting = useMemo(() => startingJellyfinEpisodes(vodInfo), [vodInfo]);
  const [episodes, setEpisodes] = useState<JellyfinEpisode[]>(starting);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let current = true;
    setLoading(true);
    setError(null);
    const hasServer = text(vodInfo.jellyfinServerUrl) !== '' && (text(vodInfo.jellyfinSeriesId) || text(vodInfo.seriesId)) !== '';
    (hasServer ? fetchJellyfinEpisodes(vodInfo, starting) : Promise.resolve([]))
      .then((items) => {
        if (!current) return;
        if (items.length > 0) setEpisodes(items);
        else if (starting.length === 0) setError(NO_EPISODES_FOUND);
      })
      .catch((failure: unknown) => {
        // The starting list stays when the server fails; only an empty panel says why.
        if (current && starting.length === 0) setError((failure instanceof Error && failure.message) || t('player:failedToLoadEpisodes'));
      })
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [vodInfo, starting, attempt]);
  const playingId = text(vodInfo.jellyfinItemId).replace(/-/g, '').toLowerCase();
  const season = Number(vodInfo.seasonNum) || Number(vodInfo.jellyfinEpisodeParentIndexNumber) || 1;
  const fallback = text(vodInfo.backdropUrl) || text(vodInfo.backdrop) || text(vodInfo.posterUrl);
  const cards = episodes.map(
    (episode): EpisodeCardData => ({
      key: episode.id,
      season: episode.parentIndexNumber,
      number: episode.indexNumber,
      name: episode.name || t('player:episode', { number: episode.indexNumber }),
      image: episode.thumbnailUrl,
      fallbackImage: fallback,
      date: episode.premiereDate,
      rating: episode.communityRating,
      plot: episode.overview,
      active:
        (playingId !== '' && episode.id.toLowerCase() === playingId) ||
        (episode.indexNumber === Number(vodInfo.episodeNum) && episode.parentIndexNumber === Number(vodInfo.seasonNum)),
      onChoose:
        onPlayEpisode === undefined
          ? undefined
          : () => {
              onClose();
              onPlayEpisode({ id: episode.id, indexNumber: episode.indexNumber, parentIndexNumber: episode.parentIndexNumber, name: episode.name, positionTicks: episode.positionTicks });
            },
    }),
  );
  return <EpisodeBrowser cards={cards} playingSeason={season} loading={loading} error={error} onRetry={() => setAttempt((n) => n + 1)} />;
}
