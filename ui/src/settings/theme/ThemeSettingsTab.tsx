// Settings > Theme: the preset themes as a grid of tiles, and the custom
// theme's editor. The custom sub-tab is open first while the custom theme is
// the active one.
import { useId, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { DEFAULT_THEME } from '../../common/settings/defaults';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { PRESET_THEMES, presetTheme } from '../../theme/presets';
import { SettingsSubTabs, subTabId } from '../panel/SettingsSubTabs';
import { CustomThemePanel } from './CustomThemePanel';
import { chooseTheme, startCustomTheme } from './themeActions';
import { customThemeSwatch, oledChoiceShown, tileAfterKey } from './themeRules';
import './themeTab.css';

const SUB_TABS = ['preset', 'custom'] as const;
type SubTab = (typeof SUB_TABS)[number];

export function ThemeSettingsTab({ modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const ids = useId();
  const theme = useSettingsStore((s) => (typeof s.theme === 'string' && s.theme !== '' ? s.theme : DEFAULT_THEME));
  const [subTab, setSubTab] = useState<SubTab>(() => (theme === 'custom' ? 'custom' : 'preset'));
  const labels: Record<SubTab, string> = {
    preset: `🎨 ${t('settings:theme.presetThemes')}`,
    custom: `🛠️ ${t('settings:theme.customTheme')}`,
  };

  const startCustomizing = () => {
    startCustomTheme();
    setSubTab('custom');
  };

  return (
    <section className="settings-tab-panel theme-tab" data-tab="theme" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:tabs.theme')}
      </h3>
      <SettingsSubTabs
        tabs={SUB_TABS}
        active={subTab}
        labels={labels}
        label={t('settings:tabs.theme')}
        idPrefix={ids}
        panelId={`${ids}-panel`}
        onChange={setSubTab}
      />
      <div id={`${ids}-panel`} role="tabpanel" aria-labelledby={subTabId(ids, subTab)} className="theme-tab-panel">
        {subTab === 'preset' ? (
          <PresetThemes theme={theme} onCustomize={startCustomizing} />
        ) : (
          <CustomThemePanel active={theme === 'custom'} onStart={startCustomizing} modal={modal} />
        )}
      </div>
    </section>
  );
}

interface PresetThemesProps {
  theme: string;
  onCustomize(): void;
}

function PresetThemes({ theme, onCustomize }: PresetThemesProps) {
  const { t } = useTranslation();
  const oledBlack = useSettingsStore((s) => s.oledBlack === true);
  const setOledBlack = useSettingsStore((s) => s.setOledBlack);
  const version = useSettingsStore((s) => s.modernUiEnabled);
  const active = presetTheme(theme);
  const customSwatch = useSettingsStore((s) => customThemeSwatch(s.customThemeConfig));

  return (
    <div className="theme-presets">
      <div className="theme-presets-head">
        <h4 className="theme-heading">{t('settings:theme.selectTheme')}</h4>
        {theme !== 'custom' && active !== undefined && (
          <button type="button" className="modal-btn theme-customize-btn" onClick={onCustomize}>
            {`🎨 ${t('settings:theme.customizeQuote', { name: active.name })}`}
          </button>
        )}
      </div>
      <p className="theme-text">{t('settings:theme.selectThemeSub')}</p>
      {oledChoiceShown(version, theme) && (
        <label className="theme-oled-choice">
          <input type="checkbox" checked={oledBlack} onChange={(event) => setOledBlack(event.target.checked)} />
          <span className="theme-oled-text">
            <span className="theme-field-label">{t('settings:theme.oledBlack')}</span>
            <small className="theme-hint">{t('settings:theme.oledBlackSub', { theme: active?.name ?? theme })}</small>
          </span>
        </label>
      )}
      <div
        className="theme-grid"
        role="radiogroup"
        aria-label={t('settings:theme.selectTheme')}
        onKeyDown={(event) => moveAmongTiles(event.currentTarget, event)}
      >
        <ThemeTile
          id="custom"
          name={t('settings:theme.customThemeGrid')}
          description={t('settings:theme.customThemeGridSub')}
          swatch={customSwatch}
          selected={theme === 'custom'}
          focusable={theme === 'custom' || active === undefined}
          mark="⚙"
        />
        {PRESET_THEMES.map((preset) => (
          <ThemeTile
            key={preset.id}
            id={preset.id}
            name={preset.name}
            description={preset.description}
            swatch={preset.preview}
            selected={theme === preset.id}
            focusable={theme === preset.id}
            highlighted={preset.id.includes('glass') || preset.id.includes('solid')}
          />
        ))}
      </div>
    </div>
  );
}

// Arrow keys move through the tiles and choose the one they reach, as in any
// group of choices; up and down go a row of the grid.
function moveAmongTiles(grid: HTMLElement, event: KeyboardEvent): void {
  const tiles = [...grid.querySelectorAll<HTMLButtonElement>('.theme-tile')];
  const index = tiles.indexOf(document.activeElement as HTMLButtonElement);
  if (index < 0) return;
  const columns = Math.max(1, getComputedStyle(grid).gridTemplateColumns.split(' ').filter(Boolean).length);
  const next = tileAfterKey(event.key, index, tiles.length, columns);
  if (next === null) return;
  event.preventDefault();
  tiles[next].focus();
  tiles[next].click();
}

interface ThemeTileProps {
  id: string;
  name: string;
  description: string;
  swatch: string;
  selected: boolean;
  /** The one tile Tab stops at: the chosen one. */
  focusable: boolean;
  highlighted?: boolean;
  mark?: string;
}

function ThemeTile({ id, name, description, swatch, selected, focusable, highlighted = false, mark }: ThemeTileProps) {
  const classes = ['theme-tile'];
  if (selected) classes.push('theme-tile--selected');
  if (highlighted) classes.push('theme-tile--highlighted');
  return (
    <button
      type="button"
      role="radio"
      aria-checked={selected}
      tabIndex={focusable ? 0 : -1}
      className={classes.join(' ')}
      data-theme-id={id}
      onClick={() => chooseTheme(id)}
    >
      <span className="theme-tile-swatch" style={{ background: swatch }} aria-hidden="true">
        {mark}
      </span>
      <span className="theme-tile-name">{name}</span>
      <span className="theme-tile-description">{description}</span>
      {selected && (
        <span className="theme-tile-check" aria-hidden="true">
          ✓
        </span>
      )}
    </button>
  );
}
