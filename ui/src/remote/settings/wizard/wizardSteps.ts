// The calibration wizard's sixteen steps: the standard button each step asks
// for and what the user is told to press. Names come from the button table of
// the mapping section; instructions carry their English text as defaultValue.
import type { PadButton } from '../mapping/padMaps';

export interface WizardStep {
  button: PadButton;
  instruction: string;
  defaultValue: string;
}

const step = (button: PadButton, instruction: string, defaultValue: string): WizardStep => ({ button, instruction, defaultValue });

export const WIZARD_STEPS: readonly WizardStep[] = [
  step('south', 'settings:controllers.remap.instructions.south', 'Press the bottom face button'),
  step('east', 'settings:controllers.remap.instructions.east', 'Press the right face button'),
  step('west', 'settings:controllers.remap.instructions.west', 'Press the left face button'),
  step('north', 'settings:controllers.remap.instructions.north', 'Press the top face button'),
  step('dpad_up', 'settings:controllers.remap.instructions.dpad_up', 'Press Directional Pad Up'),
  step('dpad_down', 'settings:controllers.remap.instructions.dpad_down', 'Press Directional Pad Down'),
  step('dpad_left', 'settings:controllers.remap.instructions.dpad_left', 'Press Directional Pad Left'),
  step('dpad_right', 'settings:controllers.remap.instructions.dpad_right', 'Press Directional Pad Right'),
  step('left_bumper', 'settings:controllers.remap.instructions.left_bumper', 'Press Left Shoulder Bumper'),
  step('right_bumper', 'settings:controllers.remap.instructions.right_bumper', 'Press Right Shoulder Bumper'),
  step('left_trigger', 'settings:controllers.remap.instructions.left_trigger', 'Press Left Trigger'),
  step('right_trigger', 'settings:controllers.remap.instructions.right_trigger', 'Press Right Trigger'),
  step('left_stick_click', 'settings:controllers.remap.instructions.left_stick_click', 'Press Left Thumbstick Inward'),
  step('right_stick_click', 'settings:controllers.remap.instructions.right_stick_click', 'Press Right Thumbstick Inward'),
  step('start', 'settings:controllers.remap.instructions.start', 'Press the Start or Menu button'),
  step('select', 'settings:controllers.remap.instructions.select', 'Press the Select or Back button'),
];
