// The TV Calendar view: five tabs over the shows the desktop tracks. The
// month of their episodes, a TVmaze search to track a show from, the day's US
// schedule, the tracked shows with their next episode, and the settings.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emitAppEvent } from '../common/pageEvents';
import { errorMessage } from '../common/redact';
import { addToast } from '../common/toastStore';
import { PLAY_CHANNEL_EVENT } from '../player';
import { addTvFavorite, getTrackedShows } from './calendarData';
import type { TrackedShow, TvMazeShow } from './calendarRules';
import { CalendarTab } from './CalendarTab';
import { MyShowsTab, TvCalendarSettingsTab } from './MyShowsTab';
import { ShowDetailsModal } from './ShowDetailsModal';
import { channelNamed } from './showDialogsData';
import { SearchTab, UpcomingTab } from './ShowTabs';
import './tvCalendar.css';

type Tab = 'search' | 'calendar' | 'upcoming' | 'myshows' | 'settings';

const TABS: readonly Tab[] = ['search', 'calendar', 'upcoming', 'myshows', 'settings'];

/** Plays the live channel of that name (the first, whatever its case); nothing when there is none. */
export async function playChannelByName(name: string): Promise<boolean> {
  const channel = await channelNamed(name).catch(() => null);
  if (channel === null) return false;
  emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id });
  return true;
}

export interface TvCalendarPageProps {
  /** Shows the view of the shell that a channel plays in. */
  onClose(): void;
}

export function TvCalendarPage({ onClose }: TvCalendarPageProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>('calendar');
  const [shows, setShows] = useState<TrackedShow[]>([]);
  const [loadingShows, setLoadingShows] = useState(false);
  const [adding, setAdding] = useState<number | null>(null);
  const [opened, setOpened] = useState<TrackedShow | null>(null);

  const loadShows = useCallback(async () => {
    setLoadingShows(true);
    try {
      setShows((await getTrackedShows()) ?? []);
    } catch (error) {
      console.warn('[TV Calendar] tracked shows:', errorMessage(error));
    } finally {
      setLoadingShows(false);
    }
  }, []);
  // The Upcoming tab marks the tracked shows, so they are read for it too.
  useEffect(() => {
    if (tab === 'myshows' || tab === 'upcoming') void loadShows();
  }, [tab, loadShows]);

  const add = async (show: TvMazeShow, channelName?: string | null) => {
    setAdding(show.id);
    try {
      await addTvFavorite(show, channelName);
      await loadShows();
      setTab('myshows');
    } catch (error) {
      addToast(t('tvShows:failedToAdd', { error: errorMessage(error) }), 'error');
    } finally {
      setAdding(null);
    }
  };

  const labels: Record<Tab, string> = {
    search: t('tvShows:searchShows'),
    calendar: t('tvShows:calendar'),
    upcoming: t('tvShows:upcomingShows'),
    myshows: t('tvShows:myShows'),
    settings: t('tvShows:settings'),
  };
  const play = (name: string) => {
    void playChannelByName(name).then((played) => played && onClose());
  };

  return (
    <div className="tv-calendar-page">
      <header className="tv-calendar-top">
        <h1 className="tv-calendar-title">{t('tvShows:title')}</h1>
        <nav className="tv-calendar-tabs" role="tablist" aria-label={t('tvShows:title')}>
          {TABS.map((id) => (
            <button key={id} type="button" role="tab" data-key={id} aria-selected={tab === id} className={tab === id ? 'tv-calendar-tab active' : 'tv-calendar-tab'} onClick={() => setTab(id)}>
              {labels[id]}
              {id === 'myshows' && shows.length > 0 && <span className="tv-calendar-badge">{shows.length}</span>}
            </button>
          ))}
        </nav>
      </header>
      <div className="tv-calendar-body" role="tabpanel">
        {tab === 'calendar' && <CalendarTab playChannelByName={play} />}
        {tab === 'search' && <SearchTab adding={adding} onAdd={(show) => void add(show)} />}
        {tab === 'upcoming' && <UpcomingTab tracked={shows} adding={adding} onAdd={(show, channel) => void add(show, channel)} onOpenShow={setOpened} />}
        {tab === 'myshows' && (
          <MyShowsTab shows={shows} loading={loadingShows} onRemoved={(id) => setShows((list) => list.filter((show) => show.tvmaze_id !== id))} onOpenShow={setOpened} />
        )}
        {tab === 'settings' && <TvCalendarSettingsTab />}
      </div>
      {opened !== null && (
        <ShowDetailsModal
          show={opened}
          onClose={() => setOpened(null)}
          playChannelByName={play}
          onChannelChanged={(id, channel) => {
            const linked = (show: TrackedShow) => (show.tvmaze_id === id ? { ...show, channel_name: channel?.name ?? null, channel_id: channel?.id ?? null } : show);
            setShows((list) => list.map(linked));
            setOpened((show) => (show === null ? null : linked(show)));
          }}
        />
      )}
    </div>
  );
}
