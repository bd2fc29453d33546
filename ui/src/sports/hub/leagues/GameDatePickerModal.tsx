// A month calendar to choose the day of a league's games.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../../common/Dialog';
import { formatLocaleDate } from '../../../i18n';
import { addDays, monthGrid, sameDay, startOfDay } from './dateRules';

export interface GameDatePickerModalProps {
  open: boolean;
  selected: Date;
  leagueName: string;
  onSelect(date: Date): void;
  onClose(): void;
}

// A Sunday, for the weekday headings.
const SUNDAY = new Date(2026, 0, 4);

export function GameDatePickerModal({ open, selected, leagueName, onSelect, onClose }: GameDatePickerModalProps) {
  const { t } = useTranslation();
  const [month, setMonth] = useState(() => new Date(selected.getFullYear(), selected.getMonth(), 1));
  if (!open) return null;
  const today = startOfDay(new Date());
  const choose = (date: Date) => {
    onSelect(startOfDay(date));
    onClose();
  };
  const shift = (months: number) => setMonth(new Date(month.getFullYear(), month.getMonth() + months, 1));
  return (
    <Dialog title={t('sports:selectGameDate')} onClose={onClose} className="lt-picker" backdrop closeButton headerContent={<span className="lt-picker-badge">{leagueName}</span>}>
      <div className="lt-picker-shortcuts">
        <button type="button" className="sh-button" onClick={() => choose(addDays(today, -1))}>{t('sports:yesterday')}</button>
        <button type="button" className="sh-button" onClick={() => choose(today)}>{t('time:today')}</button>
        <button type="button" className="sh-button" onClick={() => choose(addDays(today, 1))}>{t('time:tomorrow')}</button>
      </div>
      <div className="lt-picker-month">
        <button type="button" className="lt-rail-step" title={t('sports:prevMonth')} aria-label={t('sports:prevMonth')} onClick={() => shift(-1)}>‹</button>
        <span>{formatLocaleDate(month, { month: 'long', year: 'numeric' })}</span>
        <button type="button" className="lt-rail-step" title={t('sports:nextMonth')} aria-label={t('sports:nextMonth')} onClick={() => shift(1)}>›</button>
      </div>
      <div className="lt-picker-grid" role="grid">
        {Array.from({ length: 7 }, (_, i) => (
          <span key={`h${i}`} className="lt-picker-weekday">{formatLocaleDate(addDays(SUNDAY, i), { weekday: 'short' })}</span>
        ))}
        {monthGrid(month.getFullYear(), month.getMonth()).map(({ date, inMonth }) => {
          const classes = ['lt-picker-day', inMonth ? '' : 'other-month', sameDay(date, today) ? 'is-today' : '', sameDay(date, selected) ? 'is-selected' : '']
            .filter(Boolean)
            .join(' ');
          return (
            <button key={date.getTime()} type="button" className={classes} onClick={() => choose(date)}>
              {date.getDate()}
              {sameDay(date, today) && <span className="lt-picker-dot" title={t('time:today')} />}
            </button>
          );
        })}
      </div>
      <div className="lt-picker-footer">
        <span>
          {t('sports:selectedDate')}: <strong>{formatLocaleDate(selected, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' })}</strong>
        </span>
        <button type="button" className="sh-button" onClick={onClose}>{t('common:done')}</button>
      </div>
    </Dialog>
  );
}
