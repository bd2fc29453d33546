// What changed, shown once on the first start of a version: the whole
// built-in changelog, newest release first.
import { useTranslation } from 'react-i18next';
import { ChangelogView } from '../../common/changelog/ChangelogView';
import { changelogText } from '../../common/changelog/changelogText';
import { Dialog } from '../../common/Dialog';
import './updates.css';

export function WhatsNewDialog({ version, onClose }: { version: string | null; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Dialog
      title={t('updates:whatsNew')}
      onClose={onClose}
      className="whats-new-dialog"
      overlayClassName="dialog-backdrop whats-new-overlay"
      closeButtonContent="✕"
      icon={
        <span className="whats-new-sparkle" role="img" aria-label={t('updates:sparkles')}>
          ✨
        </span>
      }
      headerContent={version ? <span className="whats-new-badge">{t('updates:versionTag', { version })}</span> : undefined}
    >
      <div className="whats-new-scroll">
        <p className="whats-new-welcome">{t('updates:welcome')}</p>
        <ChangelogView markdown={changelogText} className="whats-new-changelog" />
      </div>
      <footer className="update-dialog-actions">
        <button type="button" className="update-button update-button-primary" onClick={onClose}>
          {t('updates:getStarted')}
        </button>
      </footer>
    </Dialog>
  );
}
