// The tab list of the settings overlay. Every tab is a button reached by Tab;
// the arrow keys, Home and End move between them as in any list.
import type { KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { SETTINGS_TAB_LABEL_KEYS, SETTINGS_TABS, type SettingsTabId } from './tabs';

interface Props {
  activeTab: string;
  onTabChange(tab: SettingsTabId): void;
}

const STEPS: Record<string, (index: number, count: number) => number> = {
  ArrowDown: (i, n) => (i + 1) % n,
  ArrowUp: (i, n) => (i - 1 + n) % n,
  Home: () => 0,
  End: (_i, n) => n - 1,
};

function moveFocus(event: KeyboardEvent<HTMLElement>) {
  const step = STEPS[event.key];
  if (step === undefined) return;
  const buttons = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('.settings-nav-item')];
  const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
  if (at < 0) return;
  event.preventDefault();
  buttons[step(at, buttons.length)]?.focus();
}

export function SettingsSidebar({ activeTab, onTabChange }: Props) {
  const { t } = useTranslation();
  return (
    <nav className="settings-sidebar" aria-label={t('settings:title')}>
      <div className="settings-nav" onKeyDown={moveFocus}>
        {SETTINGS_TABS.map((tab) => (
          <button
            key={tab}
            type="button"
            className={`settings-nav-item${tab === activeTab ? ' active' : ''}`}
            data-key={tab}
            aria-current={tab === activeTab ? 'page' : undefined}
            onClick={() => onTabChange(tab)}
          >
            {t(SETTINGS_TAB_LABEL_KEYS[tab])}
          </button>
        ))}
      </div>
    </nav>
  );
}
