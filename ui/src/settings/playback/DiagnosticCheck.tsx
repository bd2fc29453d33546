// A diagnostics button: runs one desktop command and shows its answer as
// indented JSON in a scrolling box, or "Error: " and what went wrong.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';
import { diagnosticText } from './playbackRules';

export function DiagnosticCheck({ label, command }: { label: string; command: string }) {
  const { t } = useTranslation();
  const [result, setResult] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      setResult(diagnosticText(await invoke<unknown>(command)));
    } catch (error) {
      setResult(`${t('settings:playback.errorPrefix')}${error instanceof Error ? error.message : String(error)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="playback-diagnostic">
      <button type="button" className="playback-btn" disabled={busy} aria-busy={busy} onClick={() => void run()}>
        {label}
      </button>
      {result !== null && (
        <pre className="playback-diagnostic-result" role="status" tabIndex={0}>
          {result}
        </pre>
      )}
    </div>
  );
}

interface NumberFieldProps {
  label: string;
  hint?: string;
  unit: string;
  min: number;
  max: number;
  text: string;
  onText(text: string): void;
  /** Enter or leaving the field. */
  onCommit?(): void;
}

/** A number field with its unit; the owner decides when the typed text becomes the value. */
export function NumberField({ label, hint, unit, min, max, text, onText, onCommit }: NumberFieldProps) {
  return (
    <label className="playback-number">
      <span className="playback-number-text">
        <span className="playback-number-label">{label}</span>
        {hint !== undefined && <small className="playback-hint">{hint}</small>}
      </span>
      <span className="playback-number-input">
        <input
          type="text"
          inputMode="numeric"
          className="modal-input"
          aria-valuemin={min}
          aria-valuemax={max}
          value={text}
          onChange={(event) => onText(event.target.value)}
          onBlur={onCommit}
          onKeyDown={(event) => {
            if (event.key === 'Enter') onCommit?.();
          }}
        />
        <span className="playback-unit">{unit}</span>
      </span>
    </label>
  );
}
