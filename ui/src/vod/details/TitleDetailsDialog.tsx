// The details of the title that plays, over the player: banner, poster,
// year, rating, genres and synopsis, the cast and similar titles, and for a
// series an episode browser from which another episode starts. Escape in
// the episode view goes back to the title; a second one closes.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import type { VodRequest } from '../../player';
import type { VodItem, VodKind } from '../browse';
import { getTmdbApiKey, getTmdbClient, POSTER_SIZES, tmdbImageUrl } from '../metadataService';
import { useDetailFacts } from '../useVodDetail';
import { AddonEpisodesPanel, JellyfinEpisodesPanel, LibraryEpisodesPanel, type JellyfinEpisodeChoice } from './EpisodePanels';
import {
  isAddonItem,
  isJellyfinItem,
  isSeriesItem,
  libraryRecordOf,
  shownTitle,
  SYNOPSIS_LIMIT,
  tmdbBackdropOf,
  wantsLibraryRecord,
  type AddonMeta,
  type AddonVideo,
  type LibraryRecord,
} from './titleDetails';
import './titleDetails.css';

export interface Recommendation {
  id: number;
  title: string;
  posterUrl: string;
  rating: number | null;
  year: string;
}

export interface TitleDetailsDialogProps {
  open: boolean;
  onClose(): void;
  playbackSourceView: string | null;
  stremioMeta?: AddonMeta | null;
  vodInfo: VodRequest | null;
  currentEpisode?: { id?: string; season?: number } | null;
  onOpenAppDetails?(): void;
  onPlayEpisode?(video: AddonVideo): void;
  onPlayVodInfo?(request: VodRequest): void;
  onPlayJellyfinEpisode?(episode: JellyfinEpisodeChoice): void;
  onSelectRecommendation?(item: Recommendation): void;
}

const SCROLL_STEP = 360;

export function DetailsRail({ title, children }: { title: string; children: ReactNode }) {
  const { t } = useTranslation();
  const track = useRef<HTMLDivElement>(null);
  const scroll = (by: number) => track.current?.scrollBy({ left: by, behavior: 'smooth' });
  return (
    <section className="title-details-rail" aria-label={title}>
      <h3 className="title-details-rail-title">{title}</h3>
      <div className="title-details-rail-body">
        <button type="button" className="title-details-rail-scroll left" aria-label={t('player:scrollLeft')} onClick={() => scroll(-SCROLL_STEP)}>
          ‹
        </button>
        <div className="title-details-rail-track" ref={track}>
          {children}
        </div>
        <button type="button" className="title-details-rail-scroll right" aria-label={t('player:scrollRight')} onClick={() => scroll(SCROLL_STEP)}>
          ›
        </button>
      </div>
    </section>
  );
}

const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

/** The library record behind the request, its TMDB backdrop and its similar titles. */
function useLibrary(vodInfo: VodRequest | null, meta: AddonMeta | null, view: string | null, open: boolean) {
  const [state, setState] = useState<{ kind: VodKind; record: LibraryRecord | null; backdrop: string; similar: Recommendation[] }>({
    kind: 'movie',
    record: null,
    backdrop: '',
    similar: [],
  });
  const jellyfin = isJellyfinItem(vodInfo, view);
  const identity = vodInfo === null ? '' : `${text(vodInfo.type)}\u0000${text(vodInfo.seriesId)}\u0000${text(vodInfo.mediaId)}`;
  useEffect(() => {
    setState({ kind: 'movie', record: null, backdrop: '', similar: [] });
    if (!open || vodInfo === null || jellyfin) return;
    let current = true;
    void (async () => {
      const found = await libraryRecordOf(vodInfo);
      const kind: VodKind = found?.kind === 'tv' ? 'series' : 'movie';
      if (!current) return;
      setState((s) => ({ ...s, kind, record: found?.record ?? null }));
      const backdrop = found !== null && wantsLibraryRecord(vodInfo, meta, view) ? await tmdbBackdropOf(found.kind, found.record).catch(() => '') : '';
      if (current && backdrop !== '') setState((s) => ({ ...s, backdrop }));
      const key = getTmdbApiKey();
      const tmdbId = Number(text(vodInfo.tmdbId) || text(found?.record.tmdb_id));
      if (key === undefined || !Number.isInteger(tmdbId) || tmdbId <= 0) return;
      const similar = await getTmdbClient(key).similar(isSeriesItem(vodInfo, meta) ? 'tv' : 'movie', tmdbId).catch(() => []);
      if (!current) return;
      setState((s) => ({
        ...s,
        similar: similar.slice(0, 16).map((r) => ({
          id: r.id,
          title: text(r.title) || text(r.name),
          posterUrl: tmdbImageUrl(r.poster_path, POSTER_SIZES.small) ?? '',
          rating: typeof r.vote_average === 'number' ? r.vote_average : null,
          year: (text(r.release_date) || text(r.first_air_date)).slice(0, 4),
        })),
      }));
    })().catch(() => undefined);
    return () => {
      current = false;
    };
  }, [open, identity, jellyfin]); // eslint-disable-line react-hooks/exhaustive-deps
  return state;
}

