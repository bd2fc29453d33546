// The search dialog a pad opens: the text comes from the on-screen keyboard,
// the scope from three buttons, and past searches are one press away.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { focusElement } from '../../spatial';
import { TextEntryModal } from './OnScreenKeyboard';

export type SearchScope = 'channels' | 'epg' | 'both';

export interface ControllerSearchOverlayProps {
  isOpen: boolean;
  initialScope: SearchScope;
  history: readonly string[];
  addToHistory(text: string): void;
  removeFromHistory(text: string): void;
  clearHistory(): void;
  onSearch(text: string, scope: SearchScope): void;
  onClose(): void;
}

const FOCUS_DELAY_MS = 80;

export function ControllerSearchOverlay(props: ControllerSearchOverlayProps) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [scope, setScope] = useState<SearchScope>(props.initialScope);
  const [typing, setTyping] = useState(false);
  const { isOpen, initialScope } = props;

  useEffect(() => {
    if (!isOpen) return;
    setScope(initialScope);
    setTyping(false);
    const timer = setTimeout(() => {
      const input = document.querySelector<HTMLElement>('.controller-search-input');
      if (input !== null) focusElement(input);
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isOpen, initialScope]);

  if (!isOpen) return null;

  const search = (query: string) => {
    const trimmed = query.trim();
    if (trimmed === '') return;
    props.addToHistory(trimmed);
    props.onSearch(trimmed, scope);
  };
  const scopes: [SearchScope, string][] = [
    ['channels', t('epg:scopeChannels')],
    ['epg', t('common:osk.scopeEpg')],
    ['both', t('epg:scopeBoth')],
  ];

  return (
    <div
      className="controller-search-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) props.onClose();
      }}
    >
      <div className="controller-search-modal" role="dialog" aria-modal="true" aria-label={t('epg:search')}>
        <div className="controller-search-header">
          <h3>{t('epg:search')}</h3>
          <button type="button" className="modal-close" title={t('common:close')} onClick={props.onClose}>
            ✕
          </button>
        </div>
        <button type="button" className={`controller-search-input${text !== '' ? ' has-value' : ''}`} onClick={() => setTyping(true)}>
          {text !== '' ? text : t('common:osk.searchPlaceholder')}
        </button>
        <div className="controller-search-scope">
          <span>{t('epg:searchIn')}</span>
          {scopes.map(([value, label]) => (
            <button type="button" key={value} className={scope === value ? 'active' : undefined} onClick={() => setScope(value)}>
              {label}
            </button>
          ))}
        </div>
        <button type="button" className="controller-search-go" onClick={() => search(text)}>
          {t('epg:search')}
        </button>
        {props.history.length > 0 && (
          <div className="controller-search-history">
            <div className="controller-search-history-header">
              <span>{t('common:osk.recentSearches')}</span>
              <button type="button" onClick={props.clearHistory}>
                {t('common:osk.clearAll')}
              </button>
            </div>
            {props.history.map((entry) => (
              <HistoryEntry key={entry} text={entry} onSearch={() => search(entry)} onRemove={() => props.removeFromHistory(entry)} />
            ))}
          </div>
        )}
      </div>
      {typing && (
        <TextEntryModal
          initialValue={text}
          title={t('common:osk.enterSearch')}
          onCommit={(value) => {
            setTyping(false);
            setText(value);
            search(value);
          }}
          onCancel={() => setTyping(false)}
        />
      )}
    </div>
  );
}

function HistoryEntry(props: { text: string; onSearch(): void; onRemove(): void }) {
  const { t } = useTranslation();
  const remove = (event: React.SyntheticEvent) => {
    // Removing an entry must not also search it.
    event.stopPropagation();
    event.preventDefault();
    props.onRemove();
  };
  return (
    <button type="button" className="controller-search-history-item" onClick={props.onSearch}>
      <span className="controller-search-history-icon" aria-hidden="true">
        🕒
      </span>
      <span className="controller-search-history-text">{props.text}</span>
      <span
        role="button"
        tabIndex={0}
        className="controller-search-history-remove"
        title={t('common:removeSearchFromHistory')}
        onClick={remove}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') remove(event);
        }}
      >
        ✕
      </span>
    </button>
  );
}
