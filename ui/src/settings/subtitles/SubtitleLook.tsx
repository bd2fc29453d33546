// Settings > Subtitles & Audio > Subtitles, the look: default language, size,
// position, how embedded styles are treated, colours and the box behind the
// text, with a preview drawn the way the player will draw it.
import type { ReactNode } from 'react';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { defaultSubtitleSettings, type SubtitleSettings } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { SUBTITLE_LANGUAGES } from '../../subtitles';
import { SettingSwitch } from '../security/SettingSwitch';

/** The subtitle settings merged over their defaults, following the store. */
export function useSubtitleSettings(): SubtitleSettings {
  const stored = useSettingsStore((s) => s.subtitleSettings);
  return { ...defaultSubtitleSettings(), ...stored };
}

export const writeSubtitleSettings = (patch: Partial<SubtitleSettings>) => useSettingsStore.getState().setSubtitleSettings(patch);

export function Section({ title, text, children }: { title: string; text?: string; children: ReactNode }) {
  return (
    <section className="subtitles-section">
      <h4 className="subtitles-section-title">{title}</h4>
      {text !== undefined && <p className="subtitles-section-text">{text}</p>}
      {children}
    </section>
  );
}

interface FieldProps {
  label: string;
  hint?: string;
  children(id: string): ReactNode;
}

export function Field({ label, hint, children }: FieldProps) {
  const id = useId();
  return (
    <div className="subtitles-field">
      <label className="subtitles-field-text" htmlFor={id}>
        <span className="subtitles-field-label">{label}</span>
        {hint !== undefined && <small className="subtitles-field-hint">{hint}</small>}
      </label>
      <div className="subtitles-field-control">{children(id)}</div>
    </div>
  );
}

interface SliderProps {
  label: string;
  hint: string;
  value: number;
  min: number;
  max: number;
  unit?: string;
  onChange(value: number): void;
}

function Slider({ label, hint, value, min, max, unit = '', onChange }: SliderProps) {
  return (
    <Field label={label} hint={hint}>
      {(id) => (
        <>
          <input id={id} type="range" className="subtitles-range" min={min} max={max} value={value} onChange={(event) => onChange(Number(event.target.value))} />
          <output className="subtitles-range-value" htmlFor={id}>
            {`${value}${unit}`}
          </output>
        </>
      )}
    </Field>
  );
}

function ColourField({ label, hint, value, onChange }: { label: string; hint: string; value: string; onChange(value: string): void }) {
  return (
    <Field label={label} hint={hint}>
      {(id) => <input id={id} type="color" className="subtitles-colour" value={value} onChange={(event) => onChange(event.target.value.toUpperCase())} />}
    </Field>
  );
}

interface LanguageFieldProps {
  label: string;
  hint: string;
  value: string;
  /** The choice above the languages ("off", "default"). */
  none: { value: string; label: string };
  onChange(code: string): void;
}

export function LanguageField({ label, hint, value, none, onChange }: LanguageFieldProps) {
  return (
    <Field label={label} hint={hint}>
      {(id) => (
        <select id={id} className="modal-input subtitles-select" value={value} onChange={(event) => onChange(event.target.value)}>
          <option value={none.value}>{none.label}</option>
          {SUBTITLE_LANGUAGES.map((language) => (
            <option key={language.code} value={language.code}>
              {language.name}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}

const clamp = (value: unknown, min: number, max: number, fallback: number) => {
  const n = Number(value);
  return Number.isFinite(n) ? Math.min(max, Math.max(min, Math.round(n))) : fallback;
};

/** The background colour with its opacity as two upper-case hexadecimal digits. */
export function previewBackground(colour: string, opacityPercent: number): string {
  const alpha = Math.round((clamp(opacityPercent, 0, 100, 80) / 100) * 255);
  return `${colour}${alpha.toString(16).toUpperCase().padStart(2, '0')}`;
}

export function SubtitleLook() {
  const { t } = useTranslation();
  const s = useSubtitleSettings();
  const size = clamp(s.defaultSize, 10, 80, 35);
  const offset = clamp(s.subVerticalOffset, 0, 100, 90);
  const opacity = clamp(s.subBackgroundOpacity, 0, 100, 80);
  const write = writeSubtitleSettings;
  return (
    <>
      <Section title={t('settings:subtitles.defaultAppearance')} text={t('settings:subtitles.defaultAppearanceSub')}>
        <LanguageField
          label={t('settings:subtitles.defaultLanguage')}
          hint={t('settings:subtitles.defaultLanguageSub')}
          value={s.defaultLanguage}
          none={{ value: 'off', label: t('common:off') }}
          onChange={(code) => write({ defaultLanguage: code })}
        />
        <Slider label={t('settings:subtitles.defaultSize')} hint={t('settings:subtitles.defaultSizeSub')} value={size} min={10} max={80} onChange={(v) => write({ defaultSize: v })} />
        <Slider
          label={t('settings:subtitles.verticalPosition')}
          hint={t('settings:subtitles.verticalPositionSub')}
          value={offset}
          min={0}
          max={100}
          unit="%"
          onChange={(v) => write({ subVerticalOffset: v })}
        />
        <Field label={t('settings:subtitles.overrideEmbedded')} hint={t('settings:subtitles.overrideEmbeddedSub')}>
          {(id) => (
            <select id={id} className="modal-input subtitles-select" value={s.subAssOverride} onChange={(event) => write({ subAssOverride: event.target.value })}>
              <option value="yes">{t('settings:subtitles.yesApply')}</option>
              <option value="force">{t('settings:subtitles.forceAll')}</option>
              <option value="scale">{t('settings:subtitles.scaleOnly')}</option>
              <option value="no">{t('settings:subtitles.noKeep')}</option>
            </select>
          )}
        </Field>
        <ColourField label={t('settings:subtitles.textColor')} hint={t('settings:subtitles.textColorSub')} value={s.subColor} onChange={(v) => write({ subColor: v })} />
        <SettingSwitch
          label={t('settings:subtitles.background')}
          hint={t('settings:subtitles.backgroundSub')}
          checked={s.subBackgroundEnabled === true}
          onChange={(on) => write({ subBackgroundEnabled: on })}
        />
        {s.subBackgroundEnabled === true && (
          <>
            <ColourField
              label={t('settings:subtitles.backgroundColor')}
              hint={t('settings:subtitles.backgroundColorSub')}
              value={s.subBackgroundColor}
              onChange={(v) => write({ subBackgroundColor: v })}
            />
            <Slider label={t('settings:subtitles.bgOpacity')} hint={t('settings:subtitles.bgOpacitySub')} value={opacity} min={0} max={100} unit="%" onChange={(v) => write({ subBackgroundOpacity: v })} />
          </>
        )}
        <ColourField label={t('settings:subtitles.outlineColor')} hint={t('settings:subtitles.outlineColorSub')} value={s.subOutlineColor} onChange={(v) => write({ subOutlineColor: v })} />
      </Section>
      <Section title={t('common:preview')} text={t('settings:subtitles.previewSub')}>
        <div className="subtitles-preview" data-testid="subtitle-preview">
          <span
            className="subtitles-preview-text"
            style={{
              fontSize: `${size}px`,
              color: s.subColor,
              background: s.subBackgroundEnabled === true ? previewBackground(s.subBackgroundColor, opacity) : 'transparent',
              textShadow: `0 0 2px ${s.subOutlineColor}, 0 0 4px ${s.subOutlineColor}`,
            }}
          >
            {t('settings:subtitles.previewSample')}
          </span>
        </div>
      </Section>
    </>
  );
}
