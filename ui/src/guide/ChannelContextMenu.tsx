// The menu of a guide channel (right-click on its cell or its search row):
// send it to a viewer, the pop-out or the external player, record it now or
// later, add it to a custom or failover group, copy its stream URL, edit its
// guide, probe it, rename or hide it. An item shows only when what it does
// exists. Results are told in a message; closing that closes the menu.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { copyText } from '../common/clipboard';
import { addToast } from '../common/toastStore';
import { useModalDialog } from '../common/useModalDialog';
import { channelScheduleRequest, failureText, getDvrSettings, scheduleUnlessDeclined, type ChannelSpan } from '../dvr';
import { EpgEditor } from '../epg';
import { addFailoverMember, createFailoverGroup, listFailoverGroups } from '../failover';
import { addChannelsToCustomGroup, displayName, listCustomGroups, stepMenuFocus, useFloatingMenu, type ChannelRow, type MenuPoint } from '../live';
import { copyableStreamUrl, hideChannel, quickProbe, renameChannel } from './channelMenuActions';
import { GroupPicker, type NamedGroup } from './ChannelMenuGroups';
import { QuickRecordForm, ScheduleForm, type QuickRecordChoice, type ScheduleChoice } from './ChannelMenuForms';
import { viewerSlots } from './channelMenuRules';
import './channelMenu.css';

export interface ChannelContextMenuProps {
  channel: ChannelRow;
  at: MenuPoint;
  onClose(): void;
  /** The multiview layout in force ("main" for the single view). */
  layout?: string;
  onSendToSlot?: (slot: number, channel: ChannelRow) => void;
  onPlayInPopout?: (channel: ChannelRow) => void;
  onSendToExternal?: (channel: ChannelRow) => void;
}

type Mode = 'main' | 'quick' | 'schedule' | 'group' | 'failover' | 'epg';

interface Entry {
  key: string;
  icon: string;
  label: string;
  run(): void;
  arrow?: boolean;
  danger?: boolean;
}

const loadCustomGroups = async (): Promise<NamedGroup[]> => (await listCustomGroups()).map((group) => ({ id: group.group_id, name: group.name }));
const loadFailoverGroups = async (): Promise<NamedGroup[]> => (await listFailoverGroups()).map((group) => ({ id: group.group_id, name: group.name }));
const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === 'string' ? error : '');

