// The calibration wizard's working state and its moves, free of the screen:
// a raw press records which standard button the current step stands for,
// keyed by the raw button index when the input reports one, else its code.
import { WIZARD_STEPS } from './wizardSteps';

export interface WizardState {
  step: number;
  map: Record<string, string>;
  detected: string | null;
  done: boolean;
}

export interface RawPress {
  buttonIndex?: number;
  buttonCode: string;
  rawLabel?: string;
}

export const startWizard = (stored: Record<string, string> | undefined): WizardState => ({
  step: 0,
  map: { ...(stored ?? {}) },
  detected: null,
  done: false,
});

export const rawKey = (press: RawPress) => (typeof press.buttonIndex === 'number' ? String(press.buttonIndex) : press.buttonCode);

/** Records the press for the current step; a key pressed on an earlier step takes the later step's button. */
export function recordPress(state: WizardState, press: RawPress): WizardState {
  if (state.done) return state;
  const key = rawKey(press);
  return {
    ...state,
    map: { ...state.map, [key]: WIZARD_STEPS[state.step].button },
    detected: `${press.rawLabel || press.buttonCode} [${key}]`,
  };
}

/** The next step, or done after the last one. */
export function advance(state: WizardState): WizardState {
  if (state.done) return state;
  if (state.step >= WIZARD_STEPS.length - 1) return { ...state, done: true };
  return { ...state, step: state.step + 1 };
}

export function previous(state: WizardState): WizardState {
  return { ...state, step: Math.max(0, state.done ? state.step : state.step - 1), done: false };
}

/** Percent done: the steps behind, plus the last one once finished. */
export const progress = (state: WizardState) => Math.round(((state.step + (state.done ? 1 : 0)) / WIZARD_STEPS.length) * 100);
