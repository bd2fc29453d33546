// The failover groups screen: every group with its channels in priority
// order, sorted and searched, created, renamed, emptied and deleted here; the
// editor and the smart scan open from it. Names are drawn as text only.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { MetadataBadges } from '../probe';
import { FailoverGroupEditor } from './FailoverGroupEditor';
import { ConfirmQuestion, ReorderableMembers, useSerialWrites, useSourceNames } from './failoverParts';
import { chooseGroupSort, emptyGroupIds, filterGroups, GROUP_SORT_MODES, type GroupSortMode, readGroupSort, sortGroups } from './groupList';
import {
  clearFailoverGroups, createFailoverGroup, deleteEmptyFailoverGroups, deleteFailoverGroup, type FailoverGroupSummary, type FailoverMemberView,
  getFailoverGroupMembers, listFailoverGroups, removeFailoverMember, renameFailoverGroup, reorderFailoverMembers,
} from './groups';
import { SmartFailoverClustering } from './SmartFailoverClustering';
import './failoverScreens.css';

const SORT_LABELS: Readonly<Record<GroupSortMode, string>> = {
  name: 'settings:failover.sortName',
  created: 'settings:failover.sortCreated',
  channels: 'settings:failover.sortChannels',
};

type Question = 'all' | 'empty' | null;

