// The few control shapes the LiveTV pages repeat: a card with a title and a
// hint, a labelled choice list, a labelled slider with its value, and a row of
// preset buttons. Each hands the chosen value back; the page stores it.
import { useId, type ReactNode } from 'react';

export function Card({ title, hint, children, className = '' }: { title: string; hint?: string; children: ReactNode; className?: string }) {
  const id = useId();
  return (
    <section className={`playback-card livetv-card ${className}`.trim()} aria-labelledby={id}>
      <h4 className="playback-card-title" id={id}>
        {title}
      </h4>
      {hint !== undefined && <p className="playback-hint">{hint}</p>}
      {children}
    </section>
  );
}

export interface ChoiceOption<T extends string | number> {
  value: T;
  label: string;
}

interface ChoiceFieldProps<T extends string | number> {
  label: string;
  hint?: string;
  value: T;
  options: readonly ChoiceOption<T>[];
  onChange(value: T): void;
}

/** A select whose options keep their value's kind: a number option hands back a number. */
export function ChoiceField<T extends string | number>({ label, hint, value, options, onChange }: ChoiceFieldProps<T>) {
  const id = useId();
  return (
    <div className="livetv-field">
      <label htmlFor={id} className="playback-number-label">
        {label}
      </label>
      <select
        id={id}
        className="livetv-select"
        value={String(value)}
        aria-describedby={hint !== undefined ? `${id}-hint` : undefined}
        onChange={(event) => {
          const chosen = options.find((option) => String(option.value) === event.target.value);
          if (chosen !== undefined) onChange(chosen.value);
        }}
      >
        {options.map((option) => (
          <option key={String(option.value)} value={String(option.value)}>
            {option.label}
          </option>
        ))}
      </select>
      {hint !== undefined && (
        <small className="playback-hint" id={`${id}-hint`}>
          {hint}
        </small>
      )}
    </div>
  );
}

interface RangeFieldProps {
  label: string;
  hint?: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  /** The value as the label shows it ("42px", "55%"). */
  shown: string;
  onChange(value: number): void;
}

export function RangeField({ label, hint, value, min, max, step = 1, shown, onChange }: RangeFieldProps) {
  const id = useId();
  return (
    <div className="livetv-field">
      <label htmlFor={id} className="playback-number-label">
        {label}
        <span className="playback-value">{shown}</span>
      </label>
      <input
        id={id}
        className="playback-slider"
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-valuetext={shown}
        aria-describedby={hint !== undefined ? `${id}-hint` : undefined}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      {hint !== undefined && (
        <small className="playback-hint" id={`${id}-hint`}>
          {hint}
        </small>
      )}
    </div>
  );
}

export function Presets<T extends string | number>({ label, value, options, onChange }: Omit<ChoiceFieldProps<T>, 'hint'>) {
  return (
    <div className="playback-presets" role="group" aria-label={label}>
      {options.map((option) => (
        <button
          key={String(option.value)}
          type="button"
          className={`playback-btn${option.value === value ? ' is-active' : ''}`}
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export const numberOr = (value: unknown, fallback: number): number => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
export const textOr = (value: unknown, fallback: string): string => (typeof value === 'string' && value !== '' ? value : fallback);
