// The search over every setting in the overlay's header. Results follow each
// keystroke; choosing one opens its tab (and sub-tab). A press outside the
// box, or Escape (handled by the overlay), clears the query.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import {
  groupSearchResults,
  highlightParts,
  searchSettings,
  type SettingsSearchEntry,
} from '../searchIndex';
import { SETTINGS_TAB_LABEL_KEYS } from './tabs';

interface Props {
  query: string;
  onQueryChange(query: string): void;
  onChoose(entry: SettingsSearchEntry): void;
  inputRef?: RefObject<HTMLInputElement | null>;
}

function Highlighted({ text, query }: { text: string; query: string }) {
  const parts = highlightParts(text, query);
  if (parts === null) return <>{text}</>;
  return (
    <>
      {parts[0]}
      <mark className="settings-search-highlight">{parts[1]}</mark>
      {parts[2]}
    </>
  );
}

// Up and Down walk the input and the results as one list.
function moveFocus(event: KeyboardEvent<HTMLElement>) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  const stops = [...event.currentTarget.querySelectorAll<HTMLElement>('.settings-search-input, .settings-search-item')];
  const at = stops.indexOf(document.activeElement as HTMLElement);
  if (at < 0 || stops.length < 2) return;
  event.preventDefault();
  const next = event.key === 'ArrowDown' ? Math.min(at + 1, stops.length - 1) : Math.max(at - 1, 0);
  stops[next].focus();
}

export function SettingsSearch({ query, onQueryChange, onChoose, inputRef }: Props) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const active = query.trim() !== '';
  const groups = active ? groupSearchResults(searchSettings(query)) : [];

  useEffect(() => {
    if (query === '') return undefined;
    const onPress = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) onQueryChange('');
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [query, onQueryChange]);

  const labelOf = (entry: SettingsSearchEntry) => (entry.labelKey ? t(entry.labelKey) : entry.label);

  return (
    <div className="settings-search" ref={box} onKeyDown={moveFocus}>
      <input
        ref={inputRef}
        type="search"
        className="settings-search-input"
        placeholder={t('settings:searchPlaceholder')}
        aria-label={t('settings:searchPlaceholder')}
        value={query}
        onChange={(event) => onQueryChange(event.target.value)}
      />
      {query !== '' && (
        <button
          type="button"
          className="settings-search-clear"
          aria-label={t('common:clearSearch')}
          title={t('common:clearSearch')}
          onClick={() => onQueryChange('')}
        >
          ✕
        </button>
      )}
      {active && (
        <div className="settings-search-results" role="region" aria-label={t('settings:searchPlaceholder')}>
          {groups.length === 0 && (
            <p className="settings-search-empty" role="status">
              {t('common:noResultsFound')}
            </p>
          )}
          {groups.map((group) => (
            <div key={group.tabId} className="settings-search-group">
              <div className="settings-search-group-label">{t(SETTINGS_TAB_LABEL_KEYS[group.tabId])}</div>
              {group.entries.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  className="settings-search-item"
                  data-id={entry.id}
                  onClick={() => onChoose(entry)}
                >
                  <span className="settings-search-item-label">
                    <Highlighted text={labelOf(entry)} query={query} />
                  </span>
                  {entry.section && <span className="settings-search-item-section">{entry.section}</span>}
                  {entry.description && <span className="settings-search-item-desc">{entry.description}</span>}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
