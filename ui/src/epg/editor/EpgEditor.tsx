// The full-screen EPG editor: opened on one channel, on a channel list (the
// guide's category) or on a source, with the Channel, Programs and list
// tabs. While the Channel tab holds unsaved edits a press outside does not
// close it and every other way out asks first.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { useModalDialog } from '../../common/useModalDialog';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { loadEditablePrograms, type EditableProgram } from '../programEdits';
import { resetChannelEpg } from '../epgMatches';
import {
  feedNames, loadListChannels, loadSourceList, openEditorChannel, readGlobalEpgLinks, saveChannelForm,
  type ChannelForm, type ListChannel, type OpenedChannel,
} from './editorData';
import { ChannelTab } from './ChannelTab';
import { ProgramsTab } from './ProgramsTab';
import { ListTab } from './ListTab';
import { SearchTab } from './SearchTab';
import { AutomatchTab } from './AutomatchTab';
import { MatchesTab } from './MatchesTab';
import { EditorLoading } from './EditorStates';
import './epgEditor.css';

export interface EpgEditorProps {
  /** The channel to open first. */
  channel?: { stream_id: string } | null;
  /** The source whose channels the list tab shows (when no list is given). */
  sourceId?: string | null;
  sourceName?: string | null;
  /** The channels of the list tab and the list's name. */
  channels?: readonly ListChannel[] | null;
  listName?: string | null;
  onClose(): void;
}

type Tab = 'channel' | 'programs' | 'list' | 'search' | 'automatch' | 'matches';

const SAVED_MS = 2_500;

