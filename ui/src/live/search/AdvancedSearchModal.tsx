// The advanced search: a query, where to look (channels, the guide or both)
// and which sources and categories to look in.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { useUIStore } from '../../common/uiStore';
import { loadSearchOwners, type SearchCategory, type SearchOwner } from './advancedSearchData';
import { MIN_QUERY_LENGTH } from './searchScope';
import { enabledSearchSources } from './useSearch';
import '../collections/collections.css';
import './advancedSearch.css';

export type SearchScopeChoice = 'channels' | 'epg' | 'both';

export interface AdvancedSearchConfig {
  query: string;
  scope: SearchScopeChoice;
  sourceIds: string[];
  categoryIds: string[];
  useForRegular: boolean;
}

export interface AdvancedSearchModalProps {
  isOpen: boolean;
  initialConfig: AdvancedSearchConfig;
  onSearch(config: AdvancedSearchConfig): void;
  onClose(): void;
}

function Checkbox({ checked, partial = false, label, onChange }: { checked: boolean; partial?: boolean; label: string; onChange(): void }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current !== null) box.current.indeterminate = partial;
  }, [partial]);
  return <input ref={box} type="checkbox" checked={checked} aria-label={label} aria-checked={partial ? 'mixed' : checked} onChange={onChange} />;
}

export function AdvancedSearchModal({ isOpen, initialConfig, onSearch, onClose }: AdvancedSearchModalProps) {
  if (!isOpen) return null;
  return <AdvancedSearchContent initialConfig={initialConfig} onSearch={onSearch} onClose={onClose} />;
}

