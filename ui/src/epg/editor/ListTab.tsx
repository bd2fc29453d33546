// The EPG editor's list tab: the channels it was opened with (or its
// source's), by name, filtered by a text, each with a mark when it has an
// override; a click opens the channel.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualList, type VirtualListHandle } from '../../common/VirtualList';
import { ChannelLogo } from '../logos/ChannelLogo';
import { filterListChannels, type ListChannel } from './editorData';
import { EditorEmpty, EditorLoading } from './EditorStates';

export interface ListTabProps {
  channels: ListChannel[] | null;
  overridden: ReadonlySet<string>;
  currentStreamId: string | null;
  sourceName?: string;
  onOpen(channel: ListChannel): void;
}

export function ListTab({ channels, overridden, currentStreamId, sourceName, onOpen }: ListTabProps) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState('');
  const list = useRef<VirtualListHandle | null>(null);
  const shown = useMemo(() => filterListChannels(channels ?? [], filter), [channels, filter]);
  useEffect(() => list.current?.scrollToIndex({ index: 0, align: 'start' }), [filter, channels]);

  return (
    <div className="epg-editor-list">
      <input
        className="epg-editor-filter"
        type="search"
        value={filter}
        placeholder={t('epg:filterChannels', { source: sourceName ? `${sourceName} ` : '' })}
        aria-label={t('epg:filter')}
        onChange={(e) => setFilter(e.target.value)}
      />
      {channels === null ? (
        <EditorLoading text={t('epg:loadingChannels')} />
      ) : shown.length === 0 ? (
        <EditorEmpty title={t('epg:noChannelsFound')} />
      ) : (
        <div className="epg-editor-list-scroll">
          <VirtualList
            ref={list}
            items={shown}
            estimateItemHeight={57}
            overscan={8}
            getKey={(channel) => channel.stream_id}
            renderItem={(channel) => (
              <button
                type="button"
                className={`epg-editor-list-row${channel.stream_id === currentStreamId ? ' active' : ''}`}
                onClick={() => onOpen(channel)}
              >
                <ChannelLogo src={channel.stream_icon} name={channel.name} className="guide-channel-logo epg-editor-list-logo" />
                <span className="epg-editor-list-name">{channel.name}</span>
                <span className="epg-editor-list-id">{channel.epg_channel_id || '—'}</span>
                {overridden.has(channel.stream_id) && <span className="epg-editor-dot" title={t('epg:hasOverrides')} aria-label={t('epg:hasOverrides')} />}
              </button>
            )}
          />
        </div>
      )}
    </div>
  );
}
