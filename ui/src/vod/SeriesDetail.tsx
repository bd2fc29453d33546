// The detail page of a series: its facts, the season picker and the episode
// list with where the user is in each episode. Playing an episode writes the
// history first, so the playback orchestration resumes it and the series
// continues from it.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../common/format';
import type { VodRequest } from '../player';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { vodYear, type VodItem } from './browse';
import { CastRow, Credits, DetailFrame, PlotOrLoading, Poster, showsTrailer } from './MovieDetail';
import { episodeMediaInfo, MediaInfoCard, seriesMediaInfo } from './MediaInfoCard';
import { TrailerSplitButton } from './TrailerSplitButton';
import { firstFacts, lookedUpFacts, titleFactsOf } from './providerFacts';
import { useVodTrailers } from './trailers';
import { useSeriesEpisodeProgress, type EpisodeProgress } from './useVodHistory';
import { useCorrectedRow, useDetailFacts, useLiveRow, useProviderFacts, useSeriesEpisodes } from './useVodDetail';
import { EditMetadataButton } from './VodMetadataEditDialog';
import { FavoriteButton } from './FavoriteButton';
import { findPersonIdByName } from './metadataService';
import { useRatedBackdrop } from './shownItem';
import { recordEpisodeWatch, recordVodWatch, setVodEpisodeWatchedState, type EpisodeRow } from '../data/watchHistory';
import { PlayerModeButton, type PlayerMode } from './PlayerModeMenu';
import { SeasonDownloadButtons } from './SeasonDownloads';
import { CopyLinkButton, DownloadButton } from './TitleActionButtons';
import { episodeDownloadTitle } from './titleActions';
import { episodeKey, useSeriesExtras, type EpisodeExtra } from './tvmazeFacts';
import './detail.css';
import { AddToPlaylistButton } from './AddToPlaylistDialog';

export interface SeriesDetailProps {
  row: VodItem;
  onClose(): void;
  onPlayEpisode(request: VodRequest, mode: PlayerMode): void;
  metadataKey?: string;
  /** The default player of on-demand titles, and its change. */
  vodPlayerMode?: PlayerMode;
  onSelectVodPlayerMode?(mode: PlayerMode): void;
  initialSeason?: number;
  onSeasonChange?(season: number): void;
  /** Opens the person page of a cast member. */
  onCastClick?(personId: number): void;
}

const text = (value: unknown): string | undefined => {
  const s = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
  return s === '' ? undefined : s;
};

