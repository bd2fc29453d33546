// One tracked show: its facts, next and upcoming episodes, the channel it is
// linked to, and the automatic adding of its new episodes to the watchlist.
// TVmaze's summaries are shown as text; outside pages open only through the
// desktop, which checks their address.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { errorMessage } from '../common/redact';
import { localizeNativeError } from '../i18n';
import { WATCHLIST_UPDATED_EVENT } from '../watchlist';
import { plainText, seasonEpisodeLabel, upcomingEpisodes, type TrackedShow, type TvMazeEpisode } from './calendarRules';
import { Poster, StatusPill } from './ShowTabs';
import { ShowChannelPicker } from './ShowChannelPicker';
import { ShowNotificationsModal } from './ShowNotificationsModal';
import {
  addShowEpisodesToWatchlist, AUTOMATION_OFF, getShowDetails, getShowWatchlistSettings, openOutside, saveShowWatchlistSettings, setShowChannel,
  type AutomationValues, type ShowDetails,
} from './showDialogsData';
import { useTimeOf } from './timeText';

export interface ShowDetailsModalProps {
  show: TrackedShow;
  onClose(): void;
  playChannelByName?(name: string): void;
  onChannelChanged(tvmazeId: number, channel: { name: string; id: string } | null): void;
}

const on = (value: unknown) => value === true || value === 1;

