// Puts a show's upcoming episodes into the watchlist on its linked channel
// with a reminder and an automatic switch, or (configure mode) only chooses
// those options for the automatic adding.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { AUTOSWITCH_SECONDS_MAX, OptionSection, REMINDER_MINUTES_MAX } from '../watchlist';
import { seasonEpisodeLabel, upcomingEpisodes, type TvMazeEpisode } from './calendarRules';
import { addEpisodePrograms, channelNamed, type AutomationValues, type FoundChannel } from './showDialogsData';

export interface ShowNotificationsModalProps {
  showName: string;
  channelName: string | null;
  episodes: readonly TvMazeEpisode[];
  configure?: boolean;
  onConfirm(result: { count: number; values: AutomationValues }): void;
  onCancel(): void;
}

const PREVIEW = 5;

export function ShowNotificationsModal({ showName, channelName, episodes, configure = false, onConfirm, onCancel }: ShowNotificationsModalProps) {
  const { t, i18n } = useTranslation();
  const [channel, setChannel] = useState<FoundChannel | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [values, setValues] = useState<AutomationValues>({ reminder_enabled: true, reminder_minutes: 5, autoswitch_enabled: false, autoswitch_seconds_before: 30 });
  const [working, setWorking] = useState(false);
  const upcoming = upcomingEpisodes(episodes, Date.now());

  useEffect(() => {
    if (channelName === null || channelName === '') return;
    channelNamed(channelName).then(
      (found) => (found !== null ? setChannel(found) : setError(t('tvShows:channelNotFound', { name: channelName }))),
      () => setError(t('tvShows:failedToLookupChannel')),
    );
  }, [channelName, t]);

  const confirm = async () => {
    if (channel === null) return setError(t('tvShows:noChannelSetForShow'));
    if (configure) return onConfirm({ count: upcoming.length, values });
    setWorking(true);
    try {
      onConfirm({ count: await addEpisodePrograms(showName, upcoming, channel, values), values });
    } finally {
      setWorking(false);
    }
  };

  const set = (patch: Partial<AutomationValues>) => setValues((current) => ({ ...current, ...patch }));
  const atStart = t('tvShows:atProgramStart');
  const dateText = (airdate: string | null | undefined) =>
    airdate ? new Intl.DateTimeFormat(i18n.language || 'en', { month: 'short', day: 'numeric' }).format(new Date(`${airdate.slice(0, 10)}T12:00:00`)) : t('tvShows:tba');

  return (
    <Dialog
      title={configure ? t('tvShows:autoAddSettings') : t('tvShows:notifications')}
      icon={configure ? '⚙️' : '🔔'}
      onClose={() => !working && onCancel()}
      backdrop
      className="tv-calendar-dialog tv-notifications"
    >
      <p className="tv-calendar-card-title">{showName}</p>
      <p className="tv-calendar-meta">{channelName ? t('tvShows:channelLabel', { name: channelName }) : t('tvShows:noChannelSet')}</p>
      <p className="tv-calendar-meta">{configure ? t('tvShows:willAutoAdd', { count: upcoming.length }) : t('tvShows:willAddToWatchlist', { count: upcoming.length })}</p>
      {error !== null && <p className="tv-calendar-error" role="alert">{error}</p>}
      {upcoming.length > 0 ? (
        <div>
          <p className="tv-calendar-meta">{t('tvShows:upcomingEpisodesLabel')}</p>
          <ul className="tv-notifications-episodes">
            {upcoming.slice(0, PREVIEW).map((episode) => (
              <li key={episode.id}>
                <span className="tv-notifications-new">*NEW*</span> {episode.name || t('tvShows:episodeNumber', { number: episode.number })} · {seasonEpisodeLabel(episode.season, episode.number)} · {dateText(episode.airdate)}
              </li>
            ))}
          </ul>
          {upcoming.length > PREVIEW && <p className="tv-calendar-meta">{t('tvShows:moreEpisodes', { count: upcoming.length - PREVIEW })}</p>}
        </div>
      ) : (
        <p className="tv-calendar-note">{t('tvShows:noUpcomingForShow')}</p>
      )}
      {upcoming.length > 0 && channel !== null && (
        <>
          <OptionSection
            icon="🔔"
            label={t('tvShows:setReminder')}
            checked={values.reminder_enabled}
            onToggle={(checked) => set({ reminder_enabled: checked })}
            fieldId="show-reminder-minutes"
            fieldLabel={t('tvShows:remindMe')}
            max={REMINDER_MINUTES_MAX}
            value={values.reminder_minutes}
            onValue={(n) => set({ reminder_minutes: n })}
            unit={t('tvShows:minutesBeforeStart')}
            hint={values.reminder_minutes === 0 ? atStart : null}
          />
          <OptionSection
            icon="🔄"
            label={t('tvShows:autoSwitchChannel')}
            checked={values.autoswitch_enabled}
            onToggle={(checked) => set({ autoswitch_enabled: checked })}
            fieldId="show-autoswitch-seconds"
            fieldLabel={t('tvShows:autoSwitch')}
            max={AUTOSWITCH_SECONDS_MAX}
            value={values.autoswitch_seconds_before}
            onValue={(n) => set({ autoswitch_seconds_before: n })}
            unit={t('tvShows:secondsBeforeStart')}
            hint={values.autoswitch_seconds_before === 0 ? atStart : t('tvShows:willSwitchEarly', { channel: channelName, seconds: values.autoswitch_seconds_before })}
          />
        </>
      )}
      <div className="tv-calendar-dialog-actions">
        <button type="button" className="tv-calendar-button" disabled={working} onClick={onCancel}>{t('common:cancel')}</button>
        <button type="button" className="tv-calendar-button primary" disabled={working || upcoming.length === 0 || channel === null} onClick={() => void confirm()}>
          {working ? t('tvShows:adding') : configure ? t('tvShows:enableAutoAdd', { count: upcoming.length }) : t('tvShows:addEpisodesToWatchlist', { count: upcoming.length })}
        </button>
      </div>
    </Dialog>
  );
}