export function TitleDetailsDialog(props: TitleDetailsDialogProps) {
  const { open, onClose, playbackSourceView: view, vodInfo, onOpenAppDetails, onSelectRecommendation } = props;
  const meta = props.stremioMeta ?? null;
  const { t } = useTranslation();
  const [episodesView, setEpisodesView] = useState(false);
  const [expanded, setExpanded] = useState(false);
  // A banner that fails to load is left out rather than drawn broken.
  const [bannerFailed, setBannerFailed] = useState('');
  useEffect(() => {
    if (!open) return;
    setEpisodesView(false);
    setExpanded(false);
  }, [open]);
  const library = useLibrary(vodInfo, meta, view, open);
  const castRow = (library.record ?? {}) as VodItem;
  const { facts } = useDetailFacts(library.kind, castRow, library.record === null ? undefined : getTmdbApiKey());
  if (!open || vodInfo === null) return null;

  const shown = shownTitle(vodInfo, meta, view, { record: library.record, tmdbBackdrop: library.backdrop });
  const series = isSeriesItem(vodInfo, meta);
  const jellyfin = isJellyfinItem(vodInfo, view);
  const addon = isAddonItem(view, meta);
  const cast = (facts?.cast ?? []).slice(0, 24);
  const long = shown.synopsis.length > SYNOPSIS_LIMIT;
  const seriesId = text(vodInfo.seriesId);

  const episodes = jellyfin ? (
    <JellyfinEpisodesPanel vodInfo={vodInfo} onPlayEpisode={props.onPlayJellyfinEpisode} onClose={onClose} />
  ) : !addon && seriesId !== '' ? (
    <LibraryEpisodesPanel
      seriesId={seriesId}
      seasonNum={vodInfo.seasonNum}
      episodeNum={vodInfo.episodeNum}
      vodInfo={vodInfo}
      onPlayVodInfo={props.onPlayVodInfo}
      onClose={onClose}
    />
  ) : (
    <AddonEpisodesPanel videos={meta?.videos ?? []} currentEpisode={props.currentEpisode} stremioMeta={meta} onPlayEpisode={props.onPlayEpisode} onClose={onClose} />
  );

  return (
    <Dialog
      title={episodesView ? shown.title || t('player:unknownTitle') : t('player:aboutThisTitle')}
      onClose={onClose}
      backdrop
      className="title-details-dialog"
      titleClassName="title-details-heading"
      onEscapeKeyDown={(event) => {
        if (!episodesView) return;
        event.preventDefault();
        setEpisodesView(false);
      }}
    >
      {shown.banner !== '' && bannerFailed !== shown.banner && (
        <div className="title-details-banner" aria-hidden="true">
          <img src={shown.banner} alt="" onError={() => setBannerFailed(shown.banner)} />
        </div>
      )}
      {episodesView ? (
        <div className="title-details-episode-view">
          <button type="button" className="title-details-link title-details-back" onClick={() => setEpisodesView(false)}>
            ‹ {t('player:backToOverview')}
          </button>
          {episodes}
        </div>
      ) : (
        <div className="title-details-body">
          <div className="title-details-hero">
            {shown.poster !== '' && <img className="title-details-poster" src={shown.poster} alt="" />}
            <div className="title-details-hero-text">
              <h3 className="title-details-title">{shown.title || t('player:unknownTitle')}</h3>
              {(shown.year !== '' || shown.rating !== '') && (
                <p className="title-details-meta">
                  {shown.year !== '' && <span>{shown.year}</span>}
                  {shown.rating !== '' && <span>★ {shown.rating}</span>}
                </p>
              )}
              {shown.genres.length > 0 && (
                <ul className="title-details-genres">
                  {shown.genres.map((genre) => (
                    <li key={genre}>{genre}</li>
                  ))}
                </ul>
              )}
              <div className="title-details-actions">
                {series ? (
                  <button type="button" className="title-details-button primary" onClick={() => setEpisodesView(true)}>
                    {t('player:episodes')}
                  </button>
                ) : (
                  <button type="button" className="title-details-button primary" onClick={onClose}>
                    {t('player:play')}
                  </button>
                )}
                {onOpenAppDetails !== undefined && (
                  <button type="button" className="title-details-button" onClick={onOpenAppDetails}>
                    {series ? t('player:allEpisodesDetails') : t('player:fullDetails')}
                  </button>
                )}
              </div>
            </div>
          </div>
          {shown.synopsis !== '' && (
            <div className="title-details-synopsis">
              <p className={expanded || !long ? '' : 'collapsed'}>{shown.synopsis}</p>
              {long && (
                <button type="button" className="title-details-link" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
                  {expanded ? t('player:showLess') : t('player:readMore')}
                </button>
              )}
            </div>
          )}
          {cast.length > 0 && (
            <DetailsRail title={t('player:cast')}>
              {cast.map((person) => (
                <div key={person.id} className="title-details-person">
                  {person.photo ? <img src={person.photo} alt="" loading="lazy" /> : <span className="title-details-person-photo" aria-hidden="true">👤</span>}
                  <span className="title-details-person-name">{person.name}</span>
                  {person.character && <span className="title-details-person-role">{person.character}</span>}
                </div>
              ))}
            </DetailsRail>
          )}
          {!jellyfin && library.similar.length > 0 && (
            <DetailsRail title={t('player:moreLikeThis')}>
              {library.similar.map((item) => (
                <button key={item.id} type="button" className="title-details-similar" onClick={() => onSelectRecommendation?.(item)} disabled={onSelectRecommendation === undefined}>
                  {item.posterUrl !== '' ? <img src={item.posterUrl} alt="" loading="lazy" /> : <span className="title-details-similar-poster" aria-hidden="true" />}
                  {item.rating !== null && <span className="title-details-similar-rating">★ {item.rating.toFixed(1)}</span>}
                  <span className="title-details-similar-title">{item.title}</span>
                  {item.year !== '' && <span className="title-details-similar-year">{item.year}</span>}
                </button>
              ))}
            </DetailsRail>
          )}
        </div>
      )}
    </Dialog>
  );
}
