// The sub-tab list of a settings tab: one button per sub-tab, the arrows
// moving between them as in any tab list (Tab reaches each of them too).
import { useEffect, useState } from 'react';
interface SettingsSubTabsProps<T extends string> {
  tabs: readonly T[];
  active: NoInfer<T>;
  labels: Readonly<Record<NoInfer<T>, string>>;
  /** Names the list for assistive technology. */
  label: string;
  /** Prefix of the buttons' ids, which the panel's aria-labelledby names. */
  idPrefix: string;
  panelId: string;
  onChange(tab: NoInfer<T>): void;
}

export function subTabId(idPrefix: string, tab: string): string {
  return `${idPrefix}-tab-${tab}`;
}

export function SettingsSubTabs<T extends string>({ tabs, active, labels, label, idPrefix, panelId, onChange }: SettingsSubTabsProps<T>) {
  return (
    <div
      className="settings-subtabs"
      role="tablist"
      aria-label={label}
      onKeyDown={(event) => {
        const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
        if (step === 0) return;
        event.preventDefault();
        const next = tabs[(tabs.indexOf(active) + step + tabs.length) % tabs.length];
        onChange(next);
        document.getElementById(subTabId(idPrefix, next))?.focus();
      }}
    >
      {tabs.map((id) => (
        <button
          key={id}
          type="button"
          role="tab"
          id={subTabId(idPrefix, id)}
          data-sub-tab={id}
          aria-selected={active === id}
          aria-controls={panelId}
          tabIndex={active === id ? 0 : -1}
          className={`settings-subtab${active === id ? ' active' : ''}`}
          onClick={() => onChange(id)}
        >
          {labels[id]}
        </button>
      ))}
    </div>
  );
}

/**
 * The shown sub-tab of a tab whose screen the overlay may point at one of
 * them (a search result): the first drawing already shows it, and a later ask
 * moves there and is reported as taken.
 */
export function usePendingSubTab<T extends string>(tabs: readonly T[], fallback: NoInfer<T>, pendingSubTab: string | null, onSubTabShown: () => void) {
  const isSubTab = (value: unknown): value is T => (tabs as readonly unknown[]).includes(value);
  const [subTab, setSubTab] = useState<T>(() => (isSubTab(pendingSubTab) ? pendingSubTab : fallback));
  useEffect(() => {
    if (!(tabs as readonly unknown[]).includes(pendingSubTab)) return;
    setSubTab(pendingSubTab as T);
    onSubTabShown();
  }, [tabs, pendingSubTab, onSubTabShown]);
  return [subTab, setSubTab] as const;
}
