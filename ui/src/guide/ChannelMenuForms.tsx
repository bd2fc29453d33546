// The two recording forms of the channel menu: a quick recording from now for
// a chosen duration, and a recording scheduled for a local date and time
// range, once or on repeat.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../common/uiStore';
import { everyDayCount } from '../dvr';
import {
  customMinutes,
  digitsOnly,
  durationButtonLabel,
  localFields,
  QUICK_RECORD_MINUTES,
  recordDurationLabel,
  recurrenceOf,
  scheduleSpan,
  type Repeat,
} from './channelMenuRules';

export interface QuickRecordChoice {
  title: string;
  minutes: number;
}

export function QuickRecordForm({ name, busy, onRecord, onBack }: { name: string; busy: boolean; onRecord(choice: QuickRecordChoice): void; onBack(): void }) {
  const { t } = useTranslation();
  const defaultTitle = t('common:contextMenu.quickRecordTitle', { name });
  const [title, setTitle] = useState(defaultTitle);
  const [chosen, setChosen] = useState(30);
  const [custom, setCustom] = useState<{ hours: string; minutes: string } | null>(null);
  const minutes = custom === null ? chosen : customMinutes(custom.hours, custom.minutes);
  const type = (field: 'hours' | 'minutes', value: string) =>
    setCustom((current) => ({ hours: '', minutes: '', ...current, [field]: digitsOnly(value) }));
  return (
    <form className="channel-menu-form" onSubmit={(event) => { event.preventDefault(); if (!busy && minutes > 0) onRecord({ title: title.trim() || defaultTitle, minutes }); }}>
      <label className="channel-menu-field">
        <span>{t('common:contextMenu.recordingTitle')}</span>
        <input className="channel-menu-input" value={title} onChange={(event) => setTitle(event.target.value)} />
      </label>
      <div className="channel-menu-durations" role="group" aria-label={t('common:contextMenu.quickRecordLabel')}>
        {QUICK_RECORD_MINUTES.map((value) => (
          <button
            key={value}
            type="button"
            className={custom === null && chosen === value ? 'channel-menu-chip active' : 'channel-menu-chip'}
            aria-pressed={custom === null && chosen === value}
            onClick={() => { setChosen(value); setCustom(null); }}
          >
            {durationButtonLabel(value, t)}
          </button>
        ))}
      </div>
      <div className="channel-menu-field">
        <span>{t('common:contextMenu.customDuration')}</span>
        <div className="channel-menu-row">
          <input className="channel-menu-input short" inputMode="numeric" aria-label={t('common:contextMenu.hr_other', { count: 0 })} value={custom?.hours ?? ''} onChange={(event) => type('hours', event.target.value)} />
          <span>{t('common:contextMenu.hrShort')}</span>
          <input className="channel-menu-input short" inputMode="numeric" aria-label={t('common:contextMenu.min_other', { count: 0 })} value={custom?.minutes ?? ''} onChange={(event) => type('minutes', event.target.value)} />
          <span>{t('common:contextMenu.minShort')}</span>
        </div>
      </div>
      <div className="channel-menu-actions">
        <button type="button" className="channel-menu-button" onClick={onBack}>{t('common:contextMenu.back')}</button>
        <button type="submit" className="channel-menu-button primary" disabled={busy || (custom !== null && minutes === 0)}>
          {busy ? t('common:contextMenu.starting') : t('common:contextMenu.recordDuration', { duration: recordDurationLabel(minutes, t) })}
        </button>
      </div>
    </form>
  );
}

export interface ScheduleChoice {
  title: string;
  startSec: number;
  endSec: number;
  recurrence?: string;
}

const HOURS = Array.from({ length: 24 }, (_, i) => String(i).padStart(2, '0'));
const MINUTES = Array.from({ length: 60 }, (_, i) => String(i).padStart(2, '0'));

