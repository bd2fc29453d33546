// The passphrase box of the import: the restore asks for it only when the
// file holds sealed credentials, and waits for the user's answer here.
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';

export interface PassphrasePromptState {
  open: boolean;
  ask(): Promise<string | null>;
  answer(value: string | null): void;
}

export function usePassphrasePrompt(): PassphrasePromptState {
  const [open, setOpen] = useState(false);
  const pending = useRef<((value: string | null) => void) | null>(null);
  const ask = useCallback(
    () =>
      new Promise<string | null>((resolve) => {
        pending.current = resolve;
        setOpen(true);
      }),
    [],
  );
  const answer = useCallback((value: string | null) => {
    setOpen(false);
    pending.current?.(value);
    pending.current = null;
  }, []);
  return { open, ask, answer };
}

export function PassphrasePrompt({ prompt }: { prompt: PassphrasePromptState }) {
  const { t } = useTranslation();
  const [value, setValue] = useState('');
  if (!prompt.open) return null;
  const finish = (given: string | null) => {
    setValue('');
    prompt.answer(given);
  };
  return (
    <Dialog title={t('settings:exportImport.confirmTitle')} role="alertdialog" backdrop onClose={() => finish(null)}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          finish(value);
        }}
      >
        <label className="general-field">
          <span className="general-field-label">{t('settings:exportImport.passphrasePrompt')}</span>
          <input className="modal-input" type="password" autoComplete="off" autoFocus value={value} onChange={(e) => setValue(e.target.value)} />
        </label>
        <div className="export-import-actions">
          <button type="button" className="general-btn" onClick={() => finish(null)}>
            {t('settings:exportImport.cancel')}
          </button>
          <button type="submit" className="general-btn general-btn--primary" disabled={value === ''}>
            {t('settings:exportImport.unlock')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
