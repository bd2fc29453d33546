// The options of one watchlist row: whether and how early a reminder comes,
// and whether and how early the player switches to the channel. Used to add a
// programme and to edit a listed one.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useEpgClockFormat } from '../common/uiStore';
import { AUTOSWITCH_SECONDS_MAX, REMINDER_MINUTES_MAX, wholeNumberIn } from './optionFields';
import { watchlistTime } from './WatchlistNotifications';
import { isOn, type WatchlistItem, type WatchlistOptions } from './watchlistData';
import './watchlist.css';

type Time = string | number | Date;
const timeMs = (value: Time) => (value instanceof Date ? value.getTime() : typeof value === 'number' ? value : Date.parse(value));

export interface WatchlistOptionsModalProps {
  isOpen: boolean;
  program: { title?: string | null; start: Time; end: Time } | null;
  channel: { name?: string | null } | null;
  /** A listed row: the dialog edits its options. */
  existingItem?: WatchlistItem | null;
  onConfirm(options: WatchlistOptions): void;
  onCancel(): void;
}

function startingValues(item: WatchlistItem | null | undefined): WatchlistOptions {
  if (item === null || item === undefined) return { reminder_enabled: true, reminder_minutes: 0, autoswitch_enabled: false, autoswitch_seconds_before: 0 };
  return {
    reminder_enabled: isOn(item.reminder_enabled),
    reminder_minutes: Number(item.reminder_minutes) || 0,
    autoswitch_enabled: isOn(item.autoswitch_enabled),
    autoswitch_seconds_before: Number(item.autoswitch_seconds_before) || 0,
  };
}

export interface OptionSectionProps {
  icon: string;
  label: string;
  checked: boolean;
  onToggle(on: boolean): void;
  fieldId: string;
  fieldLabel: string;
  max: number;
  value: number;
  onValue(value: number): void;
  unit: string;
  hint: string | null;
}

/** A check box and, while it is checked, its number field (the value is kept while it is off). */
export function OptionSection(props: OptionSectionProps) {
  return (
    <section className="watchlist-option">
      <label className="watchlist-option-toggle">
        <input type="checkbox" checked={props.checked} onChange={(e) => props.onToggle(e.target.checked)} />
        <span aria-hidden="true">{props.icon}</span> {props.label}
      </label>
      {props.checked && (
        <div className="watchlist-option-row">
          <label htmlFor={props.fieldId}>{props.fieldLabel}</label>
          <input
            id={props.fieldId}
            className="watchlist-number"
            type="number"
            min={0}
            max={props.max}
            value={props.value}
            onChange={(e) => props.onValue(wholeNumberIn(e.target.value, props.max))}
          />
          <span>{props.unit}</span>
          {props.hint !== null && <span className="watchlist-hint">{props.hint}</span>}
        </div>
      )}
    </section>
  );
}

export function WatchlistOptionsModal({ isOpen, program, channel, existingItem, onConfirm, onCancel }: WatchlistOptionsModalProps) {
  const { t } = useTranslation();
  const clockFormat = useEpgClockFormat();
  const [values, setValues] = useState(() => startingValues(existingItem));
  useEffect(() => {
    if (isOpen) setValues(startingValues(existingItem));
  }, [isOpen, existingItem]);

  if (!isOpen || program === null || channel === null) return null;
  const editing = existingItem !== null && existingItem !== undefined;
  const set = (patch: Partial<WatchlistOptions>) => setValues((current) => ({ ...current, ...patch }));
  const channelName = channel.name ?? '';
  const atStart = t('tvShows:atProgramStart');
  return (
    <Dialog
      title={editing ? t('common:editWatchlist') : t('common:addToWatchlist')}
      icon={editing ? '✏️' : '📋'}
      onClose={onCancel}
      className="watchlist-modal"
      overlayClassName="dialog-backdrop watchlist-modal-overlay"
      closeButtonClassName="watchlist-modal-close"
    >
      <div className="watchlist-program-info">
        <div className="watchlist-program-title">{program.title}</div>
        <div className="watchlist-program-channel">{channelName}</div>
        <div className="watchlist-program-time">
          {watchlistTime(timeMs(program.start), clockFormat)} - {watchlistTime(timeMs(program.end), clockFormat)}
        </div>
      </div>
      <OptionSection
        icon="🔔"
        label={t('common:setReminder')}
        checked={values.reminder_enabled}
        onToggle={(on) => set({ reminder_enabled: on })}
        fieldId="watchlist-reminder-minutes"
        fieldLabel={t('tvShows:remindMe')}
        max={REMINDER_MINUTES_MAX}
        value={values.reminder_minutes}
        onValue={(n) => set({ reminder_minutes: n })}
        unit={t('common:minutesBeforeStart')}
        hint={values.reminder_minutes === 0 ? atStart : null}
      />
      <OptionSection
        icon="🔄"
        label={t('common:autoSwitchChannel')}
        checked={values.autoswitch_enabled}
        onToggle={(on) => set({ autoswitch_enabled: on })}
        fieldId="watchlist-autoswitch-seconds"
        fieldLabel={t('common:autoSwitch')}
        max={AUTOSWITCH_SECONDS_MAX}
        value={values.autoswitch_seconds_before}
        onValue={(n) => set({ autoswitch_seconds_before: n })}
        unit={t('common:secondsBeforeProgramStart')}
        hint={values.autoswitch_seconds_before === 0 ? atStart : t('tvShows:willSwitchEarly', { channel: channelName, seconds: values.autoswitch_seconds_before })}
      />
      <div className="watchlist-modal-footer">
        <button type="button" className="watchlist-modal-cancel" onClick={onCancel}>
          {t('common:cancel')}
        </button>
        <button type="button" className="watchlist-modal-confirm" onClick={() => onConfirm(values)}>
          {editing ? t('common:saveChanges') : t('common:addToWatchlist')}
        </button>
      </div>
    </Dialog>
  );
}