function infoOf(episode: EpisodeRow): Record<string, unknown> {
  if (typeof episode.info === 'object' && episode.info !== null) return episode.info as Record<string, unknown>;
  if (typeof episode.info !== 'string') return {};
  try {
    const parsed = JSON.parse(episode.info) as unknown;
    return typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** Seconds of an episode as the history keeps them: its duration, else its info's, else 0. */
function episodeSeconds(episode: EpisodeRow): number {
  const own = Number(episode.duration);
  if (Number.isFinite(own) && own > 0) return own;
  const fromInfo = Number(infoOf(episode).duration_secs ?? infoOf(episode).duration);
  return Number.isFinite(fromInfo) && fromInfo > 0 ? fromInfo : 0;
}

export function SeriesDetail(props: SeriesDetailProps) {
  const { t } = useTranslation();
  const providerRow = useLiveRow('series', props.row);
  const row = useCorrectedRow('series', providerRow);
  // A cast name is looked up at the metadata service, and its most popular person opened.
  const { metadataKey, onCastClick } = props;
  const lookUpPerson =
    metadataKey === undefined || onCastClick === undefined
      ? undefined
      : (name: string) => void findPersonIdByName(metadataKey, name).then((id) => id !== undefined && onCastClick(id), () => undefined);
  const ratedBackdrop = useRatedBackdrop(row, 'series');
  const { facts, loading: lookingUp } = useDetailFacts('series', row, props.metadataKey);
  const provided = useProviderFacts('series', row);
  const trailers = useVodTrailers(row, 'series', props.metadataKey);
  const { seasons, loading, error, refetch } = useSeriesEpisodes(row);
  const extras = useSeriesExtras(row, props.metadataKey);
  const seriesId = row.series_id ?? '';
  const progress = useSeriesEpisodeProgress(seriesId);
  const blurUnwatched = useSettingsStore((s) => s.blurUnwatchedEpisodes) === true;
  const seasonNumbers = [...seasons.keys()].sort((a, b) => a - b);
  const [season, setSeason] = useState(props.initialSeason ?? 1);
  const shownSeason = seasons.has(season) ? season : (seasonNumbers[0] ?? season);
  const firstSeason = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (shownSeason !== season) setSeason(shownSeason);
  }, [shownSeason, season]);

  const title = String(row.title || row.name || '');
  // The row first (it keeps what a look-up learnt), then the look-up, then the provider's own information.
  const shown = firstFacts(titleFactsOf(row), lookedUpFacts(facts), provided.facts);
  const { plot, genre, rating, backdrop, cast: castText, director } = shown;
  const year = vodYear(row) ?? shown.year ?? null;
  const poster = text(row.cover) ?? text(row.stream_icon);
  const sourceId = typeof row.source_id === 'string' ? row.source_id : '';
  const episodes = seasons.get(shownSeason) ?? [];

  const playEpisode = async (episode: EpisodeRow) => {
    const own = progress.get(episode.id);
    const s = Number(episode.season_num) || 0;
    const n = Number(episode.episode_num) || 0;
    const episodeTitle = text(episode.title) ?? `Episode ${n}`;
    const duration = episodeSeconds(episode);
    const extra = extras.get(episodeKey(s, n));
    // Barely begun or as good as finished starts over.
    const resume =
      own !== undefined && !own.completed && own.position > 10 && !(own.duration > 0 && own.position / own.duration >= 0.95) ? own.position : 0;
    await recordVodWatch(seriesId, 'series', sourceId, title || 'Unknown', poster, s, n, episodeTitle).catch(() => undefined);
    await recordEpisodeWatch(episode.id, seriesId, sourceId, s, n, episodeTitle, resume, duration).catch(() => undefined);
    props.onPlayEpisode({
      url: String(episode.direct_url ?? ''),
      title,
      year: year ?? undefined,
      plot: extra?.summary ?? text(episode.plot) ?? plot,
      type: 'series',
      episodeInfo: `S${s} E${n}${text(episode.title) ? ` · ${text(episode.title)}` : ''}`,
      source_id: sourceId,
      mediaId: `${seriesId}_ep_${episode.id}`,
      seriesId,
      seasonNum: s,
      episodeNum: n,
      episodeId: episode.id,
      posterUrl: poster ?? null,
      backdrop,
      logo: facts?.logoUrl,
    }, props.vodPlayerMode ?? 'embedded');
  };

  const toggleWatched = (episode: EpisodeRow, watched: boolean) => {
    const s = Number(episode.season_num) || 0;
    const n = Number(episode.episode_num) || 0;
    void setVodEpisodeWatchedState(seriesId, episode.id, sourceId, s, n, text(episode.title) ?? `Episode ${n}`, title, poster, watched).catch(
      () => undefined,
    );
  };

  return (
    <DetailFrame
      className="vod-detail-series"
      title={title}
      backdrop={ratedBackdrop ?? backdrop}
      fallbackBackdrop={backdrop}
      onClose={props.onClose}
      firstAction={firstSeason}
      ready={seasonNumbers.length > 0}
    >
      <Poster src={poster} title={title} />
      <div className="vod-detail-main">
        {facts?.logoUrl ? (
          <h1 className="vod-detail-title vod-detail-title-logo">
            <img src={facts.logoUrl} alt={title} />
          </h1>
        ) : (
          <h1 className="vod-detail-title">{title}</h1>
        )}
        <ul className="vod-detail-facts">
          {year !== null && <li>{year}</li>}
          {rating !== undefined && rating > 0 && <li className="vod-detail-rating">★ {rating.toFixed(1)}</li>}
          {seasonNumbers.length > 0 && <li>{t('vod:seasonCount', { count: seasonNumbers.length })}</li>}
          {facts?.country && <li>{facts.country}</li>}
        </ul>
        {genre && <p className="vod-detail-genres">{genre.split(',').map((g) => g.trim()).filter(Boolean).join(' · ')}</p>}
        <div className="vod-detail-actions">
          {showsTrailer(props.metadataKey, trailers) && (
            <TrailerSplitButton kind="series" title={title} trailers={trailers} backdrop={backdrop} logo={facts?.logoUrl} />
          )}
          <PlayerModeButton mode={props.vodPlayerMode} onSelectMode={(mode) => props.onSelectVodPlayerMode?.(mode)} />
          {seasons.size > 0 && <AddToPlaylistButton className="vod-detail-action" series={row} seasons={seasons} posterUrl={poster} />}
          <FavoriteButton item={row} type="series" />
          <EditMetadataButton item={providerRow} type="series" />
        </div>
        <MediaInfoCard mediaInfo={seriesMediaInfo(seasons, shownSeason, row)} />
        <PlotOrLoading plot={plot} loading={lookingUp || provided.loading} />
        <Credits
          director={director}
          cast={facts !== null && facts.cast.length > 0 ? undefined : castText}
          onCastName={lookUpPerson}
        />
        {facts !== null && facts.cast.length > 0 && <CastRow cast={facts.cast} type="series" onCastClick={props.onCastClick} />}
        <section className="vod-seasons" aria-label={t('vod:episodes')}>
          <div className="vod-seasons-bar">
          <div className="vod-season-tabs" role="tablist">
            {seasonNumbers.map((number, index) => (
              <button
                key={number}
                ref={index === 0 ? firstSeason : undefined}
                type="button"
                role="tab"
                aria-selected={number === shownSeason}
                className={number === shownSeason ? 'active' : undefined}
                onClick={() => {
                  setSeason(number);
                  props.onSeasonChange?.(number);
                }}
              >
                {t('vod:seasonNum', { num: number })}
              </button>
            ))}
          </div>
          <SeasonDownloadButtons seriesTitle={title} sourceId={sourceId || undefined} poster={poster} seasons={seasons} season={shownSeason} />
          </div>
          {loading && episodes.length === 0 && (
            <div className="vod-grid-state" role="status">
              <span className="vod-spinner" aria-hidden="true" />
              {t('vod:loadingEpisodes')}
            </div>
          )}
          {error !== null && episodes.length === 0 && (
            <div className="vod-grid-state" role="alert">
              <p>{error}</p>
              <button type="button" className="vod-detail-secondary" onClick={refetch}>
                {t('common:retry')}
              </button>
            </div>
          )}
          {!loading && error === null && episodes.length === 0 && (
            <div className="vod-grid-state">{t('vod:noEpisodesFound', { num: shownSeason })}</div>
          )}
          <ol className="vod-episodes">
            {episodes.map((episode) => (
              <EpisodeCard
                key={episode.id}
                episode={episode}
                progress={progress.get(episode.id)}
                extra={extras.get(episodeKey(episode.season_num, episode.episode_num))}
                seriesTitle={title}
                sourceId={sourceId || undefined}
                poster={poster}
                blur={blurUnwatched}
                onPlay={() => void playEpisode(episode)}
                onToggleWatched={(watched) => toggleWatched(episode, watched)}
                addToPlaylist={
                  <AddToPlaylistButton
                    className="vod-episode-watched vod-episode-action"
                    series={row}
                    seasons={seasons}
                    preselectedEpisode={episode}
                    posterUrl={poster}
                  />
                }
              />
            ))}
          </ol>
        </section>
      </div>
    </DetailFrame>
  );
}

