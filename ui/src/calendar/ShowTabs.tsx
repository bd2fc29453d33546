// The tabs of the TV calendar that find shows: a TVmaze search to track a
// show from, and the day's US schedule with a "My Shows" button on each show
// not tracked yet. Service texts are shown as text only.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { errorMessage } from '../common/redact';
import { localizeNativeError } from '../i18n';
import { fetchSchedule, searchTvmaze } from './calendarData';
import {
  keptScheduleEntries, localDate, plainText, scheduleShow, seasonEpisodeLabel, shiftDay, shortSummary, showStatusColor,
  type TrackedShow, type TvMazeEpisode, type TvMazeShow,
} from './calendarRules';
import { useTimeOf } from './timeText';

export function StatusPill({ status, children }: { status: string | null | undefined; children?: ReactNode }) {
  return (
    <span className="tv-calendar-status" style={{ background: showStatusColor(status) }}>
      {children ?? status}
    </span>
  );
}

export function Poster({ src }: { src: string | null | undefined }) {
  return src ? <img className="tv-calendar-poster" src={src} alt="" loading="lazy" /> : <div className="tv-calendar-poster placeholder" aria-hidden="true">📺</div>;
}

interface AddProps {
  adding: number | null;
  onAdd(show: TvMazeShow, channelName?: string | null): void;
}

export function SearchTab({ adding, onAdd }: AddProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<TvMazeShow[]>([]);
  const [searching, setSearching] = useState(false);
  const search = async () => {
    const text = query.trim();
    if (text === '') return;
    setSearching(true);
    try {
      setResults(((await searchTvmaze(text)) ?? []).map((hit) => hit.show).filter((show) => show !== undefined && show !== null));
    } catch (error) {
      console.warn('[TV Calendar] search:', errorMessage(error));
    } finally {
      setSearching(false);
    }
  };
  return (
    <div className="tv-calendar-search">
      <h2 className="tv-calendar-heading">{t('tvShows:searchTVShows')}</h2>
      <p className="tv-calendar-note">{t('tvShows:findAndTrack')}</p>
      <form className="tv-calendar-search-bar" onSubmit={(event) => { event.preventDefault(); void search(); }}>
        <input type="search" className="tv-calendar-input" value={query} placeholder={t('tvShows:searchPlaceholder')} aria-label={t('tvShows:searchPlaceholder')} onChange={(event) => setQuery(event.target.value)} />
        <button type="submit" className="tv-calendar-button primary" disabled={searching || query.trim() === ''}>
          {searching && <span className="tv-calendar-spinner" aria-hidden="true" />}
          {t('tvShows:search')}
        </button>
      </form>
      {results.length > 0 ? (
        <section aria-label={t('tvShows:searchResults')}>
          <h3 className="tv-calendar-subheading">{t('tvShows:searchResults')}</h3>
          <ul className="tv-calendar-cards">
            {results.map((show) => (
              <li key={show.id} className="tv-calendar-card">
                <Poster src={show.image?.medium} />
                <div className="tv-calendar-card-body">
                  <h4 className="tv-calendar-card-title">{show.name}</h4>
                  <p className="tv-calendar-meta">{show.network?.name ?? t('tvShows:unknownNetwork')}</p>
                  {show.status && <StatusPill status={show.status} />}
                  <p className="tv-calendar-summary">{shortSummary(show.summary)}</p>
                  <button type="button" className="tv-calendar-button primary" disabled={adding !== null} onClick={() => onAdd(show)}>
                    {adding === show.id ? t('tvShows:adding') : t('tvShows:trackShow')}
                  </button>
                </div>
              </li>
            ))}
          </ul>
        </section>
      ) : (
        query.trim() !== '' && !searching && <p className="tv-calendar-note">{t('tvShows:noShowsTryDifferent')}</p>
      )}
    </div>
  );
}

interface UpcomingProps extends AddProps {
  tracked: readonly TrackedShow[];
  onOpenShow(show: TrackedShow): void;
}

/** The tracked-show record of a schedule's show, for the details dialog. */
export function trackedShowOf(show: TvMazeShow): TrackedShow {
  return {
    tvmaze_id: show.id,
    show_name: show.name ?? '',
    show_image: show.image?.medium ?? null,
    channel_name: show.network?.name ?? show.webChannel?.name ?? null,
    channel_id: null,
    status: show.status ?? null,
    last_synced: null,
    auto_add_to_watchlist: false,
    watchlist_reminder_enabled: true,
    watchlist_reminder_minutes: 5,
    watchlist_autoswitch_enabled: false,
    watchlist_autoswitch_seconds: 30,
  };
}

