// The D-pad's corner buttons and the middle stack of the layout editor: each
// slot with its switch and its action (not choosable while the slot is off).
import { useTranslation } from 'react-i18next';
import type { PhoneRemoteButton, PhoneRemoteConfig } from '../../../common/settings/defaults';
import { ACTIONS } from '../../presets';
import { CENTER_SIZES, CORNERS } from '../../remoteConfig';
import { withButtonAction, withButtonEnabled, withCenterSize, type ButtonGroup } from '../phoneLayout';

const SLOT_LABELS = {
  topLeft: 'cornerTopLeft',
  topRight: 'cornerTopRight',
  bottomLeft: 'cornerBottomLeft',
  bottomRight: 'cornerBottomRight',
  top: 'centerTopBtn',
  bottom: 'centerBottomBtn',
} as const;
const SIZE_LABELS = {
  compact: 'centerSizeCompact',
  normal: 'centerSizeNormal',
  large: 'centerSizeLarge',
  expanded: 'centerSizeExpanded',
} as const;
const key = (name: string) => `settings:controllers.remoteCustomizer.${name}`;

interface SlotsProps {
  config: PhoneRemoteConfig;
  save(next: PhoneRemoteConfig): void;
}

function Slot({ config, save, group, slot }: SlotsProps & { group: ButtonGroup; slot: keyof typeof SLOT_LABELS }) {
  const { t } = useTranslation();
  const label = t(key(SLOT_LABELS[slot]));
  const button = (config[group] as Record<string, PhoneRemoteButton | undefined>)[slot];
  const enabled = button?.enabled !== false;
  return (
    <div className="phone-layout-slot">
      <label className="phone-layout-field">
        <span>{label}</span>
        <select value={button?.action ?? 'none'} disabled={!enabled} onChange={(event) => save(withButtonAction(config, group, slot, event.target.value))}>
          {ACTIONS.map((action) => (
            <option key={action.id} value={action.id}>
              {action.label}
            </option>
          ))}
        </select>
      </label>
      <input
        className="toggle-switch"
        type="checkbox"
        role="switch"
        aria-label={label}
        checked={enabled}
        aria-checked={enabled}
        onChange={(event) => save(withButtonEnabled(config, group, slot, event.target.checked))}
      />
    </div>
  );
}

export function CornerSlots({ config, save }: SlotsProps) {
  const { t } = useTranslation();
  return (
    <fieldset className="phone-layout-group">
      <legend>{t('settings:controllers.remoteCustomizer.cornersTitle')}</legend>
      <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.cornersDesc')}</p>
      {CORNERS.map((corner) => (
        <Slot key={corner} config={config} save={save} group="cornerButtons" slot={corner} />
      ))}
    </fieldset>
  );
}

export function CenterSlots({ config, save }: SlotsProps) {
  const { t } = useTranslation();
  return (
    <fieldset className="phone-layout-group">
      <legend>{t('settings:controllers.remoteCustomizer.centerButtonsTitle')}</legend>
      <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.centerButtonsDesc')}</p>
      <label className="phone-layout-field">
        <span>{t('settings:controllers.remoteCustomizer.centerSizeLabel')}</span>
        <select value={String(config.centerButtons.size)} onChange={(event) => save(withCenterSize(config, event.target.value))}>
          {CENTER_SIZES.map((size) => (
            <option key={size} value={size}>
              {t(key(SIZE_LABELS[size]))}
            </option>
          ))}
        </select>
      </label>
      {(['top', 'bottom'] as const).map((slot) => (
        <Slot key={slot} config={config} save={save} group="centerButtons" slot={slot} />
      ))}
    </fieldset>
  );
}
