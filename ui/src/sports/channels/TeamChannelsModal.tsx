// "Team Channels": the dialog around the team channel setup.
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { TeamChannelSetup } from './TeamChannelSetup';

export interface TeamChannelsModalProps {
  onClose(): void;
}

export function TeamChannelsModal({ onClose }: TeamChannelsModalProps) {
  const { t } = useTranslation();
  return (
    <Dialog title={t('sports:teamChannels')} onClose={onClose} className="tcs-dialog" backdrop closeButton>
      <p className="tcs-subtitle">{t('sports:teamChannelsDesc')}</p>
      <TeamChannelSetup />
    </Dialog>
  );
}
