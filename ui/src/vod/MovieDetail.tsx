// The detail page of a movie, over the movies screen: artwork, facts, plot
// and cast, and play (or resume where the user stopped). Everything shown
// comes from providers or the metadata service and is rendered as text only.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../bridge';
import { useDbQuery } from '../data/useDbQuery';
import { formatClock } from '../common/format';
import { resumesAt, type VodRequest } from '../player';
import { vodYear, type VodItem } from './browse';
import { tmdbImageUrl } from './metadataService';
import { MediaInfoCard, useMovieMediaInfo } from './MediaInfoCard';
import { firstFacts, lookedUpFacts, runtimeParts, titleFactsOf } from './providerFacts';
import './detail.css';
import { TrailerSplitButton } from './TrailerSplitButton';
import { useVodTrailers } from './trailers';
import { getVodWatchProgress } from '../data/watchHistory';
import { useCorrectedRow, useDetailFacts, useLiveRow, useProviderFacts } from './useVodDetail';
import { EditMetadataButton } from './VodMetadataEditDialog';
import { useRatedBackdrop } from './shownItem';
import { SplitPlayButton, type PlayerMode } from './PlayerModeMenu';
import { CopyLinkButton, DownloadButton } from './TitleActionButtons';
import { AddToPlaylistButton } from './AddToPlaylistDialog';
import { FavoriteButton } from './FavoriteButton';
import { emitAppEvent } from '../common/pageEvents';

export interface MovieDetailProps {
  row: VodItem;
  onClose(): void;
  onPlay(request: VodRequest, mode: PlayerMode): void;
  metadataKey?: string;
  /** The default player of on-demand titles, and its change. */
  vodPlayerMode?: PlayerMode;
  onSelectVodPlayerMode?(mode: PlayerMode): void;
  /** Opens the person page of a cast member. */
  onCastClick?(personId: number): void;
}

const text = (value: unknown): string | undefined => {
  const s = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
  return s === '' ? undefined : s;
};

/**
 * The frame of a detail page over the grid. Escape closes it. The focus
 * enters it on its first action, so the keyboard can play at once; while
 * that action is not shown yet (a series' seasons still coming) the page
 * itself holds the focus, and hands it on once the action is `ready`
 * unless the user has moved it meanwhile.
 */
