export const settingsFirstTabs = {
  title: 'Settings',
};
