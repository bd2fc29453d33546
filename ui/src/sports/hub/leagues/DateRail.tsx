// The week of days around the chosen date, with week steps, today and the calendar.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatLocaleDate } from '../../../i18n';
import { addDays, railAnchor, railDays, sameDay, startOfDay } from './dateRules';

export interface DateRailProps {
  selected: Date;
  onSelect(date: Date): void;
  onCalendar(): void;
}

export function DateRail({ selected, onSelect, onCalendar }: DateRailProps) {
  const { t } = useTranslation();
  const [kept, setKept] = useState(() => startOfDay(selected));
  // A date chosen elsewhere (the calendar) that lies off the rail moves the rail there.
  const anchor = railAnchor(kept, selected);
  if (anchor !== kept) setKept(anchor);
  const today = new Date();
  const step = (days: number) => {
    const next = addDays(anchor, days);
    setKept(next);
    onSelect(next);
  };
  return (
    <div className="lt-date-rail">
      <div className="lt-rail-row">
        <button type="button" className="lt-rail-step" title={t('sports:previousWeek')} aria-label={t('sports:previousWeek')} onClick={() => step(-7)}>
          ‹
        </button>
        {railDays(anchor).map((day) => (
          <button
            key={day.getTime()}
            type="button"
            className={sameDay(day, selected) ? 'lt-rail-day active' : 'lt-rail-day'}
            aria-pressed={sameDay(day, selected)}
            onClick={() => onSelect(day)}
          >
            <span className="lt-rail-weekday">{formatLocaleDate(day, { weekday: 'short' })}</span>
            <span className="lt-rail-date">{day.getDate()}</span>
          </button>
        ))}
        <button type="button" className="lt-rail-step" title={t('sports:nextWeek')} aria-label={t('sports:nextWeek')} onClick={() => step(7)}>
          ›
        </button>
        <button type="button" className="sh-button" title={t('sports:pickCustomDate')} onClick={onCalendar}>
          {t('sports:pickDate')}
        </button>
        {!sameDay(selected, today) && (
          <button
            type="button"
            className="sh-button"
            onClick={() => {
              setKept(startOfDay(today));
              onSelect(startOfDay(today));
            }}
          >
            {t('sports:today')}
          </button>
        )}
      </div>
      <button type="button" className="lt-rail-long" title={t('sports:clickCustomDate')} onClick={onCalendar}>
        {formatLocaleDate(selected, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' })}
      </button>
    </div>
  );
}
