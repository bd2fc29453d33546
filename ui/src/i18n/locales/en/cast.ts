export const cast = {
  disabledTitle: 'Google Cast (disabled)',
  disabledHeading: 'Google Cast Disabled',
  disabledBody: 'Enable Google Cast to cast content to your devices.',
  disabledWarning:
    'Enabling may prompt the OS for local network and firewall permissions to discover Cast devices on your network.',
  cancel: 'Cancel',
  enable: 'Enable',
  castingTo: 'Casting to {{device}}',
  googleCast: 'Google Cast',
  playing: 'Playing',
  paused: 'Paused',
  connected: 'Connected',
  disconnect: 'Disconnect',
  castCurrentVideo: 'Cast Current Video',
  searching: 'Searching for devices...',
  failedToConnect: 'Failed to connect',
  failedToLaunchReceiver: 'Failed to launch media receiver',
  cannotCastLocalFile:
    'Local files and DVR recordings cannot be cast to Chromecast. Only remote streams are supported.',
};
