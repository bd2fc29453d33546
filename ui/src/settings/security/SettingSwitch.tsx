// One setting drawn as a row: its label and hint, and a switch at the end.
// The Security tab's look, shared by the tabs that switch things on and off.
// The switch is named by its label alone; the hint is its description.
import { useId } from 'react';
import './securityTab.css';

interface SettingSwitchProps {
  label: string;
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  onChange(on: boolean): void;
}

export function SettingSwitch({ label, hint, checked, disabled = false, onChange }: SettingSwitchProps) {
  const id = useId();
  return (
    <div className="security-setting">
      <label className="security-setting-text" htmlFor={id}>
        <span className="security-setting-label" id={`${id}-label`}>
          {label}
        </span>
        {hint !== undefined && (
          <small className="security-setting-hint" id={`${id}-hint`}>
            {hint}
          </small>
        )}
      </label>
      <input
        id={id}
        className="toggle-switch"
        type="checkbox"
        role="switch"
        checked={checked}
        aria-checked={checked}
        aria-labelledby={`${id}-label`}
        aria-describedby={hint !== undefined ? `${id}-hint` : undefined}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
    </div>
  );
}
