// The sources and categories panels of a league's search scope, shared by the
// auto-link settings and the stream search settings. An empty choice means
// every enabled source or category.
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { groupBySource, isSportsCategory, visibleCategories, type ScopeCategory, type ScopeSource } from './scopeChoices';

export interface SourcesPanelProps {
  sources: readonly ScopeSource[];
  chosen: readonly string[];
  onChange(ids: string[]): void;
}

export function SourcesPanel({ sources, chosen, onChange }: SourcesPanelProps) {
  const { t } = useTranslation();
  const toggle = (id: string) => {
    const current = chosen.length === 0 ? sources.map((s) => s.id) : [...chosen];
    const next = current.includes(id) ? current.filter((x) => x !== id) : [...current, id];
    onChange(next.length === sources.length ? [] : next);
  };
  return (
    <div className="als-panel">
      <div className="als-row">
        <button type="button" className="tcs-button" disabled={chosen.length === 0} onClick={() => onChange([])}>
          {t('sports:allSources')}
        </button>
        <span className="tcs-muted">
          {chosen.length === 0
            ? t('sports:searchingAllSources', { count: sources.length })
            : t('sports:sourcesSelected', { selected: chosen.length, total: sources.length })}
        </span>
      </div>
      <ul className="als-list">
        {sources.map((source) => (
          <li key={source.id}>
            <label className="als-check">
              <input type="checkbox" checked={chosen.length === 0 || chosen.includes(source.id)} onChange={() => toggle(source.id)} />
              {source.name}
            </label>
          </li>
        ))}
      </ul>
    </div>
  );
}

function GroupBox({ state, onChange, label }: { state: 'all' | 'some' | 'none'; onChange(): void; label: string }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current !== null) box.current.indeterminate = state === 'some';
  }, [state]);
  return <input ref={box} type="checkbox" aria-label={label} checked={state === 'all'} onChange={onChange} />;
}

export interface CategoriesPanelProps {
  sources: readonly ScopeSource[];
  categories: readonly ScopeCategory[];
  sourceIds: readonly string[];
  chosen: readonly string[];
  onChange(ids: string[]): void;
}

export function CategoriesPanel({ sources, categories, sourceIds, chosen, onChange }: CategoriesPanelProps) {
  const { t } = useTranslation();
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<Set<string>>(new Set());
  const inScope = visibleCategories(categories, sourceIds, '');
  const shown = visibleCategories(categories, sourceIds, search);
  const groups = groupBySource(shown, sources, t('sports:other'));
  const chosenSet = new Set(chosen);
  const add = (ids: readonly string[]) => onChange([...new Set([...chosen, ...ids])]);
  const remove = (ids: readonly string[]) => onChange(chosen.filter((id) => !ids.includes(id)));
  const searching = search.trim() !== '';
  const usedSources = new Set(inScope.map((c) => c.sourceId));
  return (
    <div className="als-panel">
      <input className="tcs-search" type="search" value={search} placeholder={t('sports:searchCategories')} aria-label={t('sports:searchCategories')} onChange={(e) => setSearch(e.target.value)} />
      <div className="als-row">
        {searching && shown.length > 0 ? (
          <>
            <button type="button" className="tcs-button" onClick={() => add(shown.map((c) => c.id))}>
              ✓ {t('sports:selectMatching', { count: shown.length })}
            </button>
            <button type="button" className="tcs-button" onClick={() => remove(shown.map((c) => c.id))}>
              ✕ {t('sports:deselectMatching')}
            </button>
          </>
        ) : (
          <>
            <button type="button" className="tcs-button" disabled={chosen.length === 0} onClick={() => onChange([])}>
              {t('sports:allCategories')}
            </button>
            <button type="button" className="tcs-button" onClick={() => onChange(inScope.filter((c) => isSportsCategory(c.name)).map((c) => c.id))}>
              ⚡ {t('sports:sportsOnly')}
            </button>
            {chosen.length > 0 && (
              <button type="button" className="tcs-button" onClick={() => onChange([])}>
                {t('sports:clearCount', { count: chosen.length })}
              </button>
            )}
          </>
        )}
        <button type="button" className="tcs-button" onClick={() => setOpen(new Set(groups.map((g) => g.id)))}>
          {t('sports:expandAll')}
        </button>
        <button type="button" className="tcs-button" onClick={() => setOpen(new Set())}>
          {t('sports:collapseAll')}
        </button>
      </div>
      {searching && shown.length === 0 && <p className="tcs-muted">{t('sports:noCategoriesMatching', { query: search.trim() })}</p>}
      <ul className="als-groups">
        {groups.map((group) => {
          const ids = group.categories.map((c) => c.id);
          const picked = ids.filter((id) => chosenSet.has(id)).length;
          const state = picked === 0 ? 'none' : picked === ids.length ? 'all' : 'some';
          const expanded = searching || open.has(group.id);
          return (
            <li key={group.id} className="als-group">
              <div className="als-group-head">
                <GroupBox state={state} label={group.name} onChange={() => (state === 'all' ? remove(ids) : add(ids))} />
                <button
                  type="button"
                  className="als-group-name"
                  aria-expanded={expanded}
                  onClick={() => setOpen((s) => {
                    const next = new Set(s);
                    if (next.has(group.id)) next.delete(group.id);
                    else next.add(group.id);
                    return next;
                  })}
                >
                  {group.name} <span className="tcs-count">{ids.length}</span>
                </button>
                <span className="tcs-muted">
                  {picked > 0 ? t('sports:selectedOutOf', { selected: picked, total: ids.length }) : t('sports:categoryCount', { count: ids.length })}
                </span>
              </div>
              {expanded && (
                <ul className="als-list">
                  {group.categories.map((category) => (
                    <li key={category.id}>
                      <label className="als-check">
                        <input
                          type="checkbox"
                          checked={chosenSet.has(category.id)}
                          onChange={() => (chosenSet.has(category.id) ? remove([category.id]) : add([category.id]))}
                        />
                        {category.name}
                        {category.channelCount > 0 && <span className="tcs-muted">{t('sports:channelCountShort', { count: category.channelCount })}</span>}
                      </label>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          );
        })}
      </ul>
      <p className="als-count tcs-muted">
        {chosen.length === 0
          ? t('sports:searchingAllCategories', { count: inScope.length })
          : t('sports:categoriesSelected', { count: chosen.length })}{' '}
        · {t('sports:categoriesInSources', { categories: inScope.length, sources: usedSources.size })}
      </p>
    </div>
  );
}

export interface ScopeFooterProps {
  resetDisabled?: boolean;
  onReset(): void;
  onCancel(): void;
  onSave(): void;
  /** The last, main button, after Save. */
  children?: ReactNode;
  /** Save is the main button when nothing follows it. */
  saveDisabled?: boolean;
}

/** "Reset to Defaults" on the left; Cancel, Save and the dialog's own last button on the right. */
export function ScopeFooter({ resetDisabled, onReset, onCancel, onSave, children, saveDisabled }: ScopeFooterProps) {
  const { t } = useTranslation();
  return (
    <div className="tcs-footer">
      <button type="button" className="tcs-button als-reset" disabled={resetDisabled} onClick={onReset}>
        {t('common:resetToDefaults')}
      </button>
      <button type="button" className="tcs-button" onClick={onCancel}>
        {t('common:cancel')}
      </button>
      <button type="button" className={children === undefined ? 'tcs-button tcs-button-primary' : 'tcs-button'} disabled={saveDisabled} onClick={onSave}>
        {t('common:save')}
      </button>
      {children}
    </div>
  );
}
