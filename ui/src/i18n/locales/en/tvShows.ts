export const tvShows = {};
