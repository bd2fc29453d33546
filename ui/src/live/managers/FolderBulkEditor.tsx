// The bulk editor of one folder: its categories on the left (reorder,
// remove), the root-level ones on the right (a click moves one in). Moves
// change the manager's working rows; the manager's save writes them.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { useRowReorder } from '../../common/useRowReorder';
import type { CategoryRow } from './managerData';
import '../collections/collections.css';
import './managers.css';

export interface FolderBulkEditorProps {
  folderName: string;
  inFolder: readonly CategoryRow[];
  atRoot: readonly CategoryRow[];
  onMove(ids: readonly string[], toFolder: boolean): void;
  onReorder(next: CategoryRow[]): void;
  onClose(): void;
}

const matching = (rows: readonly CategoryRow[], filter: string) => {
  const text = filter.trim().toLowerCase();
  return text === '' ? [...rows] : rows.filter((row) => row.name.toLowerCase().includes(text));
};

export function FolderBulkEditor({ folderName, inFolder, atRoot, onMove, onReorder, onClose }: FolderBulkEditorProps) {
  const { t } = useTranslation();
  const [leftFilter, setLeftFilter] = useState('');
  const [rightFilter, setRightFilter] = useState('');
  const shownIn = matching(inFolder, leftFilter);
  const shownRoot = matching(atRoot, rightFilter);
  const { rowProps } = useRowReorder(shownIn, onReorder);

  return (
    <Dialog title={`${t('settings:categoryManager.bulkEditPre')}${folderName}`} onClose={onClose} className="manager-dialog folder-bulk-editor" backdrop>
      <div className="custom-group-manager-body">
        <section className="collections-pane" aria-label={t('settings:categoryManager.inFolder', { count: inFolder.length })}>
          <header className="collections-pane-head">
            <h3>📁 {t('settings:categoryManager.inFolder', { count: inFolder.length })}</h3>
            <button type="button" className="collections-button" disabled={inFolder.length === 0}
              onClick={() => onMove(inFolder.map((r) => r.id), false)}>{t('settings:categoryManager.removeAll')}</button>
          </header>
          <input className="collections-input manager-search" type="search" value={leftFilter} placeholder={t('settings:categoryManager.filterInFolder')}
            aria-label={t('settings:categoryManager.filterInFolder')} onChange={(event) => setLeftFilter(event.target.value)} />
          {shownIn.length === 0 ? (
            <p className="manager-empty">{t('settings:categoryManager.noCategoriesInFolder')}</p>
          ) : (
            <ol className="manager-list">
              {shownIn.map((row, index) => {
                const props = rowProps(index);
                return (
                  <li key={row.id} {...props} className={`${props.className} manager-row`}>
                    <span className="manager-handle" aria-hidden="true">⋮⋮</span>
                    <span className="manager-name">{row.name}</span>
                    <button type="button" className="collections-icon-button" aria-label={`${t('settings:categoryManager.removeFromFolder')}: ${row.name}`}
                      onClick={() => onMove([row.id], false)}>✕ {t('settings:categoryManager.removeFromFolder')}</button>
                  </li>
                );
              })}
            </ol>
          )}
        </section>
        <section className="collections-pane" aria-label={t('settings:categoryManager.availableRoot', { count: atRoot.length })}>
          <header className="collections-pane-head">
            <h3>📄 {t('settings:categoryManager.availableRoot', { count: atRoot.length })}</h3>
            {rightFilter.trim() !== '' && (
              <button type="button" className="collections-button" disabled={shownRoot.length === 0}
                onClick={() => onMove(shownRoot.map((r) => r.id), true)}>+ {t('settings:categoryManager.addAllFiltered', { count: shownRoot.length })}</button>
            )}
          </header>
          <input className="collections-input manager-search" type="search" value={rightFilter} placeholder={t('settings:categoryManager.filterAvailableRoot')}
            aria-label={t('settings:categoryManager.filterAvailableRoot')} onChange={(event) => setRightFilter(event.target.value)} />
          {shownRoot.length === 0 ? (
            <p className="manager-empty">{t('settings:categoryManager.noAvailableRoot')}</p>
          ) : (
            <ul className="manager-list">
              {shownRoot.map((row) => (
                <li key={row.id} className="manager-row">
                  <button type="button" className="collections-pick-button manager-pick" onClick={() => onMove([row.id], true)}>{row.name}</button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
      <footer className="manager-footer">
        <button type="button" className="collections-button primary" onClick={onClose}>{t('common:done')}</button>
      </footer>
    </Dialog>
  );
}
