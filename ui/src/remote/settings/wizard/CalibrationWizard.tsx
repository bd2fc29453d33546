// "Configure & Calibrate Gamepad": walks through the sixteen standard buttons
// and records which raw button of this pad stands for each, saved as the
// pad's custom profile. While it waits for a press it holds the controller
// input's raw capture, so the presses drive the wizard and nothing else.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../../common/Dialog';
import { setControllerCapture } from '../../controller';
import { PadPreview } from './PadPreview';
import { advance, previous, progress, recordPress, startWizard, type WizardState } from './wizardState';
import { WIZARD_STEPS } from './wizardSteps';

/** How long "Detected" shows before the next step, so the user sees the press was taken. */
export const ADVANCE_MS = 220;
const GENERIC = 'Generic Gamepad';

interface CalibrationWizardProps {
  padNames: readonly string[];
  profiles: Record<string, Record<string, string>>;
  onSave(name: string, profile: Record<string, string>): void;
  onDelete(name: string): void;
  onClose(): void;
}

export function CalibrationWizard({ padNames, profiles, onSave, onDelete, onClose }: CalibrationWizardProps) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<string | null>(null);
  const target = chosen !== null && (chosen === GENERIC || padNames.includes(chosen)) ? chosen : (padNames[0] ?? GENERIC);
  const storedText = JSON.stringify(profiles[target] ?? null);
  const [state, setState] = useState<WizardState>(() => startWizard(profiles[target]));
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopPending = () => {
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
  };

  // A new target, or its profile changed elsewhere: start again from its stored profile.
  useEffect(() => {
    stopPending();
    setState(startWizard(JSON.parse(storedText) ?? undefined));
  }, [target, storedText]);

  useEffect(() => {
    if (state.done) return;
    setControllerCapture((press) => {
      if (pending.current !== null) return;
      setState((current) => recordPress(current, press));
      pending.current = setTimeout(() => {
        pending.current = null;
        setState(advance);
      }, ADVANCE_MS);
    });
    return () => setControllerCapture(null);
  }, [state.done]);

  useEffect(() => stopPending, []);

  const move = (next: (state: WizardState) => WizardState) => {
    stopPending();
    setState(next);
  };
  const step = WIZARD_STEPS[state.step];
  const percent = progress(state);
  const targets = padNames.length > 0 ? padNames : [GENERIC];

  return (
    <Dialog title={t('settings:controllers.remap.title')} className="confirm-dialog pad-wizard" overlayClassName="dialog-backdrop" onClose={onClose}>
      <p className="remote-server-text">{t('settings:controllers.remap.subtitle')}</p>
      <label className="phone-layout-field">
        <span>{t('settings:controllers.remap.targetDevice')}</span>
        <select value={target} onChange={(event) => setChosen(event.target.value)}>
          {targets.map((name) => (
            <option key={name} value={name}>
              {name === GENERIC ? t('settings:controllers.remap.genericGamepad', { defaultValue: 'Generic Gamepad' }) : name}
            </option>
          ))}
        </select>
      </label>
      <div className="pad-wizard-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span style={{ width: `${percent}%` }} />
      </div>
      <PadPreview layout="xbox" highlight={state.done ? undefined : step.button} />
      <div className="pad-wizard-prompt" aria-live="polite">
        {state.done ? (
          <>
            <strong>🎉 {t('settings:controllers.remap.allMapped', { defaultValue: 'All buttons mapped successfully!' })}</strong>
            <span>
              {t('settings:controllers.remap.saveHint', {
                name: target === GENERIC ? t('settings:controllers.remap.genericGamepad', { defaultValue: 'Generic Gamepad' }) : target,
                defaultValue: 'Save profile to apply these hardware mappings to {{name}}.',
              })}
            </span>
          </>
        ) : (
          <>
            <small>{t('settings:controllers.remap.step', { step: state.step + 1, total: WIZARD_STEPS.length, defaultValue: 'Step {{step}} of {{total}}' })}</small>
            <strong>{t(`settings:controllers.mapping.buttons.${step.button}`)}</strong>
            <span>{t(step.instruction, { defaultValue: step.defaultValue })}</span>
            {state.detected !== null && (
              <span className="pad-wizard-detected">{t('settings:controllers.remap.detected', { text: state.detected, defaultValue: 'Detected: {{text}}' })}</span>
            )}
          </>
        )}
      </div>
      <div className="pad-wizard-actions">
        <button
          type="button"
          className="modal-btn"
          onClick={() => {
            onDelete(target);
            move(() => startWizard(undefined));
          }}
        >
          {t('settings:controllers.remap.reset')}
        </button>
        {!state.done && (
          <>
            <button type="button" className="modal-btn" disabled={state.step === 0} onClick={() => move(previous)}>
              {t('settings:controllers.remap.prev')}
            </button>
            <button type="button" className="modal-btn" onClick={() => move(advance)}>
              {t('settings:controllers.remap.skip')}
            </button>
          </>
        )}
        <button
          type="button"
          className="modal-btn modal-btn-primary"
          onClick={() => {
            onSave(target, state.map);
            onClose();
          }}
        >
          {t('settings:controllers.remap.save')}
        </button>
      </div>
    </Dialog>
  );
}
