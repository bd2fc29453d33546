// The editor of one schedule: its paddings and how it repeats. Saving keeps
// the dialog open until the desktop has taken the change; a refusal leaves it
// open with the values typed.
import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import type { DvrSchedule } from '../dvrOperations';
import { formatDateTime } from './format';
import { editValuesOf, type EditValues, type RecurrenceChoice } from './scheduleRules';

interface Props {
  schedule: DvrSchedule;
  clockFormat: string;
  /** Answers whether the change was stored; the dialog closes only then. */
  onSave(values: EditValues): Promise<boolean>;
  onClose(): void;
}

const CHOICES: readonly { value: RecurrenceChoice; key: string }[] = [
  { value: 'once', key: 'dvr:once' },
  { value: 'daily', key: 'dvr:daily' },
  { value: 'weekly', key: 'dvr:weekly' },
  { value: 'every', key: 'dvr:everyXDays' },
];

function PaddingSlider(props: { label: string; hint: string; max: number; value: number; onChange(value: number): void }) {
  const { t } = useTranslation();
  const id = useId();
  return (
    <div className="dvr-edit-field">
      <label htmlFor={id} className="dvr-edit-label">
        {props.label}
        <span className="dvr-edit-value">{t('dvr:seconds', { n: props.value })}</span>
      </label>
      <input
        id={id}
        type="range"
        min={0}
        max={props.max}
        step={30}
        value={props.value}
        aria-valuetext={t('dvr:seconds', { n: props.value })}
        onChange={(event) => props.onChange(Number(event.target.value))}
      />
      <p className="dvr-edit-hint">{props.hint}</p>
    </div>
  );
}

export function EditScheduleModal({ schedule, clockFormat, onSave, onClose }: Props) {
  const { t } = useTranslation();
  const [values, setValues] = useState<EditValues>(() => editValuesOf(schedule));
  const [saving, setSaving] = useState(false);
  const recurrenceId = useId();
  const daysId = useId();
  const change = (part: Partial<EditValues>) => setValues((current) => ({ ...current, ...part }));

  const save = async () => {
    setSaving(true);
    const saved = await onSave(values);
    setSaving(false);
    if (saved) onClose();
  };

  return (
    <Dialog title={t('dvr:editRecording')} onClose={onClose} className="dvr-edit-dialog" backdrop>
      <div className="dvr-edit-programme">
        <strong>{schedule.program_title}</strong>
        <span>
          {schedule.channel_name} · {formatDateTime(schedule.scheduled_start, clockFormat)}
        </span>
      </div>
      <PaddingSlider
        label={t('dvr:startPadding')}
        hint={t('dvr:startPaddingHint')}
        max={300}
        value={values.startPadding}
        onChange={(startPadding) => change({ startPadding })}
      />
      <PaddingSlider
        label={t('dvr:endPadding')}
        hint={t('dvr:endPaddingHint')}
        max={600}
        value={values.endPadding}
        onChange={(endPadding) => change({ endPadding })}
      />
      <div className="dvr-edit-field">
        <label htmlFor={recurrenceId} className="dvr-edit-label">
          {t('dvr:recurrence')}
        </label>
        <select
          id={recurrenceId}
          value={values.recurrence}
          onChange={(event) => change({ recurrence: event.target.value as RecurrenceChoice })}
        >
          {CHOICES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {t(choice.key)}
            </option>
          ))}
        </select>
      </div>
      {values.recurrence === 'every' && (
        <div className="dvr-edit-field">
          <label htmlFor={daysId} className="dvr-edit-label">
            {t('dvr:days')}
          </label>
          <input
            id={daysId}
            className="dvr-edit-days"
            type="number"
            min={1}
            value={values.days}
            onChange={(event) => change({ days: Math.max(1, Number.parseInt(event.target.value, 10) || 1) })}
          />
        </div>
      )}
      <footer className="modal-footer">
        <button type="button" className="modal-btn modal-btn-secondary" onClick={onClose}>
          {t('common:cancel')}
        </button>
        <button type="button" className="modal-btn modal-btn-primary" disabled={saving} onClick={() => void save()}>
          {saving ? t('dvr:saving') : t('dvr:saveChanges')}
        </button>
      </footer>
    </Dialog>
  );
}