export function EpgEditor({ channel: first, sourceId = null, sourceName, channels: given = null, listName, onClose }: EpgEditorProps) {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const linkSetting = useSettingsStore((s) => s.globalEpgLinks);
  const links = useMemo(() => readGlobalEpgLinks(linkSetting), [linkSetting]);
  const hasList = given !== null || sourceId !== null;
  const [streamId, setStreamId] = useState<string | null>(first?.stream_id ?? null);
  const [tab, setTab] = useState<Tab>(first ? 'channel' : 'list');
  const [opened, setOpened] = useState<OpenedChannel | null>(null);
  const [form, setForm] = useState<ChannelForm | null>(null);
  const [stored, setStored] = useState<ChannelForm | null>(null);
  const [programs, setPrograms] = useState<EditableProgram[] | null>(null);
  const [list, setList] = useState<{ channels: ListChannel[]; overridden: Set<string> } | null>(null);
  const [sources, setSources] = useState<{ id: string; name: string }[]>([]);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  // The automatch tab stays mounted once seen, so that a run and its results outlive a look at another tab.
  const [automatchSeen, setAutomatchSeen] = useState(false);
  const [ambiguousCount, setAmbiguousCount] = useState(0);
  const [mappedCount, setMappedCount] = useState<number | undefined>(undefined);
  const current = useRef(streamId);
  current.current = streamId;

  useEffect(() => {
    void loadSourceList().then(setSources);
  }, []);
  const names = useMemo(() => feedNames(sources, links, (name) => t('epg:cacheName', { name })), [sources, links, t]);

  // The channel: its row and override; a result for a channel no longer shown is dropped.
  const reopen = useCallback((id: string) => {
    void openEditorChannel(id).then(
      (result) => {
        if (current.current !== id) return;
        setOpened(result);
        setForm(result?.form ?? null);
        setStored(result?.form ?? null);
      },
      () => undefined,
    );
  }, []);
  useEffect(() => {
    setOpened(null);
    setForm(null);
    setStored(null);
    setPrograms(null);
    if (streamId !== null) reopen(streamId);
  }, [streamId, reopen]);

  const loadPrograms = useCallback(() => {
    const id = current.current;
    if (id === null) return;
    void loadEditablePrograms(id).then(
      (rows) => current.current === id && setPrograms(rows),
      () => current.current === id && setPrograms([]),
    );
  }, []);
  useEffect(() => {
    if (tab === 'programs' && programs === null && streamId !== null) loadPrograms();
  }, [tab, programs, streamId, loadPrograms]);

  useEffect(() => {
    if (!hasList) return undefined;
    let live = true;
    void loadListChannels(given === null ? null : [...given], sourceId).then(
      (result) => live && setList(result),
      () => live && setList({ channels: [], overridden: new Set() }),
    );
    return () => {
      live = false;
    };
  }, [given, sourceId, hasList, saved]);

  useEffect(() => {
    if (!saved) return undefined;
    const timer = setTimeout(() => setSaved(false), SAVED_MS);
    return () => clearTimeout(timer);
  }, [saved]);

  const dirty = form !== null && stored !== null && JSON.stringify(form) !== JSON.stringify(stored);
  const leaving = (then: () => void) => {
    if (!dirty) {
      then();
      return;
    }
    modal.showConfirm(t('epg:discardTitle'), t('epg:discardMessage'), then, undefined, t('epg:discard'));
  };

  const save = () => {
    if (opened === null || form === null) return;
    setSaving(true);
    const id = opened.channel.stream_id;
    void saveChannelForm(opened.channel, form, links)
      .then(
        async (result) => {
          if (current.current !== id) return;
          setForm(result);
          setStored(result);
          setSaved(true);
          setPrograms(null);
          const pins = await openEditorChannel(id);
          if (pins !== null && current.current === id) setOpened({ ...pins, form: result });
        },
        () => undefined,
      )
      .finally(() => setSaving(false));
  };

  const reset = () => {
    if (opened === null) return;
    modal.showConfirm(
      `${t('epg:resetConfirm')} "${opened.channel.name}"?`,
      t('epg:resetConfirmDesc'),
      async () => {
        await resetChannelEpg(opened.channel.stream_id);
        onClose();
      },
      undefined,
      t('epg:yesReset'),
    );
  };

  const listTab = { key: 'list' as const, label: listName || t('epg:allChannelsTab'), badge: list?.channels.length };
  const channelTabs = streamId === null ? [] : [
    { key: 'channel' as const, label: t('epg:channelTab'), badge: undefined },
    { key: 'programs' as const, label: t('epg:programsTab'), badge: programs?.length },
  ];
  const searchTab = { key: 'search' as const, label: t('epg:epgSearchTab'), badge: undefined };
  const matchTabs = [
    { key: 'automatch' as const, label: t('epg:automatchTab'), badge: ambiguousCount > 0 ? ambiguousCount : undefined, warning: true },
    { key: 'matches' as const, label: t('epg:matchesTab'), badge: mappedCount },
  ];
  const tabs = first
    ? [...channelTabs, searchTab, ...(hasList ? [listTab] : []), ...matchTabs]
    : [...(hasList ? [listTab] : []), ...channelTabs, searchTab, ...matchTabs];
  const openTab = (key: Tab) => {
    if (key === 'automatch') setAutomatchSeen(true);
    setTab(key);
  };
  // A match written by another tab: the open channel shows it (unsaved edits of the Channel tab give way).
  const followChannel = (id: string) => {
    if (current.current === id) reopen(id);
  };
  const openChannel = (id: string) =>
    leaving(() => {
      setStreamId(id);
      setTab('channel');
    });

  const channel = opened?.channel ?? null;
  const headerLogo = form?.logoUrl || channel?.stream_icon || '';
  const header = channel && form && (
    <div className="epg-editor-header-channel">
      {headerLogo !== '' && <img className="epg-editor-header-logo" src={headerLogo} alt="" onError={(e) => (e.currentTarget.style.display = 'none')} />}
      <span className="epg-editor-header-name">{channel.alias.trim() || channel.name}</span>
      {names.has(channel.source_id) && <span className="epg-editor-header-source">{names.get(channel.source_id)}</span>}
      <span className={`epg-editor-mapped${form.tvgId.trim() !== '' ? ' mapped' : ''}`}>
        {form.tvgId.trim() !== '' ? t('epg:mapped') : t('epg:unmapped')}
      </span>
    </div>
  );

  return (
    <Dialog
      title={t('epg:editorTitle')}
      onClose={() => leaving(onClose)}
      className="epg-editor"
      overlayClassName="dialog-backdrop epg-editor-backdrop"
      closeOnOutsidePress={!dirty}
      headerContent={header}
    >
      <div className="epg-editor-tabs" role="tablist">
        {tabs.map((entry) => (
          <button key={entry.key} type="button" role="tab" aria-selected={tab === entry.key} className="epg-editor-tab" onClick={() => openTab(entry.key)}>
            {entry.label}
            {entry.badge !== undefined && <span className={`epg-editor-tab-badge${'warning' in entry ? ' warning' : ''}`}>{entry.badge}</span>}
          </button>
        ))}
      </div>
      <div className="epg-editor-body" role="tabpanel">
        {tab === 'list' && (
          <ListTab
            channels={list?.channels ?? null}
            overridden={list?.overridden ?? new Set()}
            currentStreamId={streamId}
            sourceName={sourceName ?? undefined}
            onOpen={(entry) => openChannel(entry.stream_id)}
          />
        )}
        {tab === 'search' && (
          <SearchTab
            channel={channel}
            form={form}
            sourceId={channel?.source_id ?? sourceId}
            links={links}
            names={names}
            onApplied={() => {
              if (current.current !== null) reopen(current.current);
              setPrograms(null);
              setSaved(true);
              setTab('channel');
            }}
          />
        )}
        {automatchSeen && (
          <div hidden={tab !== 'automatch'}>
            <AutomatchTab sources={sources} sourceId={channel?.source_id ?? sourceId} links={links} names={names} onChannelChanged={followChannel} onWorklistCount={setAmbiguousCount} />
          </div>
        )}
        {tab === 'matches' && <MatchesTab names={names} onOpen={openChannel} onCount={setMappedCount} />}
        {(tab === 'channel' || tab === 'programs') && (channel === null || form === null) && (
          <EditorLoading />
        )}
        {tab === 'channel' && channel !== null && form !== null && (
          <ChannelTab
            channel={channel}
            form={form}
            onChange={(patch) => setForm((now) => (now === null ? now : { ...now, ...patch }))}
            saving={saving}
            saved={saved}
            onSave={save}
            onReset={reset}
          />
        )}
        {tab === 'programs' && channel !== null && form !== null && opened !== null && (
          <ProgramsTab
            channel={channel}
            programs={programs}
            onPrograms={setPrograms}
            onReload={loadPrograms}
            feedPin={stored?.feedPin ?? ''}
            feedName={names.get(stored?.feedPin ?? '') ?? stored?.feedPin ?? ''}
            pinCount={opened.pinCount}
            onPinReleased={(count) => {
              // Releasing (one pin or all of the source's) frees this channel too; other edits stay.
              setOpened({ ...opened, pinCount: count });
              setStored((now) => now && { ...now, feedPin: '' });
              setForm((now) => now && { ...now, feedPin: '' });
            }}
          />
        )}
      </div>
      <modal.ModalComponent />
    </Dialog>
  );
}