function TimeField({ label, value, onChange }: { label: string; value: string; onChange(value: string): void }) {
  const { t } = useTranslation();
  const clock = useEpgClockFormat();
  if (clock !== '24h') return <input type="time" className="channel-menu-input" aria-label={label} value={value} onChange={(event) => onChange(event.target.value)} />;
  const [hours = '00', minutes = '00'] = value.split(':');
  return (
    <span className="channel-menu-row" role="group" aria-label={label}>
      <select className="channel-menu-input" aria-label={`${label} ${t('common:contextMenu.hrShort')}`} value={hours} onChange={(event) => onChange(`${event.target.value}:${minutes}`)}>
        {HOURS.map((h) => <option key={h} value={h}>{h}</option>)}
      </select>
      <select className="channel-menu-input" aria-label={`${label} ${t('common:contextMenu.minShort')}`} value={minutes} onChange={(event) => onChange(`${hours}:${event.target.value}`)}>
        {MINUTES.map((m) => <option key={m} value={m}>{m}</option>)}
      </select>
    </span>
  );
}

export function ScheduleForm({ name, busy, onSchedule, onInvalid, onBack }: {
  name: string;
  busy: boolean;
  onSchedule(choice: ScheduleChoice): void;
  onInvalid(problem: 'unreadable' | 'order'): void;
  onBack(): void;
}) {
  const { t } = useTranslation();
  const defaultTitle = t('common:contextMenu.scheduledTitle', { name });
  const [now] = useState(() => Date.now());
  const [title, setTitle] = useState(defaultTitle);
  const [start, setStart] = useState(() => localFields(now));
  const [end, setEnd] = useState(() => localFields(now + 30 * 60_000));
  const [repeat, setRepeat] = useState<Repeat>('once');
  const [days, setDays] = useState('3');
  const submit = () => {
    const span = scheduleSpan({ startDate: start.date, startTime: start.time, endDate: end.date, endTime: end.time });
    if (!span.ok) return onInvalid(span.problem);
    onSchedule({ title: title.trim() || defaultTitle, startSec: span.startSec, endSec: span.endSec, recurrence: recurrenceOf(repeat, everyDayCount(days)) });
  };
  const repeats: [Repeat, string][] = [
    ['once', t('common:contextMenu.once')],
    ['daily', t('common:contextMenu.daily')],
    ['weekly', t('common:contextMenu.weekly')],
    ['every', t('common:contextMenu.everyXDays')],
  ];
  return (
    <form className="channel-menu-form" onSubmit={(event) => { event.preventDefault(); if (!busy) submit(); }}>
      <label className="channel-menu-field">
        <span>{t('common:contextMenu.recordingTitle')}</span>
        <input className="channel-menu-input" value={title} onChange={(event) => setTitle(event.target.value)} />
      </label>
      {([[t('common:contextMenu.start'), start, setStart], [t('common:contextMenu.end'), end, setEnd]] as const).map(([label, value, set]) => (
        <div key={label} className="channel-menu-field">
          <span>{label}</span>
          <div className="channel-menu-row">
            <input type="date" className="channel-menu-input" aria-label={label} value={value.date} onChange={(event) => set({ ...value, date: event.target.value })} />
            <TimeField label={label} value={value.time} onChange={(time) => set({ ...value, time })} />
          </div>
        </div>
      ))}
      <label className="channel-menu-field">
        <span>{t('common:contextMenu.recurrence')}</span>
        <select className="channel-menu-input" value={repeat} onChange={(event) => setRepeat(event.target.value as Repeat)}>
          {repeats.map(([value, label]) => <option key={value} value={value}>{label}</option>)}
        </select>
      </label>
      {repeat === 'every' && (
        <label className="channel-menu-field">
          <span>{t('common:contextMenu.days')}</span>
          <input className="channel-menu-input short" type="number" min={1} value={days} onChange={(event) => setDays(event.target.value)} />
        </label>
      )}
      <div className="channel-menu-actions">
        <button type="button" className="channel-menu-button" onClick={onBack}>{t('common:contextMenu.back')}</button>
        <button type="submit" className="channel-menu-button primary" disabled={busy}>
          {busy ? t('common:contextMenu.scheduling') : t('common:contextMenu.schedule')}
        </button>
      </div>
    </form>
  );
}
