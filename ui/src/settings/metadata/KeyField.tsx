// A service key: typed masked (the eye shows it while wanted), and saved with
// a check by the service, whose answer the Save button shows for a moment.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

export type KeyCheck = 'valid' | 'invalid';
type Status = 'idle' | 'validating' | KeyCheck;

const ANSWER_SHOWN_MS = 2500;

interface KeyFieldProps {
  label: string;
  placeholder: string;
  hint: string;
  /** What the settings hold now; the field starts from it. */
  stored: string;
  /** Shown under the field while the service has refused the key typed. */
  refusedText: string;
  /** Checks and saves the trimmed key. */
  onSave(key: string): Promise<KeyCheck>;
  /** The button's texts, where a tab has its own. */
  labels?: { validating: string; valid: string; invalid: string; save: string };
  /** The answer stays until the key is edited, and a stored key starts as valid. */
  holdAnswer?: boolean;
}

export function KeyField({ label, placeholder, hint, stored, refusedText, onSave, labels, holdAnswer = false }: KeyFieldProps) {
  const { t } = useTranslation();
  const id = useId();
  const [value, setValue] = useState(stored);
  const [shown, setShown] = useState(false);
  const [status, setStatus] = useState<Status>(holdAnswer && stored !== '' ? 'valid' : 'idle');
  const touched = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The settings arrive after the first draw: the field follows them until typed in.
  useEffect(() => {
    if (touched.current) return;
    setValue(stored);
    if (holdAnswer) setStatus(stored !== '' ? 'valid' : 'idle');
  }, [stored, holdAnswer]);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);

  const save = async () => {
    if (timer.current !== null) clearTimeout(timer.current);
    setStatus('validating');
    const answer = await onSave(value.trim()).catch((): KeyCheck => 'invalid');
    setStatus(answer);
    // A refusal stays until the key is changed; the success fades back to "Save".
    if (answer === 'valid' && !holdAnswer) timer.current = setTimeout(() => setStatus('idle'), ANSWER_SHOWN_MS);
  };

  const canSave = window.storage !== undefined && status !== 'validating';
  const texts = labels ?? {
    validating: t('settings:tmdb.validating'),
    valid: t('settings:tmdb.keyValid'),
    invalid: t('settings:tmdb.keyInvalid'),
    save: t('settings:tmdb.saveKey'),
  };
  const buttonText = status === 'validating' ? texts.validating : status === 'idle' ? texts.save : texts[status];

  return (
    <div className="metadata-field">
      <label className="metadata-field-label" htmlFor={id}>
        {label}
      </label>
      <div className="metadata-key-row">
        <input
          id={id}
          className="modal-input metadata-key-input"
          type={shown ? 'text' : 'password'}
          autoComplete="off"
          spellCheck={false}
          placeholder={placeholder}
          value={value}
          aria-describedby={`${id}-hint`}
          aria-invalid={status === 'invalid'}
          onChange={(event) => {
            touched.current = true;
            setValue(event.target.value);
            if (status !== 'validating') setStatus('idle');
          }}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' || !canSave) return;
            event.preventDefault();
            void save();
          }}
        />
        <button
          type="button"
          className="modal-btn metadata-key-eye"
          aria-label={shown ? t('settings:tmdb.hideKey') : t('settings:tmdb.showKey')}
          aria-pressed={shown}
          title={shown ? t('settings:tmdb.hideKey') : t('settings:tmdb.showKey')}
          onClick={() => setShown((on) => !on)}
        >
          {shown ? '◉' : '◎'}
        </button>
        <button type="button" className={`modal-btn modal-btn-primary metadata-key-save metadata-key-save--${status}`} disabled={!canSave} onClick={() => void save()}>
          {buttonText}
        </button>
      </div>
      {status === 'invalid' ? (
        <small className="metadata-field-error" id={`${id}-hint`} role="alert">
          {refusedText}
        </small>
      ) : (
        <small className="metadata-field-hint" id={`${id}-hint`}>
          {hint}
        </small>
      )}
    </div>
  );
}
