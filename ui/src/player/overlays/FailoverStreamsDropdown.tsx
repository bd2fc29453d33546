// The failover streams dropdown: the current channel's equivalent streams
// (its failover group), to switch to one or to change their order, the top
// one being the primary. Drawn only when the group has two usable members.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useRowReorder } from '../../common/useRowReorder';
import { useDbQuery } from '../../data/useDbQuery';
import type { FailoverMemberView } from '../../failover';
import { FailoverMemberItem } from '../../failover';
import type { Channel } from '../../live';
import { isPlaceholderChannel } from './ConnectionInfoPanel';
import { channelOfMember, failoverStreamsOf, listPlacement, renumbered, writeFailoverOrder, type FailoverStreams } from './failoverStreams';
import './overlays.css';

export interface FailoverStreamsDropdownProps {
  currentChannel: Channel | null;
  /** The shell's channel selection: (channel, false, no category, true) plays it without the primary redirection. */
  onChannelClick(channel: Channel, fromGuide: boolean, categoryId: undefined, exact: boolean): void;
  isCleanDesign?: boolean;
  /** Else the setting `failoverGroupShowSource`. */
  showSource?: boolean;
  showLabel?: boolean;
  placement?: 'default';
  onDropdownOpenChange?(open: boolean): void;
  onOpenGroupList?(): void;
}

const TABLES = ['failover_group_members', 'failover_groups', 'channels'];

function LinkIcon() {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M10 13a5 5 0 0 0 7.07 0l3-3a5 5 0 0 0-7.07-7.07l-1.5 1.5" />
      <path d="M14 11a5 5 0 0 0-7.07 0l-3 3a5 5 0 0 0 7.07 7.07l1.5-1.5" />
    </svg>
  );
}

function useSourceNames(active: boolean): Map<string, string> {
  const [names, setNames] = useState<Map<string, string>>(new Map());
  useEffect(() => {
    if (!active) return;
    let current = true;
    window.storage
      ?.getSources()
      .then((answer) => current && setNames(new Map((answer.data ?? []).map((s) => [s.id, String(s.name ?? '')]))))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [active]);
  return names;
}

export function FailoverStreamsDropdown(props: FailoverStreamsDropdownProps) {
  const { currentChannel, onChannelClick, onDropdownOpenChange, onOpenGroupList, showLabel = false, isCleanDesign = false } = props;
  const { t } = useTranslation();
  const sourceSetting = useSettingsStore((s) => s.failoverGroupShowSource) === true;
  const showSource = props.showSource === true || sourceSetting;
  const streamId = currentChannel !== null && !isPlaceholderChannel(currentChannel) ? currentChannel.stream_id : null;
  const stored = useDbQuery<FailoverStreams | null>(() => (streamId === null ? null : failoverStreamsOf(streamId)), [streamId], null, 0, TABLES);
  // The order as the user left it, shown until the stored one says the same.
  const [shown, setShown] = useState<FailoverMemberView[] | null>(null);
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ left: number; top?: number; bottom?: number }>({ left: 8 });
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const sourceNames = useSourceNames(open && showSource);

  useEffect(() => setShown(null), [stored]);
  const group = stored ?? null;
  const members = shown ?? group?.members ?? [];

  const reorder = useRowReorder<FailoverMemberView>(members, (next) => {
    if (group === null) return;
    const before = members;
    setShown(renumbered(next));
    // A write that fails puts the order back as it is stored.
    writeFailoverOrder(group.groupId, next).catch(() => setShown(before));
  });

  const setOpenReported = (next: boolean) => {
    setOpen(next);
    onDropdownOpenChange?.(next);
  };

  useLayoutEffect(() => {
    if (!open) return;
    const placeList = () => {
      const rect = trigger.current?.getBoundingClientRect();
      if (rect !== undefined) setPlace(listPlacement(rect, { width: window.innerWidth, height: window.innerHeight }));
    };
    placeList();
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (trigger.current?.contains(target) || list.current?.contains(target)) return;
      setOpenReported(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setOpenReported(false);
      trigger.current?.focus();
    };
    window.addEventListener('resize', placeList);
    window.addEventListener('scroll', placeList, true);
    document.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('resize', placeList);
      window.removeEventListener('scroll', placeList, true);
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]); // eslint-disable-line react-hooks/exhaustive-deps

  if (group === null || members.length <= 1) return null;
  const name = group.name || t('player:failoverStreams.defaultName');

  const choose = (id: string) => {
    const member = members.find((m) => m.stream_id === id);
    if (member === undefined || id === streamId) return;
    void channelOfMember(member).then((channel) => onChannelClick(channel, false, undefined, true));
    setOpenReported(false);
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={`failover-streams-trigger${isCleanDesign ? ' failover-streams-trigger--clean' : ''}${open ? ' is-open' : ''}`}
        title={t('player:failoverStreams.triggerTitle', { name, number: members.length })}
        aria-label={t('player:failoverStreams.triggerTitle', { name, number: members.length })}
        aria-haspopup="true"
        aria-expanded={open}
        onClick={() => setOpenReported(!open)}
      >
        <LinkIcon />
        {showLabel && <span className="failover-streams-label">{t('player:failoverStreams.backup')}</span>}
        <span className="failover-streams-count">{members.length}</span>
      </button>
      {open &&
        createPortal(
          <div
            ref={list}
            className="failover-streams-list"
            role="dialog"
            aria-label={name}
            style={place}
            onMouseEnter={(event) => event.stopPropagation()}
            onMouseLeave={(event) => event.stopPropagation()}
          >
            <header className="failover-streams-header">
              <div className="failover-streams-heading">
                <span className="failover-streams-name">{name}</span>
                <span className="failover-streams-total">{t('player:failoverStreams.streams', { number: members.length })}</span>
              </div>
              {onOpenGroupList !== undefined && (
                <button
                  type="button"
                  className="failover-streams-manage"
                  onClick={() => {
                    setOpenReported(false);
                    onOpenGroupList();
                  }}
                >
                  {t('player:failoverStreams.manage')}
                </button>
              )}
            </header>
            <ul className="failover-streams-members">
              {members.map((member, index) => (
                <FailoverMemberItem
                  key={member.stream_id}
                  member={member}
                  isPlaying={member.stream_id === streamId}
                  isPrimary={member.priority === 0}
                  sourceName={showSource ? sourceNames.get(member.source_id) : undefined}
                  onSelect={choose}
                  reorder={reorder.rowProps(index)}
                />
              ))}
            </ul>
          </div>,
          document.body,
        )}
    </>
  );
}
