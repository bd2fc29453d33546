// The custom theme editor's controls: a colour picker (a round swatch over the
// system colour input, with the value beside it) and a slider with its value.
import { useId, type ReactNode } from 'react';
import { readColour } from '../../theme/captureTheme';
import { hexChannels } from '../../theme/colors';

/** The picker's value: the colour input takes only "#rrggbb". */
function pickerValue(colour: string): string {
  const channels = hexChannels(readColour(colour).colour);
  return channels === null ? '#000000' : `#${channels.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

interface ColourFieldProps {
  label: string;
  value: string;
  onChange(colour: string): void;
}

export function ColourField({ label, value, onChange }: ColourFieldProps) {
  const id = useId();
  const colour = pickerValue(value);
  return (
    <div className="theme-colour-field">
      <label className="theme-field-label" htmlFor={id}>
        {label}
      </label>
      <span className="theme-colour-control">
        <span className="theme-colour-swatch" style={{ background: colour }}>
          <input
            id={id}
            type="color"
            className="theme-colour-input"
            value={colour}
            onChange={(event) => onChange(event.target.value)}
          />
        </span>
        <span className="theme-colour-value">{value.toUpperCase()}</span>
      </span>
    </div>
  );
}

interface RangeFieldProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  /** The value as shown beside the slider. */
  shown: string;
  onChange(value: number): void;
}

export function RangeField({ label, value, min, max, step, shown, onChange }: RangeFieldProps) {
  const id = useId();
  return (
    <div className="theme-range-field">
      <label className="theme-field-label" htmlFor={id}>
        {label}
        <span className="theme-range-value">{shown}</span>
      </label>
      <input
        id={id}
        type="range"
        className="theme-range-input"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-valuetext={shown}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </div>
  );
}

interface EditorSectionProps {
  title: string;
  children: ReactNode;
}

export function EditorSection({ title, children }: EditorSectionProps) {
  const id = useId();
  return (
    <section className="theme-editor-section" aria-labelledby={id}>
      <h4 className="theme-editor-section-title" id={id}>
        {title}
      </h4>
      {children}
    </section>
  );
}