export function DetailFrame(props: {
  className: string;
  title: string;
  backdrop?: string;
  /** Drawn when the backdrop fails to load (the provider's under a rated one). */
  fallbackBackdrop?: string;
  onClose(): void;
  firstAction: RefObject<HTMLElement | null>;
  ready?: boolean;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const [failedBackdrops, setFailedBackdrops] = useState(0);
  const backdrop = [...new Set([props.backdrop, props.fallbackBackdrop])].filter((url): url is string => Boolean(url))[failedBackdrops];
  const frame = useRef<HTMLElement>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // Escape in a dialog over the page (the metadata editor) closes that dialog only.
      const inDialog = event.target instanceof Element && event.target.closest('[role="dialog"], [role="alertdialog"]') !== null;
      if (event.key === 'Escape' && !inDialog) {
        event.preventDefault();
        close.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const { firstAction, ready = true } = props;
  useEffect(() => {
    const page = frame.current;
    if (page === null) return;
    const focused = document.activeElement;
    if (ready && (focused === page || !page.contains(focused))) firstAction.current?.focus({ preventScroll: true });
    // A first action that cannot take the focus (a movie without an address) leaves it on the page.
    if (!page.contains(document.activeElement)) page.focus({ preventScroll: true });
  }, [firstAction, ready]);
  return (
    <article ref={frame} className={`vod-detail ${props.className}`} aria-label={props.title} tabIndex={-1}>
      {backdrop !== undefined && (
        <img key={backdrop} className="vod-detail-backdrop" src={backdrop} alt="" aria-hidden="true" onError={() => setFailedBackdrops((n) => n + 1)} />
      )}
      <div className="vod-detail-shade" aria-hidden="true" />
      <button type="button" className="vod-detail-close" onClick={props.onClose} aria-label={t('vod:back')}>
        ‹ {t('vod:back')}
      </button>
      <div className="vod-detail-content">{props.children}</div>
    </article>
  );
}

export function Poster({ src, title }: { src?: string; title: string }) {
  const [failed, setFailed] = useState(false);
  return (
    <div className="vod-detail-poster">
      {src && !failed ? (
        <img src={src} alt={title} onError={() => setFailed(true)} />
      ) : (
        <span className="media-card-letter">{Array.from(title)[0] ?? '?'}</span>
      )}
    </div>
  );
}

export function MovieDetail({ row: opened, onClose, onPlay, metadataKey, vodPlayerMode, onSelectVodPlayerMode, onCastClick }: MovieDetailProps) {
  const { t } = useTranslation();
  const providerRow = useLiveRow('movie', opened);
  const row = useCorrectedRow('movie', providerRow);
  const ratedBackdrop = useRatedBackdrop(row, 'movie');
  const { facts, loading: lookingUp } = useDetailFacts('movie', row, metadataKey);
  const provided = useProviderFacts('movie', row);
  const trailers = useVodTrailers(row, 'movie', metadataKey);
  const media = useMovieMediaInfo(row);
  const playRef = useRef<HTMLButtonElement>(null);
  const streamId = row.stream_id;
  const progress = useDbQuery(
    () => (streamId === undefined ? Promise.resolve(null) : getVodWatchProgress(streamId, 'movie')),
    [streamId],
    null,
    0,
    'vod_history',
  );
  const title = String(row.title || row.name || '');
  // The row first (it keeps what a look-up learnt), then the look-up, then the provider's own information.
  const shown = firstFacts(titleFactsOf(row), lookedUpFacts(facts), provided.facts);
  const { plot, genre, rating, backdrop, cast: castText, director } = shown;
  const year = vodYear(row) ?? shown.year ?? null;
  const runtime = shown.durationSeconds === undefined ? undefined : runtimeParts(shown.durationSeconds);
  const poster = text(row.stream_icon) ?? tmdbImageUrl(row.backdrop_path, 'w342');
  const position = progress?.progress_seconds ?? 0;
  const duration = progress?.total_duration ?? 0;
  const resumable = resumesAt(position, duration);
  const percent = duration > 0 ? Math.min(100, Math.round((position / duration) * 100)) : 0;
  const imdbId = text(row.imdb_id) ?? facts?.imdbId;

  const url = typeof row.direct_url === 'string' ? row.direct_url : '';
  const sourceId = typeof row.source_id === 'string' ? row.source_id : undefined;
  const play = (mode: PlayerMode) =>
    onPlay({
      url: String(row.direct_url ?? ''),
      title,
      year: year ?? undefined,
      plot,
      type: 'movie',
      source_id: sourceId,
      mediaId: streamId,
      posterUrl: poster ?? null,
      backdrop,
      logo: facts?.logoUrl,
      tmdbId: row.tmdb_id ?? undefined,
      imdbId,
    }, mode);

  return (
    <DetailFrame className="vod-detail-movie" title={title} backdrop={ratedBackdrop ?? backdrop} fallbackBackdrop={backdrop} onClose={onClose} firstAction={playRef}>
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
          {runtime !== undefined && <li>{runtime.hours > 0 ? t('vod:durationHM', runtime) : t('vod:durationMin', runtime)}</li>}
          {facts?.country && <li>{facts.country}</li>}
          {facts?.language && <li>{facts.language}</li>}
        </ul>
        {genre && (
          <p className="vod-detail-genres">
            {genre
              .split(',')
              .map((g) => g.trim())
              .filter((g) => g !== '')
              .join(' · ')}
          </p>
        )}
        <div className="vod-detail-actions">
          <SplitPlayButton
            playRef={playRef}
            mode={vodPlayerMode}
            label={resumable ? `▶ ${t('vod:resumeFrom', { time: formatClock(position) })}` : `▶ ${t('vod:play')}`}
            disabled={url === ''}
            onPlay={play}
            onSelectMode={(mode) => onSelectVodPlayerMode?.(mode)}
          />
          {showsTrailer(metadataKey, trailers) && (
            <TrailerSplitButton kind="movie" title={title} trailers={trailers} backdrop={backdrop} logo={facts?.logoUrl} />
          )}
          {url !== '' && (
            <>
              <DownloadButton
                className="vod-detail-action"
                item={{ title, url, sourceId, poster, durationSecs: shown.durationSeconds, category: 'Movies' }}
              />
              <CopyLinkButton className="vod-detail-action vod-copy-link" sourceId={sourceId} url={url} />
            </>
          )}
          {url !== '' && <AddToPlaylistButton className="vod-detail-action" movie={row} posterUrl={poster} />}
          <FavoriteButton item={row} type="movie" />
          <EditMetadataButton item={providerRow} type="movie" />
        </div>
        {resumable && percent > 0 && (
          <div className="vod-detail-progress" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
            <div style={{ width: `${percent}%` }} />
          </div>
        )}
        <MediaInfoCard mediaInfo={media.mediaInfo} loading={media.loading} />
        <PlotOrLoading plot={plot} loading={lookingUp || provided.loading} />
        <Credits director={director} cast={(facts?.cast.length ?? 0) === 0 ? castText : undefined} imdbId={imdbId} />
        {facts !== null && facts.cast.length > 0 && <CastRow cast={facts.cast} type="movie" onCastClick={onCastClick} />}
      </div>
    </DetailFrame>
  );
}

/** The director, the cast as text (when no cast row with photos shows it) and the IMDb link, as far as known. */
export function Credits({ director, cast, imdbId, onCastName }: {
  director?: string;
  cast?: string;
  imdbId?: string;
  /** Makes each cast name a button that looks the person up. */
  onCastName?(name: string): void;
}) {
  const { t } = useTranslation();
  const names = (cast ?? '').split(',').map((name) => name.trim()).filter((name) => name !== '');
  if (!director && !cast && !imdbId) return null;
  return (
    <dl className="vod-detail-credits">
      {director && (
        <>
          <dt>{t('vod:director')}</dt>
          <dd>{director}</dd>
        </>
      )}
      {cast && (
        <>
          <dt>{t('vod:cast')}</dt>
          <dd>
            {onCastName === undefined
              ? cast
              : names.map((name, index) => (
                  <span key={name}>
                    {index > 0 && ', '}
                    <button type="button" className="vod-person-link" onClick={() => onCastName(name)}>
                      {name}
                    </button>
                  </span>
                ))}
          </dd>
        </>
      )}
      {imdbId && (
        <>
          <dt>{t('tvShows:imdb')}</dt>
          <dd>
            <ImdbLink id={imdbId} />
          </dd>
        </>
      )}
    </dl>
  );
}

/** The plot, or while the facts are still coming a quiet line in its place. */
export function PlotOrLoading({ plot, loading }: { plot?: string; loading: boolean }) {
  const { t } = useTranslation();
  if (plot) return <p className="vod-detail-plot">{plot}</p>;
  if (!loading) return null;
  return (
    <p className="vod-detail-loading" role="status">
      <span className="vod-spinner" aria-hidden="true" />
      {t('vod:loadingDetails')}
    </p>
  );
}

/** The title page of an IMDb id; nothing for a value that is not one. */
export function imdbTitleUrl(id: string): string | undefined {
  const trimmed = id.trim();
  return /^tt\d+$/.test(trimmed) ? `https://www.imdb.com/title/${trimmed}/` : undefined;
}

/** The IMDb id as a link that opens in the system browser rather than inside the app. */
export function ImdbLink({ id }: { id: string }) {
  const url = imdbTitleUrl(id);
  if (url === undefined) return <>{id}</>;
  return (
    <a
      className="vod-detail-link"
      href={url}
      onClick={(event) => {
        event.preventDefault();
        invoke('plugin:opener|open_url', { url }).catch(() => undefined);
      }}
    >
      {id.trim()}
    </a>
  );
}

/** The trailer control shows when the service can be asked or a trailer is known or being looked for. */
export function showsTrailer(key: string | undefined, trailers: ReturnType<typeof useVodTrailers>): boolean {
  return key !== undefined || trailers.loading || trailers.sourceTrailerUrl !== undefined || trailers.tmdbTrailerUrl !== undefined;
}

export function CastRow({ cast, type, onCastClick }: {
  cast: NonNullable<ReturnType<typeof useDetailFacts>['facts']>['cast'];
  type: 'movie' | 'series';
  onCastClick?(personId: number): void;
}) {
  const { t } = useTranslation();
  // Without a page to open it on, the shell routes the person to the VOD page of this kind.
  const open = (personId: number) =>
    onCastClick !== undefined ? onCastClick(personId) : emitAppEvent('zelmo:navigate-to-person', { personId, type });
  return (
    <section className="vod-detail-cast" aria-label={t('vod:cast')}>
      <h3>{t('vod:cast')}</h3>
      <ul>
        {cast.map((member) => (
          <li key={member.id}>
            <button type="button" className="vod-cast-member" onClick={() => open(member.id)}>
              <CastPhoto src={member.photo} name={member.name} />
              <span className="vod-cast-name">{member.name}</span>
              {member.character && <span className="vod-cast-character">{member.character}</span>}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function CastPhoto({ src, name }: { src?: string; name: string }) {
  const [failed, setFailed] = useState(false);
  return src && !failed ? (
    <img className="vod-cast-photo" src={src} alt="" onError={() => setFailed(true)} />
  ) : (
    <span className="vod-cast-photo vod-cast-initial" aria-hidden="true">
      {Array.from(name)[0] ?? '?'}
    </span>
  );
}
