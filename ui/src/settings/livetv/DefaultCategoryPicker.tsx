// The list the default category is chosen from: the fixed entries, the custom
// groups, then each source with its categories (collapsed unless searching).
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { matchesSearch } from '../../data/searchTerms';
import {
  categoryMatches,
  FIXED_LABEL_KEYS,
  fixedChoiceIds,
  isCurrentChoice,
  LAST_OPENED,
  type FixedChoices,
  type PickerGroup,
  type PickerSource,
} from './defaultCategory';

export interface DefaultCategoryPickerProps {
  isOpen: boolean;
  current: unknown;
  sources: readonly PickerSource[];
  groups: readonly PickerGroup[];
  sourceNames: Readonly<Record<string, string>>;
  choices: FixedChoices;
  onClose(): void;
  onSelect(id: string): void;
}

export function DefaultCategoryPicker({ isOpen, current, sources, groups, sourceNames, choices, onClose, onSelect }: DefaultCategoryPickerProps) {
  const { t } = useTranslation();
  const ids = useId();
  const [query, setQuery] = useState('');
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  // Each opening starts from the whole list.
  useEffect(() => {
    if (!isOpen) return;
    setQuery('');
    setExpanded(new Set());
  }, [isOpen]);
  if (!isOpen) return null;

  const searching = query.trim() !== '';
  const choose = (id: string) => {
    onSelect(id);
    onClose();
  };
  const entry = (id: string, label: string, note?: string, count?: number) => (
    <li key={id}>
      <button type="button" className={`livetv-picker-entry${isCurrentChoice(current, id) ? ' is-current' : ''}`} aria-current={isCurrentChoice(current, id) || undefined} onClick={() => choose(id)}>
        <span className="livetv-picker-name">{label}</span>
        {note !== undefined && <small className="playback-hint">{note}</small>}
        {count !== undefined && <span className="playback-value">{count}</span>}
        {isCurrentChoice(current, id) && <span className="livetv-picker-check">✓</span>}
      </button>
    </li>
  );

  const fixed = fixedChoiceIds(choices).filter((id) => matchesSearch(t(FIXED_LABEL_KEYS[id]), query));
  const shownGroups = groups.filter((group) => matchesSearch(group.name, query));
  const shownSources = sources
    .map((source) => ({ source, categories: searching ? source.categories.filter((category) => categoryMatches(category, query)) : source.categories }))
    .filter(({ categories }) => !searching || categories.length > 0);
  const nothing = fixed.length === 0 && shownGroups.length === 0 && shownSources.length === 0;

  return (
    <Dialog title={t('settings:livetv.channels.defaultCategory')} onClose={onClose} className="livetv-picker" backdrop>
      <input
        className="livetv-picker-search"
        type="search"
        value={query}
        placeholder={t('settings:livetv.channels.searchCategories')}
        aria-label={t('settings:livetv.channels.searchCategories')}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="livetv-picker-list">
        {nothing && <p className="playback-note">{t('settings:livetv.channels.noCategoriesFound')}</p>}
        {fixed.length > 0 && (
          <ul className="livetv-picker-group">
            {fixed.map((id) => entry(id, t(FIXED_LABEL_KEYS[id]), id === LAST_OPENED ? t('settings:livetv.channels.lastOpenedCategorySub') : undefined))}
          </ul>
        )}
        {shownGroups.length > 0 && (
          <section aria-labelledby={`${ids}-groups`}>
            <h5 className="livetv-picker-heading" id={`${ids}-groups`}>
              {t('settings:livetv.channels.customGroups')}
            </h5>
            <ul className="livetv-picker-group">{shownGroups.map((group) => entry(group.id, group.name))}</ul>
          </section>
        )}
        {shownSources.map(({ source, categories }) => {
          const open = searching || expanded.has(source.id);
          return (
            <section key={source.id}>
              <button
                type="button"
                className="livetv-picker-heading livetv-picker-source"
                aria-expanded={open}
                onClick={() =>
                  setExpanded((was) => {
                    const next = new Set(was);
                    if (next.has(source.id)) next.delete(source.id);
                    else next.add(source.id);
                    return next;
                  })
                }
              >
                <span aria-hidden="true">{open ? '▾' : '▸'}</span> {sourceNames[source.id] || source.id}
              </button>
              {open && <ul className="livetv-picker-group">{categories.map((category) => entry(category.id, category.alias || category.name, undefined, category.count))}</ul>}
            </section>
          );
        })}
      </div>
    </Dialog>
  );
}
