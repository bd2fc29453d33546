// The custom theme's sub-tab: its header, and while the custom theme is
// active the editor. Every change is one patch of the custom configuration
// and shows at once.
import { useTranslation } from 'react-i18next';
import { defaultCustomThemeConfig, type CustomThemeConfig } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { useModalDialog } from '../../common/useModalDialog';
import { CUSTOM_THEME_RANGES } from '../../theme/customTheme';
import { PRESET_THEMES } from '../../theme/presets';
import { SettingSwitch } from '../security/SettingSwitch';
import { FontPicker } from './FontPicker';
import { SavedThemes } from './SavedThemes';
import { ColourField, EditorSection, RangeField } from './ThemeControls';
import { changeCustomTheme, copyPresetIntoCustomTheme, resetCustomTheme } from './themeActions';

interface CustomThemePanelProps {
  active: boolean;
  onStart(): void;
  modal: ReturnType<typeof useModalDialog>;
}

export function CustomThemePanel({ active, onStart, modal }: CustomThemePanelProps) {
  const { t } = useTranslation();
  return (
    <div className="theme-custom">
      <div className="theme-custom-head">
        <div>
          <h4 className="theme-heading">{`🎨 ${t('settings:theme.themeCreator')}`}</h4>
          <p className="theme-text">
            {active ? t('settings:theme.themeActiveDesc') : t('settings:theme.themeInactiveDesc')}
          </p>
        </div>
        {active ? (
          <span className="theme-active-badge">
            <span className="theme-active-dot" aria-hidden="true" />
            {t('settings:theme.active')}
          </span>
        ) : (
          <button type="button" className="modal-btn modal-btn-primary" onClick={onStart}>
            {t('settings:theme.startCustomizing')}
          </button>
        )}
      </div>
      {active && <CustomThemeEditor modal={modal} />}
    </div>
  );
}

type Config = Partial<CustomThemeConfig>;
const DEFAULTS = defaultCustomThemeConfig();

function colourOf(config: Config, field: keyof CustomThemeConfig): string {
  const value = config[field];
  return typeof value === 'string' ? value : (DEFAULTS[field] as string);
}

function numberOf(config: Config, field: keyof CustomThemeConfig): number {
  const value = config[field];
  return typeof value === 'number' && Number.isFinite(value) ? value : (DEFAULTS[field] as number);
}

const percent = (value: number) => `${Math.round(value * 100)}%`;