function AdvancedSearchContent({ initialConfig, onSearch, onClose }: Omit<AdvancedSearchModalProps, 'isOpen'>) {
  const { t } = useTranslation();
  const categorySortOrder = useUIStore((s) => s.categorySortOrder);
  const [query, setQuery] = useState(initialConfig.query);
  const [scope, setScope] = useState<SearchScopeChoice>(initialConfig.scope);
  const [sources, setSources] = useState(new Set(initialConfig.sourceIds));
  const [categories, setCategories] = useState(new Set(initialConfig.categoryIds));
  const [useForRegular, setUseForRegular] = useState(initialConfig.useForRegular);
  const [owners, setOwners] = useState<SearchOwner[] | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [collapsedFolders, setCollapsedFolders] = useState<Set<string>>(new Set());

  useEffect(() => {
    setQuery(initialConfig.query);
    setScope(initialConfig.scope);
    setSources(new Set(initialConfig.sourceIds));
    setCategories(new Set(initialConfig.categoryIds));
    setUseForRegular(initialConfig.useForRegular);
  }, [initialConfig]);

  useEffect(() => {
    let live = true;
    void (async () => {
      const list = await loadSearchOwners(await enabledSearchSources(), categorySortOrder);
      if (!live) return;
      setOwners(list);
      const chosen = new Set(initialConfig.categoryIds);
      setExpanded(new Set(list.filter((o) => o.categories.some((c) => chosen.has(c.id))).map((o) => o.id)));
    })().catch(() => live && setOwners([]));
    return () => {
      live = false;
    };
  }, [categorySortOrder]);

  const trimmed = query.trim();
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (trimmed.length < MIN_QUERY_LENGTH) return;
    onSearch({ query: trimmed, scope, sourceIds: [...sources], categoryIds: [...categories], useForRegular });
  };

  const withSet = (set: Set<string>, ids: readonly string[], on: boolean) => {
    const next = new Set(set);
    for (const id of ids) {
      if (on) next.add(id);
      else next.delete(id);
    }
    return next;
  };

  const toggleOwner = (owner: SearchOwner) => {
    if (sources.has(owner.id)) {
      setSources(withSet(sources, [owner.id], false));
      setCategories(withSet(categories, owner.categories.map((c) => c.id), false));
    } else {
      setSources(withSet(sources, [owner.id], true));
    }
  };

  const toggleCategory = (owner: SearchOwner, category: SearchCategory) => {
    setCategories(withSet(categories, [category.id], !categories.has(category.id)));
    setSources(withSet(sources, [owner.id], true));
  };

  const toggleFolder = (owner: SearchOwner, members: readonly SearchCategory[]) => {
    const ids = members.map((c) => c.id);
    const all = ids.length > 0 && ids.every((id) => categories.has(id));
    setCategories(withSet(categories, ids, !all));
    if (!all) setSources(withSet(sources, [owner.id], true));
  };

  const categoryRow = (owner: SearchOwner, category: SearchCategory) => (
    <li key={category.id} className="advanced-search-category">
      <label>
        <Checkbox checked={categories.has(category.id)} label={category.name} onChange={() => toggleCategory(owner, category)} />
        <span className="collections-name">{category.name}</span>
        <span className="collections-count">{category.count}</span>
      </label>
    </li>
  );

  const ownerBlock = (owner: SearchOwner) => {
    const chosen = owner.categories.filter((c) => categories.has(c.id)).length;
    const total = owner.categories.length;
    const open = expanded.has(owner.id);
    const folderIds = new Set(owner.folders.map((f) => f.id));
    const loose = owner.categories.filter((c) => c.folderId === null || !folderIds.has(c.folderId));
    return (
      <li key={owner.id} className="advanced-search-owner">
        <div className="advanced-search-owner-head">
          <Checkbox
            checked={sources.has(owner.id)}
            partial={chosen > 0 && chosen < total}
            label={owner.name}
            onChange={() => toggleOwner(owner)}
          />
          <button type="button" className="collections-tree-toggle" aria-expanded={open}
            onClick={() => setExpanded(withSet(expanded, [owner.id], !open))}>
            <span aria-hidden="true">{open ? '▾' : '▸'}</span> {owner.isPlaylist ? '📋' : '📡'} {owner.name}
          </button>
          <span className="collections-count">{chosen > 0 ? `${chosen}/${total}` : total}</span>
        </div>
        {open && (
          <ul className="advanced-search-categories">
            {owner.folders.map((folder) => {
              const members = owner.categories.filter((c) => c.folderId === folder.id);
              const all = members.length > 0 && members.every((c) => categories.has(c.id));
              const folded = collapsedFolders.has(folder.id);
              return (
                <li key={folder.id} className="advanced-search-folder">
                  <div className="advanced-search-owner-head">
                    <Checkbox checked={all} partial={!all && members.some((c) => categories.has(c.id))} label={folder.name}
                      onChange={() => toggleFolder(owner, members)} />
                    <button type="button" className="collections-tree-toggle" aria-expanded={!folded}
                      onClick={() => setCollapsedFolders(withSet(collapsedFolders, [folder.id], !folded))}>
                      <span aria-hidden="true">{folded ? '▸' : '▾'}</span> 📁 {folder.name}
                    </button>
                  </div>
                  {!folded && <ul>{members.map((c) => categoryRow(owner, c))}</ul>}
                </li>
              );
            })}
            {loose.map((c) => categoryRow(owner, c))}
          </ul>
        )}
      </li>
    );
  };

  const scopes: [SearchScopeChoice, string][] = [['channels', t('epg:scopeChannels')], ['epg', t('epg:scopeEpg')], ['both', t('epg:scopeBoth')]];
  return (
    <Dialog title={t('epg:advancedSearch')} onClose={onClose} className="advanced-search-dialog" backdrop>
      <form className="advanced-search-body" onSubmit={submit}>
        <label className="advanced-search-field">
          <span>{t('epg:searchTerm')}</span>
          <input className="collections-input" autoFocus value={query} placeholder={t('epg:searchTermPlaceholder')}
            onChange={(event) => setQuery(event.target.value)} />
        </label>
        <div className="advanced-search-field">
          <span>{t('epg:searchIn')}</span>
          <div className="collections-tabs" role="radiogroup" aria-label={t('epg:searchIn')}>
            {scopes.map(([id, label]) => (
              <button key={id} type="button" role="radio" aria-checked={scope === id} className={scope === id ? 'collections-tab active' : 'collections-tab'}
                onClick={() => setScope(id)}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <div className="advanced-search-field">
          <div className="collections-pane-head">
            <span>{t('epg:sourcesAndCategories')}</span>
            <button type="button" className="collections-button" onClick={() => {
              setSources(new Set((owners ?? []).map((o) => o.id)));
              setCategories(new Set((owners ?? []).flatMap((o) => o.categories.map((c) => c.id))));
            }}>
              {t('common:selectAll')}
            </button>
            <button type="button" className="collections-button" onClick={() => {
              setSources(new Set());
              setCategories(new Set());
            }}>
              {t('epg:clear')}
            </button>
          </div>
          <div className="advanced-search-owners">
            {owners === null ? (
              <p className="collections-empty">{t('epg:loadingSources')}</p>
            ) : owners.length === 0 ? (
              <p className="collections-empty">{t('epg:noEnabledSources')}</p>
            ) : (
              <ul>{owners.map(ownerBlock)}</ul>
            )}
          </div>
        </div>
        <label className="collections-check">
          <input type="checkbox" checked={useForRegular} onChange={(event) => setUseForRegular(event.target.checked)} />
          {t('epg:useForRegularSearch')}
        </label>
        <div className="collections-actions">
          <button type="button" className="collections-button" onClick={onClose}>
            {t('common:cancel')}
          </button>
          <button type="submit" className="collections-button primary" disabled={trimmed.length < MIN_QUERY_LENGTH}>
            {t('epg:search')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
