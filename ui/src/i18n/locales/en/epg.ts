export const epg = {
  advancedSearch: 'Advanced Search',
};
