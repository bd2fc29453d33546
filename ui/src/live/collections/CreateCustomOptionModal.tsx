// Asks for a name and creates a custom group or a custom playlist.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import './collections.css';

export interface CreateCustomOptionModalProps {
  isOpen: boolean;
  onClose(): void;
  onCreateGroup(name: string): void;
  onCreatePlaylist(name: string): void;
}

type Tab = 'group' | 'playlist';

const TEXT_KEYS: Record<Tab, { description: string; placeholder: string }> = {
  group: {
    description: 'common:customGroupCreateHint',
    placeholder: 'common:groupNameEllipsis',
  },
  playlist: {
    description: 'common:customPlaylistCreateHint',
    placeholder: 'common:playlistNameEllipsis',
  },
};

export function CreateCustomOptionModal({ isOpen, onClose, onCreateGroup, onCreatePlaylist }: CreateCustomOptionModalProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>('group');
  const [name, setName] = useState('');
  useEffect(() => {
    if (isOpen) {
      setTab('group');
      setName('');
    }
  }, [isOpen]);
  if (!isOpen) return null;
  const trimmed = name.trim();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === '') return;
    if (tab === 'group') onCreateGroup(trimmed);
    else onCreatePlaylist(trimmed);
    onClose();
  };
  return (
    <Dialog title={t('common:createCustomOptionTitle')} onClose={onClose} className="create-custom-option" backdrop>
      <form className="create-custom-option-body" onSubmit={submit}>
        <div className="collections-tabs" role="tablist">
          {(['group', 'playlist'] as const).map((id) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className={tab === id ? 'collections-tab active' : 'collections-tab'}
              onClick={() => setTab(id)}
            >
              {id === 'group' ? t('common:customGroupTab') : t('common:customPlaylistTab')}
            </button>
          ))}
        </div>
        <p className="collections-hint">{t(TEXT_KEYS[tab].description)}</p>
        <input
          className="collections-input"
          autoFocus
          value={name}
          placeholder={t(TEXT_KEYS[tab].placeholder)}
          aria-label={t(TEXT_KEYS[tab].placeholder)}
          onChange={(event) => setName(event.target.value)}
        />
        <div className="collections-actions">
          <button type="button" className="collections-button" onClick={onClose}>
            {t('common:cancel')}
          </button>
          <button type="submit" className="collections-button primary" disabled={trimmed === ''}>
            {t('common:create')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
