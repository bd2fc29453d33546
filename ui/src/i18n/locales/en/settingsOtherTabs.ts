export const settingsOtherTabs = {
  proxy: {
    notEnabled: 'Proxy is not enabled or proxy server field is empty',
  },
  tvcalendar: {
    title: 'TV Calendar',
  },
};
