// The group lists of the channel menu: the custom groups or the failover
// groups, sorted by name and narrowed by a search, one add at a time; the
// failover list can also create a group for the channel.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

export interface NamedGroup {
  id: string;
  name: string;
}

export interface GroupPickerProps {
  load(): Promise<NamedGroup[]>;
  emptyText: string;
  onChoose(group: NamedGroup): Promise<void>;
  onBack(): void;
  /** Creates a group of the typed name and adds the channel to it. */
  onCreate?: (name: string) => Promise<void>;
  onListed?: () => void;
  /** Escape in the empty search field. */
  onClose(): void;
}

export function GroupPicker({ load, emptyText, onChoose, onBack, onCreate, onListed, onClose }: GroupPickerProps) {
  const { t } = useTranslation();
  const [groups, setGroups] = useState<NamedGroup[] | null>(null);
  const [query, setQuery] = useState('');
  const [adding, setAdding] = useState<string | null>(null);
  const [naming, setNaming] = useState<string | null>(null);
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    let gone = false;
    load().then(
      (found) => !gone && setGroups([...found].sort((a, b) => a.name.localeCompare(b.name))),
      () => !gone && setGroups([]),
    );
    return () => {
      gone = true;
    };
  }, [load]);
  useEffect(() => onListed?.(), [groups, naming, onListed]);
  useEffect(() => {
    if (naming === null) return;
    const timer = setTimeout(() => nameField.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [naming === null]);

  const needle = query.trim().toLowerCase();
  const shown = (groups ?? []).filter((group) => group.name.toLowerCase().includes(needle));
  const choose = async (group: NamedGroup) => {
    if (adding !== null) return;
    setAdding(group.id);
    try {
      await onChoose(group);
    } finally {
      setAdding(null);
    }
  };
  const create = async () => {
    const name = (naming ?? '').trim();
    if (name === '' || onCreate === undefined || adding !== null) return;
    setAdding('new');
    try {
      await onCreate(name);
    } finally {
      setAdding(null);
    }
  };
  return (
    <div className="channel-menu-groups">
      <input
        className="channel-menu-input"
        type="search"
        placeholder={t('common:contextMenu.searchGroupsPlaceholder')}
        aria-label={t('common:contextMenu.searchGroupsPlaceholder')}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          if (query === '') onClose();
          else setQuery('');
        }}
        data-own-escape="true"
      />
      {groups !== null && shown.length === 0 && (
        <div className="sidebar-context-menu-empty">{groups.length === 0 ? emptyText : t('common:contextMenu.noMatchingGroups')}</div>
      )}
      {shown.map((group) => (
        <button
          key={group.id}
          type="button"
          role="menuitem"
          className={['sidebar-context-menu-item', adding === group.id ? 'busy' : ''].filter(Boolean).join(' ')}
          disabled={adding !== null}
          onClick={() => void choose(group)}
        >
          <span className="sidebar-context-menu-label">{group.name}</span>
        </button>
      ))}
      {onCreate !== undefined && naming === null && (
        <button type="button" role="menuitem" className="sidebar-context-menu-item" onClick={() => setNaming('')}>
          <span className="sidebar-context-menu-icon" aria-hidden="true">＋</span>
          <span className="sidebar-context-menu-label">{t('common:contextMenu.createNewFailoverGroup')}</span>
        </button>
      )}
      {naming !== null && (
        <input
          ref={nameField}
          className="channel-menu-input"
          placeholder={t('common:contextMenu.groupNamePlaceholder')}
          aria-label={t('common:contextMenu.groupNamePlaceholder')}
          value={naming}
          disabled={adding !== null}
          onChange={(event) => setNaming(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') void create();
            if (event.key === 'Escape') setNaming(null);
          }}
          data-own-escape="true"
        />
      )}
      <div className="channel-menu-separator" role="separator" />
      <button type="button" role="menuitem" className="sidebar-context-menu-item" onClick={onBack}>
        <span className="sidebar-context-menu-icon" aria-hidden="true">←</span>
        <span className="sidebar-context-menu-label">{t('common:contextMenu.back')}</span>
      </button>
    </div>
  );
}