function CustomThemeEditor({ modal }: Pick<CustomThemePanelProps, 'modal'>) {
  const { t } = useTranslation();
  const config = useSettingsStore((s) => s.customThemeConfig as Config);
  const colour = (field: keyof CustomThemeConfig, label: string, fallback?: keyof CustomThemeConfig) => (
    <ColourField
      label={label}
      value={config[field] === undefined && fallback !== undefined ? colourOf(config, fallback) : colourOf(config, field)}
      onChange={(value) => changeCustomTheme({ [field]: value })}
    />
  );
  const slider = (field: keyof typeof CUSTOM_THEME_RANGES, label: string, step: number, show: (value: number) => string) => (
    <RangeField
      label={label}
      min={CUSTOM_THEME_RANGES[field][0]}
      max={CUSTOM_THEME_RANGES[field][1]}
      step={step}
      value={numberOf(config, field)}
      shown={show(numberOf(config, field))}
      onChange={(value) => changeCustomTheme({ [field]: value })}
    />
  );
  const gradient = config.backgroundType === 'gradient';
  const bulbLabels = [
    [t('settings:theme.bulb1'), t('settings:theme.bulb1Intensity')],
    [t('settings:theme.bulb2'), t('settings:theme.bulb2Intensity')],
    [t('settings:theme.bulb3'), t('settings:theme.bulb3Intensity')],
    [t('settings:theme.bulb4'), t('settings:theme.bulb4Intensity')],
  ] as const;

  return (
    <div className="theme-editor">
      <div className="theme-editor-toolbar">
        <label className="theme-copy-preset">
          <span className="theme-field-label">{t('settings:theme.copyPreset')}</span>
          <select
            className="modal-input theme-select"
            value=""
            onChange={(event) => {
              if (event.target.value !== '') copyPresetIntoCustomTheme(event.target.value);
            }}
          >
            <option value="">{t('settings:theme.selectTemplate')}</option>
            {PRESET_THEMES.map((preset) => (
              <option key={preset.id} value={preset.id}>
                {preset.name}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="modal-btn" onClick={resetCustomTheme}>
          {t('settings:theme.resetCustomTheme')}
        </button>
      </div>

      <SavedThemes modal={modal} />

      <EditorSection title={t('settings:theme.backgroundAccent')}>
        <fieldset className="theme-choice-row">
          <legend className="theme-field-label">{t('settings:theme.backgroundStyle')}</legend>
          {(['solid', 'gradient'] as const).map((type) => (
            <label key={type} className="theme-choice">
              <input
                type="radio"
                name="theme-background-type"
                checked={(type === 'gradient') === gradient}
                onChange={() => changeCustomTheme({ backgroundType: type })}
              />
              {type === 'solid' ? t('settings:theme.solidColor') : t('settings:theme.gradient5')}
            </label>
          ))}
        </fieldset>
        <div className="theme-colour-grid">
          {gradient ? (
            <>
              {colour('gradientStart', t('settings:theme.stop1'))}
              {colour('gradientColor4', t('settings:theme.stop2'), 'gradientStart')}
              {colour('gradientMiddle', t('settings:theme.stop3'))}
              {colour('gradientColor5', t('settings:theme.stop4'), 'gradientEnd')}
              {colour('gradientEnd', t('settings:theme.stop5'))}
            </>
          ) : (
            colour('backgroundColor', t('settings:theme.backgroundColor'))
          )}
          {colour('accentColor', t('settings:theme.accentColor'))}
          {colour('textColor', t('settings:theme.primaryText'))}
          {colour('textSecondaryColor', t('settings:theme.secondaryText'))}
        </div>
      </EditorSection>

      <EditorSection title={t('settings:theme.typographySettings')}>
        <FontPicker />
      </EditorSection>

      <EditorSection title={t('settings:theme.glassSurfaces')}>
        <div className="theme-colour-grid">
          {colour('surfaceColor', t('settings:theme.surfaceTint'))}
          {slider('surfaceOpacity', t('settings:theme.surfaceOpacity'), 0.05, percent)}
          {colour('surfaceBorderColor', t('settings:theme.borderColor'))}
          {slider('surfaceBorderOpacity', t('settings:theme.borderOpacity'), 0.05, percent)}
          {slider('glassBlur', t('settings:theme.backdropBlur'), 1, (value) => t('settings:theme.pixels', { value }))}
          {slider('glassSaturation', t('settings:theme.backdropSaturation'), 5, (value) => `${value}%`)}
          {slider('glassOverlayOpacity', t('settings:theme.overlayOpacity'), 0.05, percent)}
        </div>
      </EditorSection>

      <EditorSection title={t('settings:theme.v3Bulbs')}>
        <SettingSwitch
          label={t('settings:theme.showBulbs')}
          hint={t('settings:theme.bulbsDesc')}
          checked={config.showGlassBlobs !== false}
          onChange={(on) => changeCustomTheme({ showGlassBlobs: on })}
        />
        {config.showGlassBlobs !== false && (
          <div className="theme-colour-grid">
            {([1, 2, 3, 4] as const).map((n) => (
              <div key={n} className="theme-bulb">
                {colour(`customBlob${n}`, bulbLabels[n - 1][0])}
                <RangeField
                  label={bulbLabels[n - 1][1]}
                  min={0}
                  max={100}
                  step={5}
                  value={Math.round(numberOf(config, `customBlob${n}Opacity`) * 100)}
                  shown={percent(numberOf(config, `customBlob${n}Opacity`))}
                  onChange={(value) => changeCustomTheme({ [`customBlob${n}Opacity`]: value / 100 })}
                />
              </div>
            ))}
          </div>
        )}
      </EditorSection>

      <EditorSection title={t('settings:theme.oledBlack')}>
        <SettingSwitch
          label={t('settings:theme.oledBlack')}
          hint={t('settings:theme.oledBlackDesc')}
          checked={config.oledBlack === true}
          onChange={(on) => changeCustomTheme({ oledBlack: on })}
        />
      </EditorSection>
    </div>
  );
}
