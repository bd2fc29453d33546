// The title-bar search's remembered searches, under the box while it has the
// focus: pick one to search again, "✕" to forget one, or clear them all.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import './widgets.css';

interface Props {
  inputRef: RefObject<HTMLInputElement | null>;
  open: boolean;
  history: readonly string[];
  onPick(text: string): void;
  onRemove(text: string): void;
  onClear(): void;
  onClose(): void;
}

export function SearchHistoryDropdown({ inputRef, open, history, onPick, onRemove, onClear, onClose }: Props) {
  const { t } = useTranslation();
  const list = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number; width: number } | null>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const shown = open && history.length > 0;

  useEffect(() => {
    if (!shown) return;
    const box = inputRef.current?.getBoundingClientRect();
    if (box !== undefined) setPlace({ left: box.left, top: box.bottom + 4, width: box.width });
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (list.current?.contains(target) || inputRef.current?.contains(target)) return;
      close.current();
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [shown, inputRef]);

  if (!shown) return null;
  return (
    <div
      ref={list}
      className="search-history"
      role="listbox"
      aria-label={t('common:searchPlaceholder')}
      style={place === null ? undefined : { left: place.left, top: place.top, minWidth: place.width }}
    >
      {history.map((entry) => (
        <div key={entry} className="search-history-row">
          <button type="button" role="option" aria-selected="false" className="search-history-entry" onClick={() => onPick(entry)}>
            <span className="search-history-clock" aria-hidden="true">
              🕘
            </span>
            <span className="search-history-text">{entry}</span>
          </button>
          <button
            type="button"
            className="search-history-remove"
            title={t('common:removeSearchFromHistory')}
            aria-label={`${t('common:removeSearchFromHistory')} ${entry}`}
            onClick={() => onRemove(entry)}
          >
            ✕
          </button>
        </div>
      ))}
      <button type="button" className="search-history-clear" onClick={onClear}>
        {t('common:clearSearchHistory')}
      </button>
    </div>
  );
}
