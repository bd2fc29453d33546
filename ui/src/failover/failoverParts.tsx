// Pieces the failover screens share: the enabled sources with their names,
// the priority badge and the in-screen confirmation.
import { type ReactNode, useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import type { Source } from '../common/settings/source';
import { useRowReorder } from '../common/useRowReorder';

export interface NamedSource {
  id: string;
  name: string;
}

/** The enabled sources (names trimmed, empty when unnamed); a failed read gives none. */
export function useEnabledSources(): NamedSource[] {
  const [sources, setSources] = useState<NamedSource[]>([]);
  useEffect(() => {
    let current = true;
    window.storage
      ?.getSources()
      .then((answer) => {
        const list = ((answer.data ?? []) as Source[]).filter((source) => source.enabled !== false);
        if (current) setSources(list.map((source) => ({ id: source.id, name: String(source.name ?? '').trim() })));
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, []);
  return sources;
}

export function useSourceNames(): ReadonlyMap<string, string> {
  const sources = useEnabledSources();
  return new Map(sources.filter((source) => source.name !== '').map((source) => [source.id, source.name]));
}

/**
 * Runs the screen's group writes one after another. A reorder reads the
 * stored priorities before it writes them, so a removal that overtook it
 * would have its renumbering overwritten with the old positions.
 */
export function useSerialWrites(): <T>(work: () => Promise<T>) => Promise<T> {
  const last = useRef<Promise<unknown>>(Promise.resolve());
  return useCallback(<T,>(work: () => Promise<T>) => {
    const next = last.current.then(work, work);
    last.current = next.catch(() => undefined);
    return next;
  }, []);
}

/** "Primary" for priority 0, else "Backup N". */
export function MemberBadge({ priority }: { priority: number }) {
  const { t } = useTranslation('settings');
  return (
    <span className={`failover-badge${priority === 0 ? ' primary' : ''}`}>
      {priority === 0 ? t('failover.primaryLabel') : t('failover.backupNum', { num: priority })}
    </span>
  );
}

interface ConfirmQuestionProps {
  title: string;
  message: string;
  confirm: string;
  busy: boolean;
  onConfirm(): void;
  onCancel(): void;
}

/** A question over the screen; while its work runs the backdrop and Escape leave it open and the buttons say so. */
export function ConfirmQuestion({ title, message, confirm, busy, onConfirm, onCancel }: ConfirmQuestionProps) {
  const { t } = useTranslation();
  return (
    <Dialog title={title} role="alertdialog" className="failover-question" backdrop closeOnOutsidePress={!busy} closeButton={false}
      onClose={() => !busy && onCancel()} onEscapeKeyDown={(event) => {
        event.stopPropagation();
        if (busy) event.preventDefault();
      }}>
      <p className="failover-question-text">{message}</p>
      <footer className="manager-footer">
        <button type="button" className="collections-button" disabled={busy} onClick={onCancel}>{busy ? t('common:deleting') : t('common:cancel')}</button>
        <button type="button" className="collections-button danger" disabled={busy} onClick={onConfirm}>{busy ? t('common:deleting') : confirm}</button>
      </footer>
    </Dialog>
  );
}

export function Logo({ src }: { src: string | null | undefined }) {
  const [failed, setFailed] = useState(false);
  return (
    <span className="collections-logo failover-logo">
      {src && !failed ? <img src={src} alt="" loading="lazy" onError={() => setFailed(true)} /> : <span aria-hidden="true">📺</span>}
    </span>
  );
}

interface MemberLike {
  stream_id: string;
  name: string;
  priority: number;
  stream_icon?: string | null;
}

/**
 * A group's channels in priority order: dragged or moved with Alt+Up/Down
 * (the new order goes to `onReorder` whole), each with its badge, logo, name,
 * what `detail` adds under it and a remove button.
 */
export function ReorderableMembers<T extends MemberLike>({ members, onReorder, onRemove, detail }: {
  members: readonly T[];
  onReorder(next: T[]): void;
  onRemove(streamId: string): void;
  detail(member: T): ReactNode;
}) {
  const { t } = useTranslation('settings');
  const reorder = useRowReorder(members, onReorder);
  return (
    <ol className="failover-members">
      {members.map((member, index) => {
        const { className, ...drag } = reorder.rowProps(index);
        return (
          <li key={member.stream_id} {...drag} className={`failover-member ${className}`} data-stream-id={member.stream_id} aria-label={member.name}>
            <span className="collections-handle" aria-hidden="true">⋮⋮</span>
            <MemberBadge priority={member.priority} />
            <Logo src={member.stream_icon} />
            <span className="failover-member-text">
              <span className="failover-member-name">{member.name}</span>
              {detail(member)}
            </span>
            <button type="button" className="collections-icon-button remove" title={t('failover.removeChannelFromGroup')} aria-label={t('failover.removeChannelFromGroup')}
              onClick={() => onRemove(member.stream_id)}>✕</button>
          </li>
        );
      })}
    </ol>
  );
}
