// The overlay that lists every binding in four columns, opened and closed by
// its own shortcut. Escape is the dialog's own while it is open, so it closes
// only the overlay and never also counts as "Close / Back".
import './shortcuts.css';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { bindingLabel, DEFAULT_SHORTCUTS, effectiveBinding, OVERLAY_GROUPS, type ShortcutBindings } from '../../common/shortcuts';

export function KeyBadge({ label }: { label: string }) {
  return <kbd className="key-badge">{label}</kbd>;
}

export function ShortcutsOverlay({ bindings, onClose }: { bindings: ShortcutBindings; onClose(): void }) {
  const { t } = useTranslation();
  const ownLabel = bindingLabel(bindings.toggleShortcutsOverlay || DEFAULT_SHORTCUTS.toggleShortcutsOverlay);
  return (
    <Dialog
      className="shortcuts-overlay"
      overlayClassName="dialog-backdrop shortcuts-overlay-backdrop"
      title={t('settings:shortcuts.title')}
      onClose={onClose}
      closeButton={false}
      headerContent={
        <>
          <KeyBadge label={ownLabel} />
          <button type="button" className="dialog-close" aria-label={t('settings:shortcuts.closeOverlay')} title={t('settings:shortcuts.closeOverlay')} onClick={onClose}>
            ×
          </button>
        </>
      }
    >
      <div className="shortcuts-overlay-columns">
        {OVERLAY_GROUPS.map(({ group, actions }) => (
          <section key={group} className="shortcuts-overlay-column" aria-label={t(`settings:shortcuts.groups.${group}`)}>
            <h3>{t(`settings:shortcuts.groups.${group}`)}</h3>
            <ul>
              {actions.map((action) => {
                const label = bindingLabel(effectiveBinding(action, bindings));
                return (
                  <li key={action} className="shortcuts-overlay-row" data-action={action}>
                    <span>{t(`settings:shortcuts.actions.${action}`)}</span>
                    {label === '' ? <span className="key-badge key-badge-unbound">{t('settings:shortcuts.unbound')}</span> : <KeyBadge label={label} />}
                  </li>
                );
              })}
            </ul>
          </section>
        ))}
      </div>
      <footer className="shortcuts-overlay-footer">
        <span>
          {t('settings:shortcuts.press')} <KeyBadge label={bindingLabel('Escape')} /> {t('settings:shortcuts.or')} <KeyBadge label={ownLabel} /> {t('settings:shortcuts.toDismiss')}
        </span>
        <span>{t('settings:shortcuts.configurableInSettings')}</span>
      </footer>
    </Dialog>
  );
}
