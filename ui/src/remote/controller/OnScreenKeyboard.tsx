// A keyboard of buttons for a pad or a remote: the focus ring moves over its
// keys and select presses them.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

const LETTER_ROWS = ['1234567890', 'QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'];

export interface OnScreenKeyboardProps {
  value: string;
  onKeyPress(text: string): void;
  onBackspace(): void;
  onClear(): void;
  onDone(): void;
  onCancel(): void;
}

export function OnScreenKeyboard(props: OnScreenKeyboardProps) {
  const { t } = useTranslation();
  return (
    <div className="osk">
      <div className="osk-display" title={props.value}>
        {props.value === '' ? '\u00a0' : props.value}
      </div>
      {LETTER_ROWS.map((row) => (
        <div className="osk-row" key={row}>
          {[...row].map((caption) => (
            <button type="button" className="osk-key" key={caption} onClick={() => props.onKeyPress(caption.toLowerCase())}>
              {caption}
            </button>
          ))}
        </div>
      ))}
      <div className="osk-row">
        <button type="button" className="osk-key osk-key-wide" onClick={props.onClear}>
          {t('epg:clear')}
        </button>
        <button type="button" className="osk-key osk-key-space" onClick={() => props.onKeyPress(' ')}>
          {t('common:osk.space')}
        </button>
        <button type="button" className="osk-key" title={t('common:osk.backspace')} onClick={props.onBackspace}>
          ⌫
        </button>
      </div>
      <div className="osk-row osk-row-actions">
        <button type="button" className="osk-key osk-key-action osk-key-cancel" onClick={props.onCancel}>
          {t('common:cancel')}
        </button>
        <button type="button" className="osk-key osk-key-action osk-key-done" onClick={props.onDone}>
          {t('common:done')}
        </button>
      </div>
    </div>
  );
}

export interface TextEntryModalProps {
  initialValue: string;
  title?: string;
  onValueChange?(text: string): void;
  onCommit(text: string): void;
  onCancel(): void;
}

export function TextEntryModal(props: TextEntryModalProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(props.initialValue);
  const change = (next: string) => {
    setText(next);
    props.onValueChange?.(next);
  };
  return (
    <div
      className="osk-input-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) props.onCancel();
      }}
    >
      <div className="osk-input-modal" role="dialog" aria-modal="true" aria-label={props.title ?? t('common:osk.enterText')}>
        <div className="osk-input-header">
          <h3 className="osk-input-title">{props.title ?? t('common:osk.enterText')}</h3>
          <button type="button" className="modal-close osk-input-close" title={t('common:close')} onClick={props.onCancel}>
            ✕
          </button>
        </div>
        <OnScreenKeyboard
          value={text}
          onKeyPress={(key) => change(text + key)}
          onBackspace={() => change([...text].slice(0, -1).join(''))}
          onClear={() => change('')}
          onDone={() => props.onCommit(text)}
          onCancel={props.onCancel}
        />
      </div>
    </div>
  );
}
