// The recording options of one programme: the title it is stored under, how
// it repeats, and how long before and after it the recorder runs. It opens
// from the guide's programme menu, always from the given defaults.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import {
  describePadding,
  END_PRESETS,
  everyDayCount,
  paddingFields,
  paddingTotal,
  presetActive,
  scheduleOptionsOf,
  START_PRESETS,
  typedPadding,
  type PaddingPreset,
  type RepeatChoice,
  type ScheduleOptions,
} from './scheduleRules';
import '../dashboard/dvrDashboard.css';
import './scheduling.css';

export interface ScheduleOptionsDialogProps {
  programTitle: string;
  channelName: string;
  timeString: string;
  /** Seconds. */
  defaultStartPadding: number;
  defaultEndPadding: number;
  onConfirm(options: ScheduleOptions): void;
  onCancel(): void;
}


interface PaddingCardProps {
  side: 'start' | 'end';
  minutes: string;
  seconds: string;
  presets: readonly PaddingPreset[];
  onChange(minutes: string, seconds: string): void;
}

/** A minutes or seconds field: empty while typed into, 0 once left empty, never negative. */
function UnitField(props: { id: string; label: string; unit: string; value: string; onChange(text: string): void }) {
  return (
    <label htmlFor={props.id} className="schedule-padding-unit">
      <input
        id={props.id}
        type="number"
        min={0}
        inputMode="numeric"
        value={props.value}
        aria-label={`${props.label} (${props.unit})`}
        onChange={(event) => props.onChange(typedPadding(event.target.value))}
        onBlur={() => props.value === '' && props.onChange('0')}
      />
      <span>{props.unit}</span>
    </label>
  );
}

function PaddingCard({ side, minutes, seconds, presets, onChange }: PaddingCardProps) {
  const { t } = useTranslation();
  const id = useId();
  const label = side === 'start' ? t('dvr:startPadding') : t('dvr:endPadding');
  return (
    <fieldset className={`schedule-padding-card ${side}`}>
      <legend className="schedule-padding-legend">
        <span>{label}</span>
        <span className="schedule-padding-tag">{describePadding(paddingTotal(minutes, seconds), side)}</span>
      </legend>
      <p className="schedule-hint">{side === 'start' ? t('dvr:startPaddingHint') : t('dvr:endPaddingHint')}</p>
      <div className="schedule-padding-inputs">
        <UnitField id={`${id}-m`} label={label} unit={t('settings:playback.minUnit')} value={minutes} onChange={(text) => onChange(text, seconds)} />
        <UnitField id={`${id}-s`} label={label} unit={t('settings:playback.secUnit')} value={seconds} onChange={(text) => onChange(minutes, text)} />
      </div>
      <div className="schedule-presets" role="group" aria-label={label}>
        {presets.map((preset) => {
          const active = presetActive(preset, minutes, seconds);
          return (
            <button
              key={preset.label}
              type="button"
              className={`schedule-preset${active ? ' active' : ''}`}
              aria-pressed={active}
              onClick={() => onChange(String(preset.minutes), String(preset.seconds))}
            >
              {preset.label}
            </button>
          );
        })}
      </div>
    </fieldset>
  );
}

