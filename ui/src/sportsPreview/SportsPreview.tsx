// The sports hub's preview as the shell hands it to the hub: the pane while
// the preview is on; while it is off the video fills the window behind the
// page again.
import { useEffect } from 'react';
import { resetVideoToFullWindow } from '../player';
import { SportsPreviewPane, type SportsPreviewPaneProps } from './SportsPreviewPane';

export interface SportsPreviewProps extends SportsPreviewPaneProps {
  enabled: boolean;
}

export function SportsPreview({ enabled, ...pane }: SportsPreviewProps) {
  const { visible } = pane;
  useEffect(() => {
    if (visible && !enabled) resetVideoToFullWindow();
  }, [visible, enabled]);
  return enabled ? <SportsPreviewPane {...pane} /> : null;
}
