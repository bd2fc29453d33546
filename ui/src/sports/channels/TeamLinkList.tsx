// One team's linked channels in priority order: the primary first, then the
// backups. Rows are dragged (or moved with Alt+Up/Down) into a new order; a
// backup can be made the primary and any link removed.
import { useTranslation } from 'react-i18next';
import { useRowReorder } from '../../common/useRowReorder';
import { MetadataBadges } from '../../probe';
import type { TeamChannelLink } from '../links/linksStore';

export interface TeamLinkListProps {
  links: readonly TeamChannelLink[];
  sourceNames: ReadonlyMap<string, string>;
  onReorder(streams: string[]): void;
  onSetPrimary(stream: string): void;
  onRemove(stream: string): void;
}

export function priorityTag(t: (key: string, options?: Record<string, unknown>) => string, priority: number): string {
  return priority === 0 ? t('sports:primaryChannel') : t('sports:backupChannel', { num: priority });
}

export function TeamLinkList({ links, sourceNames, onReorder, onSetPrimary, onRemove }: TeamLinkListProps) {
  const { t } = useTranslation();
  const { rowProps } = useRowReorder(links, (next) => onReorder(next.map((link) => link.stream_id)));
  return (
    <ol className="tcs-links" aria-label={t('sports:currentChannels', { count: links.length })}>
      {links.map((link, index) => {
        const props = rowProps(index);
        return (
          <li key={link.id} {...props} className={`${props.className} tcs-link`} data-stream={link.stream_id}>
            <span className="tcs-drag" aria-hidden="true">⋮⋮</span>
            <span className={index === 0 ? 'tcs-tag tcs-tag-primary' : 'tcs-tag'}>{priorityTag(t, index)}</span>
            <span className="tcs-link-name">{link.channel_name}</span>
            {sourceNames.has(link.source_id) && <span className="tcs-badge">{sourceNames.get(link.source_id)}</span>}
            <MetadataBadges streamId={link.stream_id} variant="detailed" location="sports" singleLine />
            {index > 0 && (
              <button type="button" className="tcs-icon-button" title={t('sports:makePrimary')} aria-label={t('sports:makePrimary')} onClick={() => onSetPrimary(link.stream_id)}>
                ★
              </button>
            )}
            <button type="button" className="tcs-icon-button" title={t('sports:removeChannel')} aria-label={t('sports:removeChannel')} onClick={() => onRemove(link.stream_id)}>
              ✕
            </button>
          </li>
        );
      })}
    </ol>
  );
}