export function ShowDetailsModal({ show, onClose, playChannelByName, onChannelChanged }: ShowDetailsModalProps) {
  const { t, i18n } = useTranslation();
  const timeOf = useTimeOf();
  const [details, setDetails] = useState<ShowDetails | null>(null);
  const [episodes, setEpisodes] = useState<TvMazeEpisode[]>([]);
  const [state, setState] = useState<'loading' | 'ready' | 'empty' | { error: string }>('loading');
  const [channelName, setChannelName] = useState(show.channel_name ?? null);
  const [autoAdd, setAutoAdd] = useState(false);
  const previous = useRef(false);
  const [working, setWorking] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [dialog, setDialog] = useState<'picker' | 'notify' | 'configure' | null>(null);
  const id = show.tvmaze_id;

  const tell = (text: string, ms: number) => {
    setMessage(text);
    setTimeout(() => setMessage((current) => (current === text ? null : current)), ms);
  };

  const load = useCallback(async () => {
    setState('loading');
    try {
      const answer = await getShowDetails(id);
      if (answer?.details == null) return setState('empty');
      setDetails(answer.details);
      setEpisodes(answer.episodes ?? []);
      setState('ready');
    } catch (error) {
      const text = errorMessage(error);
      setState({ error: localizeNativeError(text) || text });
    }
  }, [id]);
  useEffect(() => {
    void load();
    getShowWatchlistSettings(id).then(
      (settings) => {
        setAutoAdd(on(settings?.auto_add_to_watchlist));
        previous.current = on(settings?.auto_add_to_watchlist);
      },
      () => undefined,
    );
  }, [id, load]);

  const save = async (enabled: boolean, values: AutomationValues) => {
    setWorking(true);
    try {
      await saveShowWatchlistSettings(id, enabled, values);
      if (enabled && !previous.current) {
        if (!channelName) {
          tell(t('tvShows:setChannelFirstAutoAdd'), 5000);
          setAutoAdd(false);
          previous.current = false;
          await saveShowWatchlistSettings(id, false, values);
          return;
        }
        const added = await addShowEpisodesToWatchlist(id, values);
        if (added === null) tell(t('tvShows:noUpcomingFound'), 3000);
        else if (added > 0) tell(t('tvShows:addedToWatchlist', { count: added }), 5000);
        else tell(t('tvShows:noNewEpisodes'), 3000);
      }
      previous.current = enabled;
    } catch {
      // The box shows what was asked; the next change saves again.
    } finally {
      setWorking(false);
    }
  };

  const toggleAutoAdd = (checked: boolean) => {
    if (!checked) {
      setAutoAdd(false);
      void save(false, AUTOMATION_OFF);
      return;
    }
    if (!channelName) return tell(t('tvShows:setChannelFirst'), 5000);
    setDialog('configure');
  };

  const link = async (channel: { stream_id: string; name: string } | null) => {
    try {
      await setShowChannel(id, channel?.stream_id ?? null);
      setChannelName(channel?.name ?? null);
      onChannelChanged(id, channel === null ? null : { name: channel.name, id: channel.stream_id });
    } catch {
      // The link stays as it was.
    }
  };

  const language = i18n.language || 'en';
  const longDate = (day: string | null | undefined) =>
    day ? new Intl.DateTimeFormat(language, { year: 'numeric', month: 'long', day: 'numeric' }).format(new Date(`${day.slice(0, 10)}T12:00:00`)) : '';
  const upcoming = upcomingEpisodes(episodes, Date.now());
  const network = details?.network;
  const episodeCard = (episode: TvMazeEpisode) => {
    const date = episode.airdate ? new Date(`${episode.airdate.slice(0, 10)}T12:00:00`) : null;
    return (
      <li key={episode.id} className="tv-details-episode">
        <span className="tv-calendar-date-badge">
          {date !== null ? `${new Intl.DateTimeFormat(language, { weekday: 'short' }).format(date)} ${date.getDate()}` : `${t('tvShows:tba')} ?`}
        </span>
        <span className="tv-calendar-card-body">
          <span>{episode.name || t('tvShows:episodeNumber', { number: episode.number })} · {seasonEpisodeLabel(episode.season, episode.number)}</span>
          <span className="tv-calendar-meta">{[longDate(episode.airdate), timeOf(episode.airstamp, episode.airtime), episode.runtime ? t('vod:durationMin', { minutes: episode.runtime }) : ''].filter(Boolean).join(' • ')}</span>
          <span className="tv-calendar-summary">{plainText(episode.summary)}</span>
        </span>
      </li>
    );
  };

  return (
    <Dialog
      title={details?.name ?? show.show_name}
      onClose={onClose}
      backdrop
      className="tv-calendar-dialog tv-details"
      headerContent={
        <button type="button" className="tv-calendar-button" title={t('tvShows:setupNotifications')} onClick={() => setDialog('notify')}>
          {t('tvShows:notifications')}
        </button>
      }
    >
      {state === 'loading' && <p className="tv-calendar-note" role="status">{t('tvShows:loadingDetails')}</p>}
      {typeof state === 'object' && (
        <div className="tv-calendar-error" role="alert">
          <p>{t('tvShows:failedToLoadDetails')}</p>
          <p className="tv-calendar-meta">{state.error}</p>
        </div>
      )}
      {state === 'empty' && (
        <div className="tv-calendar-empty">
          <p>{t('tvShows:noDetailsAvailable')}</p>
          <button type="button" className="tv-calendar-button" onClick={() => void load()}>{t('common:retry')}</button>
        </div>
      )}
      {message !== null && <p className="tv-details-message" role="status">{message}</p>}
      {details !== null && (
        <div className="tv-details-body">
          <div className="tv-details-hero">
            <Poster src={details.image?.original ?? details.image?.medium} />
            <div className="tv-calendar-card-body">
              {details.status && <StatusPill status={details.status} />}
              <p className="tv-calendar-meta">
                {[details.type, details.rating?.average != null ? `★ ${details.rating.average.toFixed(1)}` : '', details.runtime ? t('vod:durationMin', { minutes: details.runtime }) : ''].filter(Boolean).join(' · ')}
              </p>
              {(details.genres ?? []).length > 0 && (
                <p className="tv-details-genres">{details.genres?.map((genre) => <span key={genre} className="tv-details-chip">{genre}</span>)}</p>
              )}
              <p className="tv-calendar-meta">
                {channelName ?? network?.name ?? details.web_channel?.name ?? ''}
                {network?.country?.name ? ` (${network.country.name})` : ''}
              </p>
              {(details.schedule?.days ?? []).length > 0 && (
                <p className="tv-calendar-meta">{details.schedule?.days?.join(', ')}{details.schedule?.time ? ` ${t('tvShows:at')} ${details.schedule.time}` : ''}</p>
              )}
              <div className="tv-details-actions">
                {channelName && playChannelByName && (
                  <button type="button" className="tv-calendar-button primary" onClick={() => { playChannelByName(channelName); onClose(); }}>
                    {t('tvShows:watchOnChannel', { channel: channelName })}
                  </button>
                )}
                <button type="button" className="tv-calendar-button" onClick={() => setDialog('picker')}>{channelName ? t('tvShows:changeChannel') : t('tvShows:setChannel')}</button>
                <label className="tv-details-toggle">
                  <input type="checkbox" checked={autoAdd} disabled={working} onChange={(event) => toggleAutoAdd(event.target.checked)} />
                  {t('tvShows:autoAddWatchlist')}
                </label>
              </div>
            </div>
          </div>
          {upcoming.length > 0 && (
            <section aria-label={t('tvShows:nextEpisode')}>
              <h3 className="tv-calendar-subheading">{t('tvShows:nextEpisode')}</h3>
              <ul className="tv-details-episodes">{episodeCard(upcoming[0])}</ul>
              {upcoming.length > 1 && (
                <>
                  <h3 className="tv-calendar-subheading">{t('tvShows:upcomingEpisodes')}</h3>
                  <ul className="tv-details-episodes">{upcoming.slice(1, 6).map(episodeCard)}</ul>
                </>
              )}
            </section>
          )}
          <section aria-label={t('tvShows:about')}>
            <h3 className="tv-calendar-subheading">{t('tvShows:about')}</h3>
            <p className="tv-calendar-summary">{plainText(details.summary)}</p>
          </section>
          <section aria-label={t('tvShows:showInfo')}>
            <h3 className="tv-calendar-subheading">{t('tvShows:showInfo')}</h3>
            <dl className="tv-details-info">
              {details.premiered && (<><dt>{t('tvShows:premiered')}</dt><dd>{longDate(details.premiered)}</dd></>)}
              {details.ended && (<><dt>{t('tvShows:ended')}</dt><dd>{longDate(details.ended)}</dd></>)}
              {details.language && (<><dt>{t('tvShows:language')}</dt><dd>{details.language}</dd></>)}
              {details.official_site && (
                <><dt>{t('tvShows:officialSite')}</dt><dd><button type="button" className="tv-calendar-button" onClick={() => void openOutside(details.official_site as string)}>{t('tvShows:visitWebsite')}</button></dd></>
              )}
              {details.externals?.imdb && (
                <><dt>{t('tvShows:imdb')}</dt><dd><button type="button" className="tv-calendar-button" onClick={() => void openOutside(`https://www.imdb.com/title/${encodeURIComponent(details.externals?.imdb ?? '')}`)}>{details.externals.imdb}</button></dd></>
              )}
            </dl>
            <button type="button" className="tv-calendar-button" onClick={() => void openOutside(details.id ? `https://www.tvmaze.com/shows/${details.id}` : details.url ?? '')}>{t('tvShows:viewOnTVMaze')}</button>
          </section>
        </div>
      )}
      {dialog === 'picker' && (
        <ShowChannelPicker currentChannelName={channelName} networkName={network?.name ?? details?.web_channel?.name ?? show.channel_name ?? null} onSelect={(channel) => void link(channel)} onClose={() => setDialog(null)} />
      )}
      {(dialog === 'notify' || dialog === 'configure') && (
        <ShowNotificationsModal
          showName={details?.name ?? show.show_name}
          channelName={channelName}
          episodes={episodes}
          configure={dialog === 'configure'}
          onCancel={() => setDialog(null)}
          onConfirm={({ count, values }) => {
            setDialog(null);
            if (dialog === 'configure') {
              setAutoAdd(true);
              if (count > 0) tell(t('tvShows:addedToWatchlist', { count }), 5000);
              void save(true, values);
              return;
            }
            tell(t('tvShows:addedToWatchlist', { count }), 3000);
            window.dispatchEvent(new Event(WATCHLIST_UPDATED_EVENT));
          }}
        />
      )}
    </Dialog>
  );
}
