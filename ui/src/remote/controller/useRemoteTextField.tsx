// A text field a pad or the phone can fill: while the focus engine drives the
// page, selecting the field asks the phone for the text when the phone was
// the last to drive the page, else opens the on-screen keyboard. A mouse or a
// physical keyboard uses the field as it is.
import { useEffect, useId, useRef, useState, type ReactNode, type SyntheticEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { isRemoteLastSource } from './actions';
import { TextEntryModal } from './OnScreenKeyboard';
import { registerRemoteTextField, sendToPhones } from './textFields';

const ENGINE_ACTIVE = 'tv-nav-active';

export interface RemoteTextFieldOptions {
  label?: string;
  placeholder?: string;
  value: string;
  setValue(text: string): void;
  commit(text: string): void;
}

export interface RemoteTextFieldBinding {
  id: string;
  onFocusCapture(): void;
  onBlurCapture(): void;
  onClickCapture(event: SyntheticEvent): void;
  modal: ReactNode;
}

export function useRemoteTextField(options: RemoteTextFieldOptions): RemoteTextFieldBinding {
  const { t } = useTranslation();
  const id = `text-field-${useId()}`;
  const latest = useRef(options);
  latest.current = options;
  const [typing, setTyping] = useState(false);
  // One request per focus: the phone's sheet is asked for once, not on every select.
  const askedThisFocus = useRef(false);
  const label = options.label || options.placeholder || t('epg:search');

  useEffect(
    () =>
      registerRemoteTextField({
        id,
        get label() {
          return latest.current.label || latest.current.placeholder || label;
        },
        getValue: () => latest.current.value,
        setValue: (text) => latest.current.setValue(text),
        commit: (text) => latest.current.commit(text ?? latest.current.value),
      }),
    // The entry reads the latest options through the reference; it is made once per field.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [id],
  );

  const engineActive = () => document.body.classList.contains(ENGINE_ACTIVE);
  const askPhone = () => {
    if (askedThisFocus.current) return;
    askedThisFocus.current = true;
    sendToPhones({ type: 'requestText', fieldId: id, value: latest.current.value, label });
  };

  return {
    id,
    onFocusCapture: () => {
      if (engineActive() && isRemoteLastSource()) askPhone();
    },
    onBlurCapture: () => {
      askedThisFocus.current = false;
    },
    onClickCapture: (event) => {
      if (!engineActive()) return;
      event.preventDefault();
      if (isRemoteLastSource()) askPhone();
      else setTyping(true);
    },
    modal: typing ? (
      <TextEntryModal
        initialValue={options.value}
        title={options.label || options.placeholder || t('common:osk.enterSearch')}
        onValueChange={(text) => latest.current.setValue(text)}
        onCommit={(text) => {
          setTyping(false);
          latest.current.setValue(text);
          latest.current.commit(text);
        }}
        onCancel={() => setTyping(false)}
      />
    ) : null,
  };
}