export function FailoverGroupList({ onClose }: { onClose(): void }) {
  const { t } = useTranslation('settings');
  const [groups, setGroups] = useState<FailoverGroupSummary[] | null>(null);
  const [members, setMembers] = useState<ReadonlyMap<string, FailoverMemberView[]>>(new Map());
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const [sort, setSort] = useState(readGroupSort);
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [question, setQuestion] = useState<Question>(null);
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState<FailoverGroupSummary | null>(null);
  const [scanning, setScanning] = useState(false);
  const sourceNames = useSourceNames();
  const write = useSerialWrites();

  const reload = useCallback(() => {
    listFailoverGroups().then(setGroups, () => setGroups([]));
  }, []);
  useEffect(reload, [reload]);

  const loadMembers = (groupId: string) => {
    getFailoverGroupMembers(groupId).then(
      (list) => setMembers((current) => new Map(current).set(groupId, list)),
      () => setMembers((current) => new Map(current).set(groupId, [])),
    );
  };
  const forget = (groupIds?: readonly string[]) => {
    setMembers((current) => (groupIds === undefined ? new Map() : new Map([...current].filter(([id]) => !groupIds.includes(id)))));
    if (groupIds === undefined) setOpen(new Set());
    else setOpen((current) => new Set([...current].filter((id) => !groupIds.includes(id))));
  };
  const toggle = (groupId: string) => {
    const next = new Set(open);
    if (next.has(groupId)) next.delete(groupId);
    else {
      next.add(groupId);
      if (!members.has(groupId)) loadMembers(groupId);
    }
    setOpen(next);
  };
  // Writes fail silently by design: the reload that follows shows what is stored.
  const afterWrite = (work: () => Promise<unknown>, then: () => void = reload) => void write(work).catch(() => undefined).finally(then);

  const create = () => {
    const name = (creating ?? '').trim();
    if (name === '') return;
    setCreating(null);
    afterWrite(() => createFailoverGroup(name));
  };
  const rename = () => {
    if (renaming === null) return;
    const name = renaming.name.trim();
    setRenaming(null);
    if (name !== '') afterWrite(() => renameFailoverGroup(renaming.id, name));
  };
  const answer = (work: () => Promise<unknown>, groupIds?: string[]) => {
    setBusy(true);
    afterWrite(work, () => {
      setBusy(false);
      setQuestion(null);
      forget(groupIds);
      reload();
    });
  };
  const reopen = () => {
    forget();
    reload();
  };

  const all = groups ?? [];
  const empties = emptyGroupIds(all);
  const shown = sortGroups(filterGroups(all, search, members), sort);
  const streams = all.reduce((sum, group) => sum + group.memberCount, 0);

  // Escape closes the innermost open thing first, the screen last.
  const onEscape = (event: KeyboardEvent) => {
    event.preventDefault();
    if (renaming !== null) setRenaming(null);
    else if (creating !== null) setCreating(null);
    else if (question !== null) {
      if (!busy) setQuestion(null);
    } else if (deleting !== null) setDeleting(null);
    else onClose();
  };

  if (editing !== null) {
    return (
      <FailoverGroupEditor
        groupId={editing.group_id}
        groupName={editing.name}
        onClose={() => {
          setEditing(null);
          reopen();
        }}
      />
    );
  }

  return (
    <Dialog title={t('failover.groups')} onClose={onClose} className="failover-screen" backdrop onEscapeKeyDown={onEscape} closeOnOutsidePress={false}
      headerContent={<span className="failover-screen-count">{t('failover.groupsStreamsCount', { groups: all.length, streams })}</span>}>
      <div className="failover-toolbar">
        <input type="search" className="collections-input failover-search" value={search} placeholder={t('failover.searchPlaceholder')}
          aria-label={t('failover.searchPlaceholder')} onChange={(event) => setSearch(event.target.value)} />
        <span className="failover-sort-label">{t('failover.sortByLabel')}</span>
        {GROUP_SORT_MODES.map((mode) => (
          <button key={mode} type="button" className={`failover-chip${sort.mode === mode ? ' active' : ''}`} aria-pressed={sort.mode === mode}
            onClick={() => setSort(chooseGroupSort(sort, mode))}>
            {t(SORT_LABELS[mode])}{sort.mode === mode && <span aria-hidden="true">{sort.dir === 'asc' ? ' ↑' : ' ↓'}</span>}
          </button>
        ))}
      </div>
      <div className="failover-toolbar">
        <button type="button" className="collections-button primary" onClick={() => setCreating('')}>{t('failover.createGroup')}</button>
        <button type="button" className="collections-button" title={t('failover.smartAutoGroupTooltip')} onClick={() => setScanning(true)}>
          {t('failover.smartAutoGroup')}
        </button>
        <span className="failover-toolbar-gap" />
        {empties.length > 0 && (
          <button type="button" className="collections-button" title={t('failover.deleteEmptyTooltip')} onClick={() => setQuestion('empty')}>
            {`${t('failover.deleteEmpty')} (${empties.length})`}
          </button>
        )}
        {all.length > 0 && (
          <button type="button" className="collections-button danger" title={t('failover.deleteAllTooltip')} onClick={() => setQuestion('all')}>
            {t('failover.deleteAll')}
          </button>
        )}
      </div>
      {creating !== null && (
        <div className="failover-create">
          <input autoFocus className="collections-input" value={creating} placeholder={t('failover.createGroupPlaceholder')} aria-label={t('failover.createGroupPlaceholder')}
            onChange={(event) => setCreating(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && create()} />
          <button type="button" className="collections-button primary" disabled={creating.trim() === ''} onClick={create}>{t('common:create')}</button>
          <button type="button" className="collections-button" onClick={() => setCreating(null)}>{t('common:cancel')}</button>
        </div>
      )}
      <OptionStrips />
      <div className="failover-groups" role="list" aria-busy={groups === null}>
        {groups === null && <p className="failover-empty">{t('failover.loading')}</p>}
        {groups !== null && all.length === 0 && (
          <div className="failover-empty">
            <strong>{t('failover.noGroups')}</strong>
            <span>{t('failover.noGroupsHint')}</span>
          </div>
        )}
        {shown.map((group) => (
          <GroupCard key={group.group_id} group={group} open={open.has(group.group_id)} members={members.get(group.group_id)} sourceNames={sourceNames}
            renaming={renaming?.id === group.group_id ? renaming.name : null} deleting={deleting === group.group_id}
            onToggle={() => toggle(group.group_id)} onManage={() => setEditing(group)}
            onRenameStart={() => setRenaming({ id: group.group_id, name: group.name })} onRenameChange={(name) => setRenaming({ id: group.group_id, name })}
            onRenameDone={rename} onRenameCancel={() => setRenaming(null)}
            onDeleteAsk={() => setDeleting(group.group_id)} onDeleteCancel={() => setDeleting(null)}
            onDelete={() => {
              setDeleting(null);
              forget([group.group_id]);
              afterWrite(() => deleteFailoverGroup(group.group_id));
            }}
            onRemove={(streamId) => afterWrite(() => removeFailoverMember(streamId), () => {
              loadMembers(group.group_id);
              reload();
            })}
            onReorder={(next) => {
              setMembers((current) => new Map(current).set(group.group_id, next.map((member, priority) => ({ ...member, priority }))));
              void write(() => reorderFailoverMembers(group.group_id, next.map((member) => member.stream_id))).catch(() => undefined);
            }}
          />
        ))}
      </div>
      <footer className="manager-footer">
        <span className="failover-footer-hint">{t('failover.footerExpandHint')}</span>
        <button type="button" className="collections-button primary" onClick={onClose}>{t('common:done')}</button>
      </footer>
      {question === 'empty' && (
        <ConfirmQuestion title={t('failover.deleteEmptyTitle')} message={t('failover.deleteEmptyConfirm', { count: empties.length })} confirm={t('failover.deleteEmptyAction')}
          busy={busy} onCancel={() => setQuestion(null)} onConfirm={() => answer(() => deleteEmptyFailoverGroups(empties), empties)} />
      )}
      {question === 'all' && (
        <ConfirmQuestion title={t('failover.deleteAllTitle')} message={t('failover.deleteAllConfirm', { streams: all.reduce((sum, g) => sum + g.rawMemberCount, 0) })}
          confirm={t('common:yesDelete')} busy={busy} onCancel={() => setQuestion(null)} onConfirm={() => answer(() => clearFailoverGroups())} />
      )}
      {scanning && <SmartFailoverClustering onClose={() => {
        setScanning(false);
        reopen();
      }} onSaved={reload} />}
    </Dialog>
  );
}

function OptionStrips() {
  const { t } = useTranslation('settings');
  const settings = useSettingsStore();
  const box = (label: string, checked: boolean, change: (value: boolean) => unknown, title?: string) => (
    <label className="failover-option" title={title}>
      <input type="checkbox" checked={checked} onChange={(event) => void change(event.target.checked)} />
      {label}
    </label>
  );
  return (
    <div className="failover-options">
      <div className="failover-option-strip">
        <span className="failover-option-title">{t('failover.widgetOverlayVisibility')}</span>
        {box(t('failover.showLiveTvWidget'), settings.showFailoverLiveTvWidget !== false, settings.setShowFailoverLiveTvWidget)}
        {box(t('failover.showMediaBarWidget'), settings.showFailoverMediaBarWidget !== false, settings.setShowFailoverMediaBarWidget)}
      </div>
      <div className="failover-option-strip">
        <span className="failover-option-title">{t('failover.playbackBehavior')}</span>
        {box(t('failover.alwaysPlayPrimary'), settings.failoverAlwaysPlayPrimary === true, settings.setFailoverAlwaysPlayPrimary, t('failover.alwaysPlayPrimaryTooltip'))}
        {box(t('failover.keepView'), settings.failoverKeepView === true, settings.setFailoverKeepView, t('failover.keepViewTooltip'))}
      </div>
    </div>
  );
}

interface GroupCardProps {
  group: FailoverGroupSummary;
  open: boolean;
  members: readonly FailoverMemberView[] | undefined;
  sourceNames: ReadonlyMap<string, string>;
  renaming: string | null;
  deleting: boolean;
  onToggle(): void;
  onManage(): void;
  onRenameStart(): void;
  onRenameChange(name: string): void;
  onRenameDone(): void;
  onRenameCancel(): void;
  onDeleteAsk(): void;
  onDeleteCancel(): void;
  onDelete(): void;
  onRemove(streamId: string): void;
  onReorder(next: FailoverMemberView[]): void;
}

function GroupCard(props: GroupCardProps) {
  const { t } = useTranslation('settings');
  const { group, members } = props;
  return (
    <section className={`failover-card${props.open ? ' open' : ''}`} role="listitem" aria-label={group.name}>
      <div className="failover-card-head">
        <button type="button" className="failover-card-toggle" aria-expanded={props.open} onClick={props.onToggle}>
          <span className="failover-chevron" aria-hidden="true">{props.open ? '▾' : '▸'}</span>
          {props.renaming === null && <span className="failover-card-name">{group.name}</span>}
          {props.renaming === null && <span className="failover-card-count">{t('failover.streamCount', { count: group.memberCount })}</span>}
        </button>
        {props.renaming !== null && (
          <input autoFocus className="collections-input failover-rename" value={props.renaming} aria-label={t('failover.renameGroup')}
            onFocus={(event) => event.target.select()} onChange={(event) => props.onRenameChange(event.target.value)} onBlur={props.onRenameDone}
            onKeyDown={(event) => {
              if (event.key === 'Enter') props.onRenameDone();
            }} />
        )}
        <div className="failover-card-actions">
          {props.deleting ? (
            <>
              <span className="failover-card-question">{t('failover.confirmDelete')}</span>
              <button type="button" className="collections-button danger" onClick={props.onDelete}>{t('common:delete')}</button>
              <button type="button" className="collections-button" onClick={props.onDeleteCancel}>{t('common:cancel')}</button>
            </>
          ) : (
            <>
              <button type="button" className="collections-button" title={t('failover.manageChannelsTooltip')} onClick={props.onManage}>{t('failover.manageChannels')}</button>
              <button type="button" className="collections-icon-button" title={t('failover.renameGroup')} aria-label={t('failover.renameGroup')} onClick={props.onRenameStart}>✎</button>
              <button type="button" className="collections-icon-button" title={t('common:delete')} aria-label={t('common:delete')} onClick={props.onDeleteAsk}>🗑</button>
            </>
          )}
        </div>
      </div>
      {props.open && members !== undefined && (
        members.length === 0 ? <p className="failover-card-empty">{t('failover.noChannelsInGroup')}</p> : (
          <ReorderableMembers members={members} onReorder={props.onReorder} onRemove={props.onRemove}
            detail={(member) => (
              <>
                <span className="failover-member-source">{props.sourceNames.get(member.source_id) ?? member.source_id}</span>
                <MetadataBadges streamId={member.stream_id} location="failover" singleLine />
              </>
            )} />
        )
      )}
    </section>
  );
}