function EpisodeCard(props: {
  episode: EpisodeRow;
  progress?: EpisodeProgress;
  extra?: EpisodeExtra;
  seriesTitle: string;
  sourceId?: string;
  poster?: string;
  blur: boolean;
  onPlay(): void;
  onToggleWatched(watched: boolean): void;
  addToPlaylist?: ReactNode;
}) {
  const { t } = useTranslation();
  const { episode, progress, extra } = props;
  const n = Number(episode.episode_num) || 0;
  const s = Number(episode.season_num) || 0;
  const info = infoOf(episode);
  const url = typeof episode.direct_url === 'string' ? episode.direct_url : '';
  // The service's still is the episode's own; a provider often repeats the series' cover.
  const still = extra?.image ?? text(info.movie_image) ?? text(info.cover_big);
  const [stillFailed, setStillFailed] = useState(false);
  const completed = progress?.completed === true;
  const percent = progress?.percent ?? 0;
  const plot = extra?.summary ?? text(episode.plot) ?? text(info.plot);
  const airDate = text(info.releasedate) ?? text(info.air_date) ?? extra?.airDate;
  return (
    <li className={`vod-episode${completed ? ' completed' : ''}`}>
      <button type="button" className="vod-episode-play" onClick={props.onPlay} aria-label={`${t('vod:play')} ${t('vod:episodeNum', { num: n })}`}>
        <span className={`vod-episode-still${props.blur && !completed ? ' blurred' : ''}`}>
          {still && !stillFailed ? <img src={still} alt="" onError={() => setStillFailed(true)} /> : <span aria-hidden="true">▶</span>}
        </span>
      </button>
      <div className="vod-episode-text">
        <span className="vod-episode-number">{n}</span>
        <span className="vod-episode-title">{text(episode.title) ?? t('vod:episodeNum', { num: n })}</span>
        {airDate && <span className="vod-episode-date">{airDate}</span>}
        {extra?.rating !== undefined && <span className="vod-episode-rating">★ {extra.rating.toFixed(1)}</span>}
        <MediaInfoCard mediaInfo={episodeMediaInfo(episode)} compact />
        {plot && <p className="vod-episode-plot">{plot}</p>}
        {!completed && percent > 0 && progress !== undefined && (
          <div className="vod-episode-progress" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
            <div style={{ width: `${percent}%` }} />
            <span>{formatClock(progress.position)}</span>
          </div>
        )}
      </div>
      {url !== '' && (
        <div className="vod-episode-actions">
          <CopyLinkButton className="vod-episode-watched vod-episode-action" sourceId={props.sourceId} url={url} label={t('common:copyUrl')} />
          <DownloadButton
            className="vod-episode-watched vod-episode-action"
            item={{ title: episodeDownloadTitle(props.seriesTitle, s, n), url, sourceId: props.sourceId, poster: props.poster, durationSecs: episodeSeconds(episode) || undefined, category: 'Series' }}
          />
          {props.addToPlaylist}
        </div>
      )}
      <button
        type="button"
        className={`vod-episode-watched${completed ? ' active' : ''}`}
        aria-pressed={completed}
        title={completed ? t('vod:markUnwatched') : t('vod:markWatched')}
        onClick={() => props.onToggleWatched(!completed)}
      >
        {completed ? `✓ ${t('vod:watched')}` : t('vod:markWatched')}
      </button>
    </li>
  );
}
