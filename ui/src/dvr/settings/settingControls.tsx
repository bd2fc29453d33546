// The drawing parts of the DVR settings tab: a section with its heading, a
// switch row, a slider with its badge and scale, and a choice.
import { useId, type ReactNode } from 'react';

export function SettingsSection({ title, description, children }: { title: string; description: string; children?: ReactNode }) {
  const id = useId();
  return (
    <section className="dvr-settings-section" aria-labelledby={id}>
      <h3 className="dvr-settings-heading" id={id}>
        {title}
      </h3>
      <p className="dvr-settings-description">{description}</p>
      {children}
    </section>
  );
}

interface SwitchRowProps {
  label: string;
  hint: string;
  checked: boolean;
  onChange(on: boolean): void;
}

/** A switch named by its label, its hint as its description. */
export function SwitchRow({ label, hint, checked, onChange }: SwitchRowProps) {
  const id = useId();
  return (
    <div className="dvr-settings-row">
      <label className="dvr-settings-row-text" htmlFor={id}>
        <span className="dvr-settings-label" id={`${id}-label`}>
          {label}
        </span>
        <small className="dvr-settings-hint" id={`${id}-hint`}>
          {hint}
        </small>
      </label>
      <input
        id={id}
        className="toggle-switch"
        type="checkbox"
        role="switch"
        checked={checked}
        aria-labelledby={`${id}-label`}
        aria-describedby={`${id}-hint`}
        onChange={(event) => onChange(event.target.checked)}
      />
    </div>
  );
}

interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  badge: string;
  scale: readonly [string, string];
  note?: string;
  onChange(value: number): void;
}

/** A slider with the value's badge beside its label and the two ends of its scale below. */
export function SliderRow({ label, value, min, max, step, badge, scale, note, onChange }: SliderProps) {
  const id = useId();
  return (
    <div className="dvr-settings-field">
      <div className="dvr-settings-field-head">
        <label className="dvr-settings-label" htmlFor={id}>
          {label}
        </label>
        <span className="dvr-settings-badge" aria-hidden="true">
          {badge}
        </span>
      </div>
      <input
        id={id}
        className="dvr-settings-slider"
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-valuetext={badge}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <div className="dvr-settings-scale" aria-hidden="true">
        <span>{scale[0]}</span>
        <span>{scale[1]}</span>
      </div>
      {note !== undefined && <p className="dvr-settings-hint">{note}</p>}
    </div>
  );
}

interface ChoiceProps<T extends string> {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  hint?: string;
  /** When the section's heading already says what is chosen, the label is for screen readers only. */
  labelHidden?: boolean;
  onChange(value: T): void;
}

/** A choice of a few values; its options are keyed by text, as a select's are. */
export function ChoiceRow<T extends string>({ label, value, options, hint, labelHidden = false, onChange }: ChoiceProps<T>) {
  const id = useId();
  return (
    <div className="dvr-settings-field">
      <label className={labelHidden ? 'visually-hidden' : 'dvr-settings-label'} htmlFor={id}>
        {label}
      </label>
      <select
        id={id}
        className="dvr-settings-select"
        value={value}
        aria-describedby={hint !== undefined ? `${id}-hint` : undefined}
        onChange={(event) => onChange(event.target.value as T)}
      >
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      {hint !== undefined && (
        <p className="dvr-settings-hint" id={`${id}-hint`}>
          {hint}
        </p>
      )}
    </div>
  );
}
