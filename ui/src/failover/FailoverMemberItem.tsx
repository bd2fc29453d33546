// One channel of a failover group in the player's failover menu: drag it (or
// Alt+Up/Down) to change the order, press it to switch to that channel. The
// host owns the order and the playing channel.
import { useState, type DragEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import './failover.css';

export interface FailoverMemberItemProps {
  member: { stream_id: string; name: string; stream_icon?: string | null; priority: number };
  /** The channel now playing: its row cannot be chosen and pulses. */
  isPlaying: boolean;
  isPrimary: boolean;
  /** Shown under the name when the host shows sources. */
  sourceName?: string;
  onSelect(streamId: string): void;
  /** The reorder props of the host's list (`useRowReorder`'s `rowProps` for this row). */
  reorder: {
    className: string;
    draggable: boolean;
    tabIndex: number;
    onKeyDown(event: KeyboardEvent): void;
    onDragStart(): void;
    onDragOver(event: DragEvent): void;
    onDrop(event: DragEvent): void;
    onDragEnd(): void;
  };
}

function TvImage() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <rect x="2.5" y="6" width="19" height="13" rx="2" />
      <path d="M8 2.5l4 3.5 4-3.5" />
    </svg>
  );
}

export function FailoverMemberItem({ member, isPlaying, isPrimary, sourceName, onSelect, reorder }: FailoverMemberItemProps) {
  const { t } = useTranslation();
  const [iconFailed, setIconFailed] = useState(false);
  const { className, ...dragProps } = reorder;
  const dragging = className.split(' ').includes('dragging');
  const icon = member.stream_icon ?? '';
  return (
    <li
      {...dragProps}
      data-stream-id={member.stream_id}
      className={`fco-item${dragging ? ' fco-item--dragging' : ''}${isPlaying ? ' fco-item--playing' : ''}`}
    >
      <button
        type="button"
        className="fco-select"
        disabled={isPlaying}
        aria-current={isPlaying ? 'true' : undefined}
        title={isPlaying ? t('player:currentlyPlaying') : t('player:switchTo', { name: member.name })}
        onClick={() => onSelect(member.stream_id)}
      >
        <span className="fco-icon">
          {icon !== '' && !iconFailed ? <img src={icon} alt="" onError={() => setIconFailed(true)} /> : <TvImage />}
        </span>
        <span className="fco-text">
          <span className="fco-name">{member.name}</span>
          {sourceName !== undefined && sourceName !== '' && <span className="fco-source">{sourceName}</span>}
        </span>
        <span className={`fco-pill${isPrimary ? ' fco-pill--primary' : ''}`}>
          {isPrimary ? t('settings:failover.primaryLabel') : t('settings:failover.backupNum', { num: member.priority })}
        </span>
        {isPlaying && <span className="fco-pulse" aria-hidden="true" />}
      </button>
    </li>
  );
}