export function ChannelContextMenu({ channel, at, onClose, layout, onSendToSlot, onPlayInPopout, onSendToExternal }: ChannelContextMenuProps) {
  const { t } = useTranslation();
  const name = displayName(channel);
  const [mode, setMode] = useState<Mode>('main');
  const [busy, setBusy] = useState(false);
  const [hidden, setHidden] = useState(false);
  const modal = useModalDialog();
  const [listed, setListed] = useState(0);
  const relayout = useCallback(() => setListed((count) => count + 1), []);
  // Placed again whenever the mode or the listed groups change; while a message shows, nothing listens.
  const { menu: panel, placed, close } = useFloatingMenu(at, onClose, [mode, listed], false, !hidden && mode !== 'epg');

  useEffect(() => {
    if (placed !== null && !hidden) panel.current?.querySelector<HTMLElement>('[role="menuitem"]:not([disabled]), input, select')?.focus();
  }, [placed === null, mode, hidden]);

  const conclude = (type: 'success' | 'error', title: string, message: string) => {
    setHidden(true);
    modal.showModal({ type, title, message, confirmText: t('common:ok'), onConfirm: () => close.current(), onClose: () => close.current() });
  };
  const askOnConflict = (message: string) =>
    new Promise<boolean>((answer) => {
      setHidden(true);
      modal.showConfirm(t('common:contextMenu.schedulingConflict'), message, () => answer(true), () => answer(false), t('common:contextMenu.ignoreAndRecord'), t('common:cancel'));
    });

  const record = async (span: Omit<ChannelSpan, 'channel'>) => {
    setBusy(true);
    try {
      const request = await channelScheduleRequest({ ...span, channel: { ...channel, name: String(channel.name ?? name) } });
      if (!(await scheduleUnlessDeclined(request, askOnConflict))) return close.current();
      const minutes = Math.round((span.endSec - span.startSec) / 60);
      conclude('success', t('common:contextMenu.recordingScheduled'), t('common:contextMenu.scheduledForMinutes', { name, count: minutes }));
    } catch (error) {
      conclude('error', t('common:contextMenu.schedulingFailed'), failureText(error, t('common:contextMenu.failedScheduleRecording')));
    } finally {
      setBusy(false);
    }
  };
  const recordNow = ({ title, minutes }: QuickRecordChoice) => {
    const startSec = Math.floor(Date.now() / 1000);
    void record({ title, startSec, endSec: startSec + minutes * 60, startPaddingSec: 0, endPaddingSec: 0 });
  };
  const recordLater = async (choice: ScheduleChoice) => {
    const settings = await getDvrSettings().catch(() => null);
    void record({
      ...choice,
      startPaddingSec: Number(settings?.default_start_padding_sec) || 0,
      endPaddingSec: Number(settings?.default_end_padding_sec) || 0,
    });
  };
  const refuseSpan = (problem: 'unreadable' | 'order') =>
    conclude('error', t('common:contextMenu.invalidInput'), problem === 'order' ? t('common:contextMenu.endAfterStart') : t('common:contextMenu.invalidDateTime'));

  const addToGroup = async (group: NamedGroup) => {
    try {
      await addChannelsToCustomGroup(group.id, [channel.stream_id]);
      conclude('success', t('common:contextMenu.addedToGroup'), t('common:contextMenu.addedToGroupMsg', { name, group: group.name }));
    } catch (error) {
      conclude('error', t('common:contextMenu.failed'), messageOf(error) || t('common:contextMenu.couldNotAddToGroup'));
    }
  };
  const addToFailover = async (group: NamedGroup) => {
    try {
      await addFailoverMember(group.id, channel.stream_id);
      conclude('success', t('common:contextMenu.addedToFailoverGroup'), t('common:contextMenu.addedToGroupMsg', { name, group: group.name }));
    } catch (error) {
      conclude('error', t('common:contextMenu.failed'), messageOf(error) || t('common:contextMenu.couldNotAddToFailover'));
    }
  };
  const createFailover = async (group: string) => {
    try {
      await addFailoverMember(await createFailoverGroup(group), channel.stream_id);
      conclude('success', t('common:contextMenu.createdAndAdded'), t('common:contextMenu.createdAndAddedMsg', { name, group }));
    } catch (error) {
      conclude('error', t('common:contextMenu.failed'), messageOf(error) || t('common:contextMenu.couldNotCreateFailover'));
    }
  };

  const copyUrl = async () => {
    try {
      const url = await copyableStreamUrl(channel);
      if (url === '') return conclude('error', t('common:contextMenu.error'), t('common:contextMenu.couldNotResolveUrl'));
      await copyText(url);
      conclude('success', t('common:contextMenu.copied'), t('common:contextMenu.streamUrlCopied'));
    } catch (error) {
      conclude('error', t('common:contextMenu.error'), messageOf(error) || t('common:contextMenu.failedCopyUrl'));
    }
  };
  const probe = async () => {
    const outcome = await quickProbe(channel, () => {
      close.current();
      addToast(t('common:contextMenu.quickProbing', { name }), 'success');
    });
    if (outcome.kind === 'busy') addToast(t('common:contextMenu.quickProbeAlreadyRunning', { name }), 'error');
    else if (outcome.kind === 'alive') addToast(t('common:contextMenu.quickProbeSuccess', { name, summary: outcome.summary }), 'success');
    else addToast(t('common:contextMenu.quickProbeFailed', { name, error: outcome.error }), 'error');
  };
  const rename = () => {
    setHidden(true);
    modal.showPrompt(
      t('common:contextMenu.renameChannel'),
      t('common:contextMenu.renameChannelMsg'),
      async (typed) => {
        try {
          const alias = await renameChannel(channel, typed);
          if (alias === null) return close.current();
          conclude('success', t('common:contextMenu.channelRenamed'), t('common:contextMenu.channelRenamedMsg', { name, alias }));
        } catch {
          conclude('error', t('common:contextMenu.failed'), t('common:contextMenu.couldNotRenameChannel'));
        }
      },
      () => close.current(),
      t('common:contextMenu.channelNamePlaceholder'),
      name,
      t('common:contextMenu.rename'),
      t('common:cancel'),
    );
  };
  const hide = async () => {
    try {
      await hideChannel(channel);
      conclude('success', t('common:contextMenu.channelHidden'), t('common:contextMenu.channelHiddenMsg', { name }));
    } catch {
      conclude('error', t('common:contextMenu.failed'), t('common:contextMenu.couldNotHideChannel'));
    }
  };

  const blocks: Entry[][] = [
    viewerSlots(layout, onSendToSlot !== undefined).map((slot) => ({
      key: `viewer-${slot}`,
      icon: '▣',
      label: t('common:contextMenu.sendToViewer', { slot }),
      run: () => { onSendToSlot?.(slot, channel); close.current(); },
    })),
    [
      ...(onPlayInPopout ? [{ key: 'popout', icon: '⧉', label: t('common:contextMenu.playInPopout'), run: () => { onPlayInPopout(channel); close.current(); } }] : []),
      ...(onSendToExternal ? [{ key: 'external', icon: '↗', label: t('common:contextMenu.sendToExternalPlayer'), run: () => { onSendToExternal(channel); close.current(); } }] : []),
    ],
    [
      { key: 'record', icon: '📅', label: t('common:contextMenu.recordEllipsis'), run: () => setMode('schedule') },
      { key: 'quick-record', icon: '⏺', label: t('common:contextMenu.quickRecordLabel'), run: () => setMode('quick') },
    ],
    [
      { key: 'group', icon: '📁', label: t('common:contextMenu.addToGroup'), arrow: true, run: () => setMode('group') },
      { key: 'failover', icon: '🔀', label: t('common:contextMenu.addToFailoverGroup'), arrow: true, run: () => setMode('failover') },
    ],
    [
      { key: 'copy-url', icon: '🔗', label: t('common:contextMenu.copyStreamUrl'), run: () => void copyUrl() },
      { key: 'edit-epg', icon: '📝', label: t('common:contextMenu.editEpg'), run: () => setMode('epg') },
      { key: 'probe', icon: '📡', label: t('common:contextMenu.quickProbe'), run: () => void probe() },
    ],
    [
      { key: 'rename', icon: '✏️', label: t('common:contextMenu.renameChannel'), run: rename },
      { key: 'hide', icon: '🙈', label: t('common:contextMenu.hideChannel'), danger: true, run: () => void hide() },
      { key: 'cancel', icon: '✕', label: t('common:cancel'), run: () => close.current() },
    ],
  ];

  if (mode === 'epg') return <EpgEditor channel={channel} sourceId={channel.source_id ?? null} onClose={() => close.current()} />;
  const back = () => setMode('main');
  let body: ReactNode;
  let header = name;
  if (mode === 'quick') {
    header = t('common:contextMenu.quickRecord', { name });
    body = <QuickRecordForm name={name} busy={busy} onRecord={recordNow} onBack={back} />;
  } else if (mode === 'schedule') {
    header = t('common:contextMenu.scheduleHeader');
    body = <ScheduleForm name={name} busy={busy} onSchedule={(choice) => void recordLater(choice)} onInvalid={refuseSpan} onBack={back} />;
  } else if (mode === 'group') {
    header = t('common:contextMenu.addToGroup');
    body = <GroupPicker load={loadCustomGroups} emptyText={t('common:contextMenu.noCustomGroupsYet')} onChoose={addToGroup} onBack={back} onListed={relayout} onClose={() => close.current()} />;
  } else if (mode === 'failover') {
    header = t('common:contextMenu.addToFailoverGroup');
    body = <GroupPicker load={loadFailoverGroups} emptyText={t('common:contextMenu.noFailoverGroupsYet')} onChoose={addToFailover} onCreate={createFailover} onBack={back} onListed={relayout} onClose={() => close.current()} />;
  } else {
    body = blocks.filter((block) => block.length > 0).map((block, index) => (
      <div key={block[0].key} className="channel-menu-block">
        {index > 0 && <div className="channel-menu-separator" role="separator" />}
        {block.map((entry) => (
          <button key={entry.key} type="button" role="menuitem" className={['sidebar-context-menu-item', entry.danger ? 'danger' : ''].filter(Boolean).join(' ')} onClick={entry.run}>
            <span className="sidebar-context-menu-icon" aria-hidden="true">{entry.icon}</span>
            <span className="sidebar-context-menu-label">{entry.label}</span>
            {entry.arrow === true && <span className="channel-menu-arrow" aria-hidden="true">›</span>}
          </button>
        ))}
      </div>
    ));
  }
  const { ModalComponent } = modal;
  return (
    <>
      {!hidden && (
        <div
          ref={panel}
          className="sidebar-context-menu channel-context-menu"
          role="menu"
          aria-label={name}
          data-mode={mode}
          style={{ left: placed?.x ?? at.x, top: placed?.y ?? at.y, visibility: placed === null ? 'hidden' : 'visible' }}
          onKeyDown={(event) => stepMenuFocus(event, panel.current)}
          onContextMenu={(event) => event.preventDefault()}
        >
          <div className="sidebar-context-menu-header">{header}</div>
          {body}
        </div>
      )}
      <ModalComponent />
    </>
  );
}
