// The device card: the pads connected now (the web view's own and those the
// desktop reads, one entry per pad), read again every 1.5 s while the tab is
// open, with the live drawing and the calibration wizard.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';
import { baseName } from '../controller/state';
import { effectiveLayout, type PadLayout } from './wizard/livePad';
import { CalibrationWizard } from './wizard/CalibrationWizard';
import { PadPreview } from './wizard/PadPreview';

export const PADS_POLL_MS = 1500;

export interface ConnectedPad {
  id: number | string;
  name: string;
  is_connected?: boolean;
  uuid?: string;
}

function isPad(value: unknown): value is ConnectedPad {
  const pad = value as ConnectedPad | null;
  return typeof pad === 'object' && pad !== null && (typeof pad.id === 'number' || typeof pad.id === 'string') && typeof pad.name === 'string';
}

function browserPads(): ConnectedPad[] {
  if (typeof navigator.getGamepads !== 'function') return [];
  try {
    return [...navigator.getGamepads()]
      .filter((pad): pad is Gamepad => pad !== null && pad.connected)
      .map((pad) => ({ id: pad.index, name: pad.id || `Gamepad ${pad.index + 1}` }));
  } catch {
    return [];
  }
}

/** The same pad seen by the web view and by the desktop: one name or id, or one name up to its "(HID …)" part. */
function listedAlready(list: readonly ConnectedPad[], pad: ConnectedPad): boolean {
  return list.some(
    (known) => known.name === pad.name || String(known.id) === String(pad.id) || baseName(known.name) === baseName(pad.name),
  );
}

export function mergePads(browser: readonly ConnectedPad[], desktop: readonly ConnectedPad[]): ConnectedPad[] {
  const list = [...browser];
  for (const pad of desktop) if (!listedAlready(list, pad)) list.push(pad);
  return list;
}

type Profiles = Record<string, Record<string, string>>;

function asProfiles(value: unknown): Profiles {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const out: Profiles = {};
  for (const [name, map] of Object.entries(value)) {
    if (typeof map !== 'object' || map === null || Array.isArray(map)) continue;
    out[name] = Object.fromEntries(Object.entries(map).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
  }
  return out;
}

interface ConnectedPadsProps {
  profiles: unknown;
  layout: unknown;
  onLayoutChange(layout: PadLayout): void;
  onProfilesChange(profiles: Profiles): void;
}

export function ConnectedPads({ profiles, layout, onLayoutChange, onProfilesChange }: ConnectedPadsProps) {
  const { t } = useTranslation();
  const [pads, setPads] = useState<ConnectedPad[]>([]);
  const [wizard, setWizard] = useState(false);
  useEffect(() => {
    let gone = false;
    const read = () =>
      invoke<unknown>('get_connected_gamepads').then(
        (answer) => {
          const desktop = Array.isArray(answer) ? answer.filter(isPad).filter((pad) => pad.is_connected !== false) : [];
          if (!gone) setPads(mergePads(browserPads(), desktop));
        },
        () => {
          if (!gone) setPads(browserPads());
        },
      );
    void read();
    const timer = setInterval(read, PADS_POLL_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, []);

  const stored = asProfiles(profiles);
  const customised = pads.some((pad) => stored[pad.name] !== undefined || stored[baseName(pad.name)] !== undefined);
  const names = pads.map((pad) => pad.name);
  return (
    <div className="controllers-pads">
      <div className="controllers-pads-head">
        <span className="controllers-pads-icon" aria-hidden="true">
          🎮
        </span>
        <span className="controllers-pads-text" role="status">
          <strong>{pads.length > 0 ? t('settings:controllers.connectedCount', { count: pads.length }) : t('settings:controllers.noGamepads')}</strong>
          <small>{pads.length > 0 ? names.join(', ') : t('settings:controllers.connectHint')}</small>
        </span>
        {customised && <span className="controllers-badge">{t('settings:controllers.customProfileActive')}</span>}
        <span className={pads.length > 0 ? 'controllers-pad-state' : 'controllers-pad-state controllers-pad-state--scanning'}>
          {pads.length > 0 ? t('settings:controllers.ready') : t('settings:controllers.scanning')}
        </span>
        <button type="button" className="modal-btn" title={t('settings:controllers.remapBtnTooltip')} onClick={() => setWizard(true)}>
          ⚙ {t('settings:controllers.remapBtn')}
        </button>
      </div>
      <PadPreview layout={effectiveLayout(layout, names[0])} onLayoutChange={onLayoutChange} />
      {wizard && (
        <CalibrationWizard
          padNames={names}
          profiles={stored}
          onSave={(name, profile) => onProfilesChange({ ...stored, [name]: profile })}
          onDelete={(name) => {
            if (stored[name] === undefined) return;
            const { [name]: _gone, ...rest } = stored;
            onProfilesChange(rest);
          }}
          onClose={() => setWizard(false)}
        />
      )}
    </div>
  );
}
