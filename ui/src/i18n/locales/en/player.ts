export const player = {
  mpvDiedStartup: 'MPV process failed to start. Check that the bundled MPV is valid and not blocked by antivirus.',
  noMediaSession: 'No media session',
  mainWindowNotFound: 'Main window not found',
  mpvNotConnected: 'MPV is not connected',
  mpvTimeout: 'Timeout',
  mpvChannelClosed: 'Channel closed',
};
