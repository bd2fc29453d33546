// One extra-argument field: every keystroke is checked and the problem shown
// under it; leaving the field saves the trimmed text only when it passes, so
// a refused text stays on screen and never reaches the recorder.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { parseExtraArgs, trimArgs, type ExtraArgsCheck } from './settingsRules';

interface ExtraArgsFieldProps {
  label: string;
  placeholder: string;
  stored: string;
  onSave(text: string): void;
}

export function ExtraArgsField({ label, placeholder, stored, onSave }: ExtraArgsFieldProps) {
  const { t } = useTranslation();
  const id = useId();
  const [text, setText] = useState(stored);
  useEffect(() => setText(stored), [stored]);
  const check = parseExtraArgs(text);
  const problem = problemText(check, t);

  return (
    <div className="dvr-settings-args">
      <label className="dvr-settings-sublabel" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className={`dvr-settings-input dvr-settings-mono${problem === null ? '' : ' invalid'}`}
        type="text"
        spellCheck={false}
        placeholder={placeholder}
        value={text}
        aria-invalid={problem !== null}
        aria-describedby={problem === null ? undefined : `${id}-error`}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => {
          const trimmed = trimArgs(text);
          if (check.ok && trimmed !== stored) onSave(trimmed);
        }}
      />
      {problem !== null && (
        <p className="dvr-settings-error" id={`${id}-error`} role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}

function problemText(check: ExtraArgsCheck, t: (key: string, options?: Record<string, unknown>) => string): string | null {
  if (check.ok) return null;
  if (check.error === 'malformed') return t('settings:dvr.extraArgsMalformed');
  if (check.error === 'rejected') return t('settings:dvr.extraArgsRejected', { option: check.option });
  return t('settings:dvr.extraArgsPath', { option: check.option });
}
