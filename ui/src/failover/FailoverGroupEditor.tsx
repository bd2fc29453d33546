// The group editor: the group's channels on the left in priority order (top =
// primary), on the right the suggested backups, the channel tree of the
// enabled sources and, from three characters on, a name search.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { errorMessage } from '../common/redact';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { Channel } from '../live';
import { ChannelTree, SearchResults } from './ChannelPicker';
import { editorSuggestions, type EditorMember, loadEditorMembers } from './editorData';
import { Logo, ReorderableMembers, useEnabledSources, useSerialWrites } from './failoverParts';
import { addFailoverMember, moveFailoverMember, removeFailoverMember, renameFailoverGroup, reorderFailoverMembers } from './groups';
import { isMembershipError, type FailoverMembershipError } from './membership';
import type { BackupSuggestion } from './smartScan';

export interface FailoverGroupEditorProps {
  groupId: string;
  groupName: string;
  onClose(): void;
}

const SEARCH_FROM = 3;

export function FailoverGroupEditor({ groupId, groupName, onClose }: FailoverGroupEditorProps) {
  const { t } = useTranslation('settings');
  const [name, setName] = useState(groupName);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [members, setMembers] = useState<EditorMember[]>([]);
  const [showSource, setShowSource] = useState(false);
  const [query, setQuery] = useState('');
  const [conflict, setConflict] = useState<{ channel: Channel; error: FailoverMembershipError } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<BackupSuggestion[] | null>([]);
  const sources = useEnabledSources();
  const maxResults = Number(useSettingsStore((s) => s.maxSearchResults)) || 1000;
  const write = useSerialWrites();

  useEffect(() => {
    loadEditorMembers(groupId).then(setMembers, () => setMembers([]));
  }, [groupId]);

  const first = members[0];
  useEffect(() => {
    if (first === undefined) {
      setSuggestions([]);
      return undefined;
    }
    let current = true;
    setSuggestions(null);
    editorSuggestions(first, members.map((m) => m.stream_id)).then((found) => current && setSuggestions(found), () => current && setSuggestions([]));
    return () => {
      current = false;
    };
    // Recomputed when the primary or the size changes, not on every reorder of the backups.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [first?.stream_id, members.length]);

  const inGroup = useMemo(() => new Set(members.map((m) => m.stream_id)), [members]);
  const renumber = (list: EditorMember[]) => list.map((member, priority) => ({ ...member, priority }));
  const reorderTo = (next: EditorMember[]) => {
    setMembers(renumber(next));
    void write(() => reorderFailoverMembers(groupId, next.map((m) => m.stream_id))).catch(() => undefined);
  };

  // Shown at once, then read back so the source line names its category.
  const append = (channel: Channel) => {
    setMembers((current) => [...current, { ...channel, priority: current.length, categoryName: '—' }]);
    loadEditorMembers(groupId).then(setMembers, () => undefined);
  };
  const remove = (streamId: string) => {
    setMembers((current) => renumber(current.filter((m) => m.stream_id !== streamId)));
    void write(() => removeFailoverMember(streamId)).catch(() => undefined);
  };
  const add = (channel: Channel) => {
    if (inGroup.has(channel.stream_id)) return;
    setFailure(null);
    write(() => addFailoverMember(groupId, channel.stream_id)).then(
      () => append(channel),
      (error: unknown) => {
        if (isMembershipError(error)) setConflict({ channel, error });
        else setFailure(errorMessage(error) || t('failover.failedAdd'));
      },
    );
  };
  const toggle = (channel: Channel) => (inGroup.has(channel.stream_id) ? remove(channel.stream_id) : add(channel));
  const move = () => {
    if (conflict === null) return;
    const { channel } = conflict;
    setConflict(null);
    write(() => moveFailoverMember(groupId, channel.stream_id)).then(() => append(channel), () => setFailure(t('failover.failedMoveChannel')));
  };
  const rename = () => {
    const next = (renaming ?? '').trim();
    setRenaming(null);
    if (next === '' || next === name) return;
    setName(next);
    void renameFailoverGroup(groupId, next).catch(() => setName(name));
  };

  const searching = query.trim().length >= SEARCH_FROM;
  const sourceName = (id: string) => sources.find((s) => s.id === id)?.name || id || t('failover.unknown');
  const title = (
    <span className="failover-editor-title">
      {renaming === null ? name : (
        <input className="collections-input failover-rename" value={renaming} aria-label={t('failover.renameGroup')}
          ref={(input) => {
            if (input !== null && document.activeElement !== input) setTimeout(() => input.select(), 50);
          }}
          onChange={(event) => setRenaming(event.target.value)} onBlur={rename}
          onKeyDown={(event) => {
            if (event.key === 'Enter') rename();
            if (event.key === 'Escape') {
              event.stopPropagation();
              setRenaming(null);
            }
          }} />
      )}
    </span>
  );

  return (
    <Dialog title={name} onClose={onClose} className="failover-screen failover-editor" backdrop closeOnOutsidePress={false}
      titleClassName="failover-editor-heading"
      onEscapeKeyDown={(event) => {
        if (renaming !== null) event.preventDefault();
      }}
      headerContent={
        <>
          {renaming !== null && title}
          {renaming === null && (
            <button type="button" className="collections-icon-button" title={t('failover.renameGroup')} aria-label={t('failover.renameGroup')} onClick={() => setRenaming(name)}>✎</button>
          )}
        </>
      }>
      {conflict !== null && (
        <div className="failover-banner" role="alert">
          <span>{t('failover.conflictInGroup', { channel: conflict.channel.name, group: conflict.error.existingGroupName })}</span>
          <button type="button" className="collections-button primary" onClick={move}>{t('failover.moveHere', { group: conflict.error.existingGroupName })}</button>
          <button type="button" className="collections-icon-button" aria-label={t('common:close')} onClick={() => setConflict(null)}>✕</button>
        </div>
      )}
      {failure !== null && (
        <div className="failover-banner error" role="alert">
          <span>{failure}</span>
          <button type="button" className="collections-icon-button" aria-label={t('common:close')} onClick={() => setFailure(null)}>✕</button>
        </div>
      )}
      <div className="failover-editor-panes">
        <section className="collections-pane failover-in-group" aria-label={t('failover.inGroup')}>
          <header className="collections-pane-head">
            <span>{t('failover.inGroup')} <span className="collections-count">{members.length}</span></span>
            <label className="failover-option" title={t('failover.displaySourceHint')}>
              <input type="checkbox" checked={showSource} onChange={(event) => setShowSource(event.target.checked)} />
              {t('failover.displaySource')}
            </label>
          </header>
          {members.length === 0 ? <p className="failover-empty">{t('failover.emptyGroupHint')}</p> : (
            <ReorderableMembers members={members} onReorder={reorderTo} onRemove={remove}
              detail={(member) => showSource && <span className="failover-member-source">{`${sourceName(member.source_id)} → ${member.categoryName}`}</span>} />
          )}
        </section>
        <section className="collections-pane failover-picker">
          <input type="search" className="collections-input" value={query} placeholder={t('failover.searchPlaceholder')} aria-label={t('failover.searchPlaceholder')}
            onChange={(event) => setQuery(event.target.value)} />
          {!searching && suggestions !== null && suggestions.length > 0 && (
            <div className="failover-suggestions" role="group" aria-label={t('failover.suggestedBackups')}>
              <strong>{t('failover.suggestedBackups')}</strong>
              {suggestions.map((suggestion) => (
                <div key={suggestion.channel.stream_id} className="failover-suggestion">
                  <Logo src={suggestion.channel.stream_icon} />
                  <span className="failover-member-text">
                    <span className="failover-member-name">{suggestion.channel.name}</span>
                    <span className="failover-member-source">{[sourceName(suggestion.channel.source_id), suggestion.reason].join(' • ')}</span>
                  </span>
                  <span className="failover-score">{`${Math.round(suggestion.score * 100)}%`}</span>
                  <button type="button" className="collections-button" onClick={() => add(suggestion.channel)}>{t('failover.add')}</button>
                </div>
              ))}
            </div>
          )}
          {!searching && suggestions === null && <p className="failover-empty">{t('failover.checking')}</p>}
          {searching
            ? <SearchResults query={query.trim()} sources={sources} limit={maxResults} inGroup={inGroup} onToggle={toggle} />
            : <ChannelTree sources={sources} inGroup={inGroup} onToggle={toggle} />}
        </section>
      </div>
      <footer className="manager-footer">
        <span className="failover-footer-hint">{t('failover.managerFooterHint')}</span>
        <button type="button" className="collections-button primary" onClick={onClose}>{t('common:done')}</button>
      </footer>
    </Dialog>
  );
}