export function UpcomingTab({ tracked, adding, onAdd, onOpenShow }: UpcomingProps) {
  const { t, i18n } = useTranslation();
  const timeOf = useTimeOf();
  const today = localDate(new Date());
  const [day, setDay] = useState(today);
  const [entries, setEntries] = useState<TvMazeEpisode[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      setEntries(keptScheduleEntries(await fetchSchedule(day)));
    } catch (failure) {
      const text = errorMessage(failure);
      setError(localizeNativeError(text) || text);
    } finally {
      setLoading(false);
    }
  }, [day]);
  useEffect(() => {
    void load();
  }, [load]);
  const language = i18n.language || 'en';
  const date = new Date(`${day}T12:00:00`);
  const trackedIds = new Set(tracked.map((show) => show.tvmaze_id));
  return (
    <div className="tv-calendar-upcoming">
      <h2 className="tv-calendar-heading">{t('tvShows:upcomingShows')}</h2>
      <p className="tv-calendar-note">{t('tvShows:scheduleForWebChannels')}</p>
      <div className="tv-calendar-day-bar">
        <button type="button" className="tv-calendar-button" title={t('tvShows:prevDay')} aria-label={t('tvShows:prevDay')} onClick={() => setDay((d) => shiftDay(d, -1))}>‹</button>
        <input type="date" className="tv-calendar-input" value={day} aria-label={t('tvShows:upcomingShows')} onChange={(event) => event.target.value !== '' && setDay(event.target.value)} />
        {day !== today && <button type="button" className="tv-calendar-button" onClick={() => setDay(today)}>{t('tvShows:today')}</button>}
        <button type="button" className="tv-calendar-button" title={t('tvShows:nextDay')} aria-label={t('tvShows:nextDay')} onClick={() => setDay((d) => shiftDay(d, 1))}>›</button>
      </div>
      <div className="tv-calendar-date-line">
        <span className={day === today ? 'tv-calendar-date-badge today' : 'tv-calendar-date-badge'}>
          {new Intl.DateTimeFormat(language, { weekday: 'short' }).format(date)} {date.getDate()}
        </span>
        <span>{new Intl.DateTimeFormat(language, { weekday: 'long', month: 'long', day: 'numeric' }).format(date)}</span>
        <span className="tv-calendar-meta">{t('tvShows:episodesCount', { count: entries.length })}</span>
      </div>
      {loading && <p className="tv-calendar-note" role="status">{t('tvShows:loadingUpcoming')}</p>}
      {error !== null && (
        <div className="tv-calendar-error" role="alert">
          <p>{t('tvShows:failedLoadUpcoming')}</p>
          <p className="tv-calendar-meta">{error}</p>
          <button type="button" className="tv-calendar-button" onClick={() => void load()}>{t('common:retry')}</button>
        </div>
      )}
      {!loading && error === null && entries.length === 0 && <p className="tv-calendar-note">{t('tvShows:noEpisodesForDate')}</p>}
      <ul className="tv-calendar-cards" aria-label={t('tvShows:upcomingShows')}>
        {entries.map((entry) => {
          const show = scheduleShow(entry) as TvMazeShow;
          const channel = show.network?.name ?? show.webChannel?.name ?? null;
          return (
            <li key={entry.id} data-key={entry.id} className="tv-calendar-card clickable" onClick={() => onOpenShow(trackedShowOf(show))}>
              <Poster src={show.image?.medium ?? entry.image?.medium} />
              <div className="tv-calendar-card-body">
                <h4 className="tv-calendar-card-title">{show.name ?? t('tvShows:unknownShow')}</h4>
                <p>{entry.name ?? t('tvShows:episodeNumber', { number: entry.number })} · {seasonEpisodeLabel(entry.season, entry.number)}</p>
                <p className="tv-calendar-meta">
                  {[timeOf(entry.airstamp, entry.airtime), entry.runtime ? t('vod:durationMin', { minutes: entry.runtime }) : '', show.genres?.[0] ?? ''].filter(Boolean).join(' • ')}
                </p>
                {channel && <p className="tv-calendar-meta">{channel}</p>}
                <p className="tv-calendar-summary">{plainText(entry.summary)}</p>
              </div>
              {trackedIds.has(show.id) ? (
                <span className="tv-calendar-tracked">{t('tvShows:tracked')}</span>
              ) : (
                <button
                  type="button"
                  className="tv-calendar-button"
                  title={t('tvShows:addToMyShows')}
                  disabled={adding !== null}
                  onClick={(event) => {
                    event.stopPropagation();
                    onAdd(show, channel);
                  }}
                >
                  {adding === show.id ? t('tvShows:adding') : t('tvShows:myShows')}
                </button>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
