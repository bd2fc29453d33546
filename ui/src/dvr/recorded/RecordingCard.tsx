// One recording: its picture (or a play symbol) with the watched bar and the
// play button, its status, what it is and how it was captured, and its
// delete, rename and convert actions. While it converts an overlay covers it.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { DvrRecording } from '../dvrOperations';
import { CardButton } from '../dashboard/cardParts';
import { formatDateTime } from '../dashboard/format';
import {
  canConvert,
  capturePillKeys,
  playTitleKey,
  shownTime,
  statusKey,
  stopReasonKey,
  watchedPercent,
} from './recordedRules';

export type ConvertTarget = 'mp4' | 'mkv';

interface Props {
  recording: DvrRecording;
  thumbnail: string | undefined;
  clockFormat: string;
  converting: boolean;
  menuOpen: boolean;
  onPlay?(recording: DvrRecording): void;
  onDelete(recording: DvrRecording): void;
  onRename(recording: DvrRecording): void;
  onToggleMenu(recording: DvrRecording | null): void;
  onConvert(recording: DvrRecording, target: ConvertTarget): void;
}

export function RecordingCard(props: Props) {
  const { recording, thumbnail, converting } = props;
  const { t } = useTranslation();
  const playKey = props.onPlay ? playTitleKey(recording) : null;
  const watched = watchedPercent(recording);
  const time = shownTime(recording);
  const badge = statusKey(recording.status);
  const reason = stopReasonKey(recording);
  const pills = capturePillKeys(recording);
  const duration = Number(recording.duration_sec ?? 0);
  return (
    <article
      className={`dvr-card dvr-recording dvr-recording-${recording.status}`}
      data-recording-id={recording.id}
      aria-label={recording.program_title}
      aria-busy={converting}
    >
      <div className="dvr-recording-picture">
        {thumbnail ? (
          <img className="dvr-recording-thumbnail" src={thumbnail} alt="" />
        ) : (
          <span className="dvr-recording-placeholder" aria-hidden="true">
            ▶
          </span>
        )}
        {watched !== null && (
          <div className="dvr-recording-watched" aria-hidden="true">
            <div className="dvr-recording-watched-fill" style={{ width: `${watched}%` }} />
          </div>
        )}
        {playKey !== null && (
          <button
            type="button"
            className="dvr-recording-play"
            title={t(playKey)}
            aria-label={t(playKey)}
            onClick={() => props.onPlay?.(recording)}
          >
            <span aria-hidden="true">▶</span>
          </button>
        )}
        <span className={`dvr-badge dvr-status dvr-status-${recording.status}`}>
          {badge !== null ? t(badge) : recording.status}
        </span>
      </div>
      <div className="dvr-card-summary">
        <h4 className="dvr-card-title">{recording.program_title}</h4>
        <div className="dvr-card-channel">{String(recording.channel_name ?? '')}</div>
        <div className="dvr-card-time">
          <span>{time !== null ? formatDateTime(time, props.clockFormat) : t('dvr:unknownDate')}</span>
          {duration > 0 && <span className="dvr-card-length">{t('common:contextMenu.min', { count: Math.round(duration / 60) })}</span>}
        </div>
        {pills.length > 0 && (
          <div className="dvr-recording-pills" title={t('dvr:streamInfoTitle')}>
            {pills.map((key) => (
              <span key={key} className="dvr-recording-pill">
                {t(key)}
              </span>
            ))}
          </div>
        )}
        {reason !== null && (
          <div className="dvr-recording-reason" title={String(recording.error_message ?? '') || undefined}>
            {t(reason)}
          </div>
        )}
      </div>
      <div className="dvr-card-actions dvr-recording-actions">
        <CardButton label={t('common:delete')} className="dvr-delete" onClick={() => props.onDelete(recording)}>
          🗑
        </CardButton>
        <CardButton label={t('dvr:renameRecording')} className="dvr-rename" onClick={() => props.onRename(recording)}>
          ✎
        </CardButton>
        {canConvert(recording, converting) && (
          <ConvertMenu
            open={props.menuOpen}
            onToggle={() => props.onToggleMenu(props.menuOpen ? null : recording)}
            onClose={() => props.onToggleMenu(null)}
            onChoose={(target) => props.onConvert(recording, target)}
          />
        )}
      </div>
      {converting && (
        <div className="dvr-recording-converting" role="status">
          <div className="vod-spinner" aria-hidden="true" />
          <span>{t('dvr:converting')}</span>
        </div>
      )}
    </article>
  );
}

const TARGETS: readonly { target: ConvertTarget; key: string }[] = [
  { target: 'mp4', key: 'dvr:convertToMp4' },
  { target: 'mkv', key: 'dvr:convertToMkv' },
];

function ConvertMenu(props: { open: boolean; onToggle(): void; onClose(): void; onChoose(target: ConvertTarget): void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const { open, onClose } = props;
  // A click anywhere else, or Escape, closes the menu.
  useEffect(() => {
    if (!open) return;
    const away = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) onClose();
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // Taken here: the page's own Escape (back to the video) leaves it to the menu.
      event.preventDefault();
      onClose();
    };
    document.addEventListener('mousedown', away);
    document.addEventListener('keydown', escape);
    return () => {
      document.removeEventListener('mousedown', away);
      document.removeEventListener('keydown', escape);
    };
  }, [open, onClose]);
  return (
    <div className="dvr-convert" ref={box}>
      <button
        type="button"
        className="dvr-card-button dvr-convert-button"
        title={t('dvr:convertRecording')}
        aria-label={t('dvr:convertRecording')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={props.onToggle}
      >
        <span aria-hidden="true">⇄</span>
      </button>
      {open && (
        <div className="dvr-convert-menu" role="menu">
          {TARGETS.map(({ target, key }) => (
            <button key={target} type="button" role="menuitem" className="dvr-convert-item" onClick={() => props.onChoose(target)}>
              {t(key)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