export function ScheduleOptionsDialog(props: ScheduleOptionsDialogProps) {
  const { t } = useTranslation();
  const { programTitle, defaultStartPadding, defaultEndPadding } = props;
  const fresh = () => {
    const start = paddingFields(defaultStartPadding);
    const end = paddingFields(defaultEndPadding);
    return {
      startMinutes: start.minutes,
      startSeconds: start.seconds,
      endMinutes: end.minutes,
      endSeconds: end.seconds,
      repeat: 'once' as RepeatChoice,
      days: '3',
      title: programTitle,
    };
  };
  type Fields = ReturnType<typeof fresh>;
  const [fields, setFields] = useState(fresh);
  // What the user has changed in this dialog: saved defaults that arrive after
  // it opened replace only what the user left alone.
  const touched = useRef(new Set<keyof Fields>());
  useEffect(() => {
    touched.current.clear();
    setFields(fresh());
  }, [programTitle]);
  useEffect(
    () =>
      setFields((current) => {
        const next = fresh();
        const own = touched.current;
        // A padding is the user's as a pair: minutes and seconds together.
        const groups: (keyof Fields)[][] = [['startMinutes', 'startSeconds'], ['endMinutes', 'endSeconds'], ['repeat'], ['days'], ['title']];
        for (const group of groups) {
          if (group.some((key) => own.has(key))) for (const key of group) Object.assign(next, { [key]: current[key] });
        }
        return next;
      }),
    [defaultStartPadding, defaultEndPadding],
  );
  const change = (part: Partial<Fields>) => {
    for (const key of Object.keys(part) as (keyof Fields)[]) touched.current.add(key);
    setFields((current) => ({ ...current, ...part }));
  };
  const titleId = useId();
  const repeatId = useId();
  const daysId = useId();

  return (
    <Dialog title={t('dvr:scheduleOptionsTitle')} onClose={props.onCancel} className="schedule-options-dialog" backdrop>
      <p className="schedule-subtitle">{t('dvr:scheduleOptionsSubtitle')}</p>
      <div className="dvr-edit-programme schedule-programme">
        <span className="schedule-badges">
          <span className="schedule-badge">{props.channelName}</span>
          <span className="schedule-badge">{props.timeString}</span>
        </span>
        <strong className="schedule-programme-title">{programTitle}</strong>
      </div>
      <div className="schedule-field">
        <label htmlFor={titleId} className="schedule-label">
          {t('dvr:recordingTitle')}
        </label>
        <span className="schedule-title-row">
          <input id={titleId} type="text" value={fields.title} onChange={(event) => change({ title: event.target.value })} />
          {fields.title !== programTitle && (
            <button type="button" className="modal-btn" title={t('common:resetToDefault')} onClick={() => change({ title: programTitle })}>
              {t('dvr:resetTitle')}
            </button>
          )}
        </span>
      </div>
      <div className="schedule-field schedule-repeat-row">
        <span className="schedule-repeat">
          <label htmlFor={repeatId} className="schedule-label">
            {t('dvr:recurrence')}
          </label>
          <select id={repeatId} value={fields.repeat} onChange={(event) => change({ repeat: event.target.value as RepeatChoice })}>
            <option value="once">{t('dvr:once')}</option>
            <option value="daily">{t('dvr:daily')}</option>
            <option value="weekly">{t('dvr:weekly')}</option>
            <option value="every">{t('dvr:everyXDays')}</option>
          </select>
        </span>
        {fields.repeat === 'every' && (
          <span className="schedule-repeat">
            <label htmlFor={daysId} className="schedule-label">
              {t('dvr:repeatEveryDays')}
            </label>
            <span className="schedule-days">
              <input
                id={daysId}
                type="number"
                min={1}
                max={365}
                value={fields.days}
                onChange={(event) => change({ days: String(everyDayCount(event.target.value)) })}
              />
              <span>{t('dvr:days')}</span>
            </span>
          </span>
        )}
      </div>
      <h3 className="schedule-section">{t('dvr:paddingSettings')}</h3>
      <div className="schedule-paddings">
        <PaddingCard
          side="start"
          minutes={fields.startMinutes}
          seconds={fields.startSeconds}
          presets={START_PRESETS}
          onChange={(startMinutes, startSeconds) => change({ startMinutes, startSeconds })}
        />
        <PaddingCard
          side="end"
          minutes={fields.endMinutes}
          seconds={fields.endSeconds}
          presets={END_PRESETS}
          onChange={(endMinutes, endSeconds) => change({ endMinutes, endSeconds })}
        />
      </div>
      <footer className="modal-footer">
        <button type="button" className="modal-btn modal-btn-secondary" onClick={props.onCancel}>
          {t('common:cancel')}
        </button>
        <button type="button" className="modal-btn modal-btn-primary" onClick={() => props.onConfirm(scheduleOptionsOf(fields, programTitle))}>
          {`✓ ${t('common:contextMenu.schedule')}`}
        </button>
      </footer>
    </Dialog>
  );
}
