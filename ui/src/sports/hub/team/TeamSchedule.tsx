// A team's games: the summary (next games and recent results) or the full
// season by month, its back-to-back games against one opponent folded into
// series.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatLocaleDate } from '../../../i18n';
import { formatEventTime, groupByMonth, groupIntoSeries, isEventLive, isSeries, type SportsEvent, type SportsSeries } from '../../data';
import { NetworkButton } from '../leagues/NetworkButton';
import { allGamesByStart, gameResult, isHomeGame, opponentOf, seriesPill } from './teamPageRules';

export interface ScheduleActions {
  teamId: string;
  twelveHour: boolean;
  onChannel(name: string): void;
  onOpenGame?(event: SportsEvent): void;
}

const shortDay = (date: Date) => formatLocaleDate(date, { weekday: 'short', month: 'short', day: 'numeric' });
const monthDay = (date: Date) => formatLocaleDate(date, { month: 'short', day: 'numeric' });

function HiddenOnError({ src }: { src?: string }) {
  const [failed, setFailed] = useState(false);
  if (src === undefined || src === '' || failed) return null;
  return <img className="tp-opponent-logo" src={src} alt="" loading="lazy" onError={() => setFailed(true)} />;
}

export function TeamScheduleCard({ event, actions }: { event: SportsEvent; actions: ScheduleActions }) {
  const { t } = useTranslation();
  const opponent = opponentOf(event, actions.teamId);
  const result = gameResult(event, actions.teamId);
  return (
    <div
      className={`tp-game-card${result === null ? '' : ` ${result.outcome}`}`}
      role="button"
      tabIndex={0}
      onClick={() => actions.onOpenGame?.(event)}
      onKeyDown={(e) => e.key === 'Enter' && actions.onOpenGame?.(event)}
    >
      <div className="tp-game-when">
        <span>{shortDay(event.startTime)}</span>
        <span>{formatEventTime(event.startTime, actions.twelveHour)}</span>
        {isEventLive(event) && <span className="tp-live">{t('sports:statusLive').toUpperCase()}</span>}
      </div>
      <div className="tp-game-opponent">
        <HiddenOnError src={opponent.logo} />
        <span className="tp-game-venue">{isHomeGame(event, actions.teamId) ? t('sports:vs') : '@'}</span>
        <span>{opponent.shortName || opponent.name}</span>
      </div>
      {result !== null && (
        <div className="tp-game-result">
          <span>{`${result.own} - ${result.theirs}`}</span>
          <span className="tp-result-letter">{result.letter}</span>
        </div>
      )}
      <NetworkButton event={event} className="tp-channel" onChannel={actions.onChannel} />
    </div>
  );
}

export function SeriesCard({ series, actions }: { series: SportsSeries; actions: ScheduleActions }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const pill = seriesPill(series);
  const first = monthDay(series.startDate);
  const last = monthDay(series.endDate);
  const range = first === last ? first : `${first} – ${last}`;
  return (
    <div className="tp-series">
      <button type="button" className="tp-series-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <HiddenOnError src={series.opponent.logo} />
        <span className="tp-series-name">{`${series.isHome ? t('sports:vs') : '@'} ${series.opponent.shortName || series.opponent.name}`}</span>
        <span className="tp-series-dates">{`${range} • ${t('sports:teamPage.seriesGames', { count: series.events.length })}`}</span>
        {pill !== null && <span className={`tp-series-pill ${pill.outcome}`}>{pill.text}</span>}
      </button>
      {open && (
        <div className="tp-series-games">
          {series.events.map((event) => {
            const result = gameResult(event, actions.teamId);
            return (
              <div key={event.id} className="tp-series-game" role="button" tabIndex={0} onClick={() => actions.onOpenGame?.(event)}>
                <span>{shortDay(event.startTime)}</span>
                <span>{formatEventTime(event.startTime, actions.twelveHour)}</span>
                <span>{result !== null ? `${result.own} - ${result.theirs}` : isHomeGame(event, actions.teamId) ? t('sports:vs') : '@'}</span>
                <span>{isEventLive(event) ? t('sports:statusLive').toUpperCase() : (result?.letter ?? '')}</span>
                <NetworkButton event={event} className="tp-channel" onChannel={actions.onChannel} />
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}

export function TeamSchedule({ upcoming, past, actions }: { upcoming: SportsEvent[]; past: SportsEvent[]; actions: ScheduleActions }) {
  const { t } = useTranslation();
  const [full, setFull] = useState(false);
  const [bySeries, setBySeries] = useState(true);
  const total = upcoming.length + past.length;
  if (total === 0) return <p className="tp-empty">{t('sports:noScheduleAvailable')}</p>;
  if (!full) {
    return (
      <div className="tp-schedule">
        {upcoming.length >= 2 && (
          <section>
            <h3 className="tp-section-title">{t('sports:upcomingSchedule')}</h3>
            {upcoming.slice(1, 6).map((event) => <TeamScheduleCard key={event.id} event={event} actions={actions} />)}
          </section>
        )}
        {past.length > 0 && (
          <section>
            <h3 className="tp-section-title">{t('sports:recentResults')}</h3>
            {past.slice(0, 5).map((event) => <TeamScheduleCard key={event.id} event={event} actions={actions} />)}
          </section>
        )}
        <button type="button" className="tp-schedule-toggle" onClick={() => setFull(true)}>
          {t('sports:teamPage.viewFullSchedule', { count: total })}
        </button>
      </div>
    );
  }
  const months = groupByMonth(allGamesByStart(upcoming, past));
  return (
    <div className="tp-schedule">
      <div className="tp-schedule-head">
        <h3 className="tp-section-title">{t('sports:fullSeasonSchedule')}</h3>
        <div className="tp-segmented" role="group">
          <button type="button" className={bySeries ? 'active' : ''} aria-pressed={bySeries} onClick={() => setBySeries(true)}>
            {t('sports:groupBySeries')}
          </button>
          <button type="button" className={bySeries ? '' : 'active'} aria-pressed={!bySeries} onClick={() => setBySeries(false)}>
            {t('sports:teamPage.allGames')}
          </button>
        </div>
      </div>
      {[...months].map(([month, events]) => (
        <section key={month}>
          <h4 className="tp-month">{t('sports:teamPage.monthGames', { month, count: events.length })}</h4>
          {(bySeries ? groupIntoSeries(events, actions.teamId) : events).map((item) =>
            isSeries(item) ? (
              <SeriesCard key={item.id} series={item} actions={actions} />
            ) : (
              <TeamScheduleCard key={item.id} event={item} actions={actions} />
            ),
          )}
        </section>
      ))}
      <button type="button" className="tp-schedule-toggle" onClick={() => setFull(false)}>
        {t('sports:collapseToSummary')}
      </button>
    </div>
  );
}
