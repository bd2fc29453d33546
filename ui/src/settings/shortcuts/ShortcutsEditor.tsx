// Settings > Shortcuts: every listed action with its binding; a click on a
// binding listens for the next key or extra mouse button and stores it as
// the user's own; "Reset to Defaults" asks first and clears them all.
import './shortcutsEditor.css';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { bindingLabel, EDITOR_GROUPS, effectiveBinding, mouseBinding, userBindings, type ShortcutAction } from '../../common/shortcuts';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';

/** Modifier keys alone are no binding: the editor goes on listening. */
const MODIFIERS = new Set(['Control', 'Shift', 'Alt', 'Meta']);

export function ShortcutsEditor({ overlay, modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const bindings = userBindings(overlay.values.shortcuts);
  const [listening, setListening] = useState<ShortcutAction | null>(null);

  useEffect(() => {
    if (listening === null) return undefined;
    const bind = (value: string) => {
      overlay.change('shortcuts', { ...userBindings(overlay.values.shortcuts), [listening]: value });
      setListening(null);
    };
    // Caught before every other handler and kept from them: the press is the new binding, nothing else.
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!MODIFIERS.has(event.key)) bind(event.key);
    };
    const onMouse = (event: MouseEvent) => {
      const name = mouseBinding(event.button);
      if (name === null) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      bind(name);
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mousedown', onMouse, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mousedown', onMouse, true);
    };
  }, [listening, overlay]);

  const askReset = () =>
    modal.showConfirm(
      t('settings:shortcuts.resetTitle'),
      t('settings:shortcuts.resetMessage'),
      () => overlay.change('shortcuts', {}),
      undefined,
      t('settings:shortcuts.resetDefaults'),
      t('settings:shortcuts.cancel'),
    );

  return (
    <section className="settings-tab-panel shortcuts-editor" data-tab="shortcuts" aria-label={t('settings:shortcuts.title')}>
      <header className="shortcuts-editor-header">
        <div>
          <h3 className="settings-tab-title">{t('settings:shortcuts.title')}</h3>
          <p className="shortcuts-editor-description">{t('settings:shortcuts.description')}</p>
        </div>
        <button type="button" className="shortcuts-editor-reset" onClick={askReset}>
          {t('settings:shortcuts.resetDefaults')}
        </button>
      </header>
      {EDITOR_GROUPS.map(({ group, actions }) => (
        <section key={group} className="shortcuts-editor-group" aria-label={t(`settings:shortcuts.groups.${group}`)}>
          <h4>{t(`settings:shortcuts.groups.${group}`)}</h4>
          {actions.map((action) => {
            const label = t(`settings:shortcuts.actions.${action}`);
            const isListening = listening === action;
            return (
              <div key={action} className="shortcuts-editor-row" data-action={action}>
                <span id={`shortcut-label-${action}`}>{label}</span>
                <button
                  type="button"
                  className={`shortcuts-editor-key${isListening ? ' is-listening' : ''}`}
                  aria-labelledby={`shortcut-label-${action}`}
                  aria-pressed={isListening}
                  onClick={() => setListening(isListening ? null : action)}
                >
                  {isListening ? t('settings:shortcuts.listening') : bindingLabel(effectiveBinding(action, bindings))}
                </button>
              </div>
            );
          })}
        </section>
      ))}
    </section>
  );
}
