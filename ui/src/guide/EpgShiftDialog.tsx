// Moves a source's guide by whole hours, applied at once on every press.
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { MAX_SHIFT_HOURS, shiftText } from './epgShift';

export interface EpgShiftDialogProps {
  open: boolean;
  offset: number;
  onClose(): void;
  onChange(hours: number): void;
}

export function EpgShiftDialog({ open, offset, onClose, onChange }: EpgShiftDialogProps) {
  const { t } = useTranslation();
  if (!open) return null;
  return (
    <Dialog title={t('common:epgShift')} onClose={onClose} backdrop className="epg-shift-dialog">
      <div className="epg-shift-controls">
        <button type="button" className="guide-nav-button" aria-label={t('epg:decreaseOffset')} disabled={offset <= -MAX_SHIFT_HOURS} onClick={() => onChange(offset - 1)}>
          −
        </button>
        <span className="epg-shift-value" title={t('epg:adjustBy1Hour')}>{shiftText(offset)}</span>
        <button type="button" className="guide-nav-button" aria-label={t('epg:increaseOffset')} disabled={offset >= MAX_SHIFT_HOURS} onClick={() => onChange(offset + 1)}>
          +
        </button>
      </div>
      <p className="epg-shift-hint">{t('epg:adjustBy1Hour')}</p>
      <button type="button" className="guide-nav-button epg-shift-close" onClick={onClose}>
        {t('common:close')}
      </button>
    </Dialog>
  );
}
