// "Keyboard as Controller": which keyboard keys press which pad button. A click
// on a button's key waits for the next key press and binds its code; Escape
// ends the wait without binding, so the wait can always be left (Escape is
// bound to the back button, but not from here). The wait listens on the
// window's capture phase, ahead of the overlay's own Escape and the shortcuts.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { defaultKeyboardControllerMappings } from '../../common/settings/defaults';
import { setKeyCapture } from '../controller';
import { PAD_BUTTONS } from './mapping/padMaps';


interface KeyboardBindingsProps {
  mappings: unknown;
  onChange(next: Record<string, string>): void;
}

function asMappings(value: unknown): Record<string, string> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return defaultKeyboardControllerMappings();
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
}

export function KeyboardBindings({ mappings, onChange }: KeyboardBindingsProps) {
  const { t } = useTranslation();
  const [waitingFor, setWaitingFor] = useState<string | null>(null);
  const current = asMappings(mappings);

  useEffect(() => {
    if (waitingFor === null) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      setWaitingFor(null);
      if (event.code === 'Escape' || event.code === '') return;
      onChange({ ...current, [event.code]: waitingFor });
    };
    // The keyboard controller listens in the same phase and was there first: it sits out the wait.
    setKeyCapture(true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      setKeyCapture(false);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [waitingFor, current, onChange]);

  const unbind = (button: string) =>
    onChange(Object.fromEntries(Object.entries(current).filter(([, bound]) => bound !== button)));

  return (
    <div className="controllers-keys">
      <ul className="controllers-key-list">
        {PAD_BUTTONS.map((button) => {
          const keys = Object.keys(current).filter((code) => current[code] === button);
          const label = t(`settings:controllers.mapping.buttons.${button}`);
          return (
            <li key={button} className="controllers-key" data-button={button}>
              <span className="controllers-key-button">{label}</span>
              <button
                type="button"
                className={waitingFor === button ? 'controllers-key-code controllers-key-code--waiting' : 'controllers-key-code'}
                aria-label={label}
                onClick={() => setWaitingFor((current) => (current === button ? null : button))}
              >
                {waitingFor === button
                  ? t('settings:controllers.keyboard.pressKey')
                  : keys.length > 0
                    ? keys.join(', ')
                    : t('settings:controllers.keyboard.unmapped')}
              </button>
              {keys.length > 0 && (
                <button type="button" className="modal-btn" onClick={() => unbind(button)}>
                  {t('settings:controllers.keyboard.unmap')}
                </button>
              )}
            </li>
          );
        })}
      </ul>
      <button type="button" className="modal-btn" onClick={() => onChange(defaultKeyboardControllerMappings())}>
        {t('settings:controllers.keyboard.reset')}
      </button>
    </div>
  );
}
