// A multi-select of the probe manager (playlists, categories): a button that
// names the choice, opening a list with a name filter, "All", "Clear",
// "Select All" and "Done". One list is open at a time; a press outside closes it.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

export interface PickerItem {
  id: string;
  name: string;
  count?: number | null;
}

interface Props {
  label: string;
  buttonText: string;
  searchPlaceholder: string;
  items: readonly PickerItem[];
  selected: readonly string[];
  onChange(ids: string[]): void;
  open: boolean;
  onOpenChange(open: boolean): void;
  disabled: boolean;
}

export function ProbePicker({ label, buttonText, searchPlaceholder, items, selected, onChange, open, onOpenChange, disabled }: Props) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState('');
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      if (box.current !== null && !box.current.contains(event.target as Node)) onOpenChange(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open, onOpenChange]);
  const needle = filter.trim().toLowerCase();
  const shown = needle === '' ? items : items.filter((item) => item.name.toLowerCase().includes(needle));
  const chosen = new Set(selected);
  const toggle = (id: string) => onChange(chosen.has(id) ? selected.filter((s) => s !== id) : [...selected, id]);
  return (
    <div className="cpm-picker" ref={box}>
      <span className="cpm-label">{label}</span>
      <button
        type="button"
        className="cpm-picker-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => onOpenChange(!open)}
      >
        {buttonText}
      </button>
      {open && !disabled && (
        <div className="cpm-popover" role="group" aria-label={label}>
          <input
            className="cpm-input"
            type="search"
            placeholder={searchPlaceholder}
            aria-label={searchPlaceholder}
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
            autoFocus
          />
          <div className="cpm-popover-actions">
            <button type="button" onClick={() => onChange([])}>{t('probe:all')}</button>
            <button type="button" onClick={() => onChange([])}>{t('probe:clear')}</button>
            <button type="button" onClick={() => onChange([...new Set([...selected, ...shown.map((item) => item.id)])])}>
              {t('probe:selectAll')}
            </button>
          </div>
          <ul className="cpm-popover-list">
            {shown.map((item) => (
              <li key={item.id}>
                <label>
                  <input type="checkbox" checked={chosen.has(item.id)} onChange={() => toggle(item.id)} />
                  <span>{item.name}</span>
                  {typeof item.count === 'number' && <span className="cpm-muted"> ({item.count})</span>}
                </label>
              </li>
            ))}
          </ul>
          <button type="button" className="cpm-btn cpm-btn-primary" onClick={() => onOpenChange(false)}>
            {t('probe:done')}
          </button>
        </div>
      )}
    </div>
  );
}
