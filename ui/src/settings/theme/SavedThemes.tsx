// The custom editor's saved designs: save the current one under a name, load,
// copy, download or delete a saved one, and import a shared one pasted or
// from a file.
import { useEffect, useId, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import type { useModalDialog } from '../../common/useModalDialog';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { addToast } from '../../common/toastStore';
import { EditorSection } from './ThemeControls';
import {
  copyDesign,
  deleteDesign,
  downloadDesign,
  importDesign,
  importDesignFile,
  loadDesign,
  saveCurrentDesign,
} from './themeActions';
import { savedDesigns, ThemeImportError, type SavedTheme } from './themeDesigns';

const COPIED_MS = 2000;
const SUCCESS_MS = 3000;

function importFailureText(error: unknown, t: TFunction): string {
  if (error instanceof ThemeImportError) {
    if (error.reason === 'invalid') return t('settings:theme.errInvalidConfig');
    if (error.reason === 'missingBackgroundType') return t('settings:theme.errMissingBgType');
    return t('settings:theme.errParseJson');
  }
  return error instanceof Error ? error.message : String(error);
}

interface Notice {
  kind: 'error' | 'success';
  text: string;
}

interface SavedThemesProps {
  modal: ReturnType<typeof useModalDialog>;
}

export function SavedThemes({ modal }: SavedThemesProps) {
  const { t, i18n } = useTranslation();
  const ids = useId();
  const stored = useSettingsStore((s) => s.savedCustomThemes);
  const designs = useMemo(() => savedDesigns(stored), [stored]);
  const [name, setName] = useState('');
  const [pasted, setPasted] = useState('');
  const [notice, setNotice] = useState<Notice | null>(null);
  const [copiedId, setCopiedId] = useState<string | null>(null);

  useEffect(() => {
    if (notice?.kind !== 'success') return;
    const timer = setTimeout(() => setNotice(null), SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [notice]);
  useEffect(() => {
    if (copiedId === null) return;
    const timer = setTimeout(() => setCopiedId(null), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copiedId]);

  const save = () => {
    if (name.trim() === '') return;
    saveCurrentDesign(name);
    setName('');
  };

  const importPasted = () => {
    try {
      const date = new Date().toLocaleDateString(i18n.language);
      importDesign(pasted, t('settings:theme.importedThemeName', { date }));
      setPasted('');
      setNotice({ kind: 'success', text: t('settings:theme.importSuccess') });
    } catch (error) {
      setNotice({ kind: 'error', text: importFailureText(error, t) });
    }
  };

  const importFile = async () => {
    try {
      if (await importDesignFile()) setNotice({ kind: 'success', text: t('settings:theme.importSuccessFile') });
    } catch (error) {
      modal.showError(t('settings:theme.importFailed', { message: importFailureText(error, t) }));
    }
  };

  const copy = (entry: SavedTheme) => {
    copyDesign(entry).then(
      () => setCopiedId(entry.id),
      () => addToast(t('settings:theme.copyFailed'), 'error'),
    );
  };

  const download = (entry: SavedTheme) => {
    downloadDesign(entry).catch((error: unknown) =>
      addToast(t('settings:theme.downloadFailed', { message: error instanceof Error ? error.message : String(error) }), 'error'),
    );
  };

  return (
    <EditorSection title={t('settings:theme.savedThemesSharing')}>
      <form
        className="theme-save-row"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <label className="theme-field-label" htmlFor={`${ids}-name`}>
          {t('settings:theme.saveCurrentConfig')}
        </label>
        <div className="theme-inline">
          <input
            id={`${ids}-name`}
            className="modal-input theme-text-input"
            value={name}
            maxLength={80}
            placeholder={t('settings:theme.themeNamePlaceholder')}
            onChange={(event) => setName(event.target.value)}
          />
          <button type="submit" className="modal-btn modal-btn-primary" disabled={name.trim() === ''}>
            {t('common:save')}
          </button>
        </div>
      </form>

      <h5 className="theme-subheading">{t('settings:theme.yourSavedThemes')}</h5>
      {designs.length === 0 ? (
        <p className="theme-empty">{t('settings:theme.noSavedThemes')}</p>
      ) : (
        <ul className="theme-saved-list" aria-label={t('settings:theme.yourSavedThemes')}>
          {designs.map((entry) => {
            const shownName =
              typeof entry.themeName === 'string' && entry.themeName !== '' ? entry.themeName : t('settings:theme.unnamedTheme');
            return (
              <li key={entry.id} className="theme-saved-item" data-design-id={entry.id}>
                <span className="theme-saved-name">{shownName}</span>
                <button type="button" className="modal-btn" onClick={() => loadDesign(entry)}>
                  {t('common:load')}
                </button>
                <button type="button" className="modal-btn" onClick={() => copy(entry)}>
                  {copiedId === entry.id ? t('settings:theme.copied') : t('common:copy')}
                </button>
                <button
                  type="button"
                  className="modal-btn"
                  title={t('settings:theme.downloadJson')}
                  aria-label={t('settings:theme.downloadJson')}
                  onClick={() => download(entry)}
                >
                  ⬇
                </button>
                <button type="button" className="modal-btn theme-delete-btn" onClick={() => deleteDesign(entry.id)}>
                  {t('common:delete')}
                </button>
              </li>
            );
          })}
        </ul>
      )}

      <h5 className="theme-subheading">{t('settings:theme.importThemeConfig')}</h5>
      <textarea
        className="modal-input theme-import-text"
        value={pasted}
        rows={4}
        aria-label={t('settings:theme.importThemeConfig')}
        placeholder={t('settings:theme.importPlaceholder')}
        onChange={(event) => setPasted(event.target.value)}
      />
      <div className="theme-inline">
        <button type="button" className="modal-btn modal-btn-primary" disabled={pasted.trim() === ''} onClick={importPasted}>
          {t('settings:theme.importClipboard')}
        </button>
        <button type="button" className="modal-btn" onClick={() => void importFile()}>
          {t('settings:theme.uploadFile')}
        </button>
      </div>
      {notice !== null && (
        <p className={`theme-notice theme-notice--${notice.kind}`} role={notice.kind === 'error' ? 'alert' : 'status'}>
          {notice.kind === 'error' ? `⚠️ ${notice.text}` : `✓ ${notice.text}`}
        </p>
      )}
    </EditorSection>
  );
}
